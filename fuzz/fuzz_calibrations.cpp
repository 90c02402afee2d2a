// Reads arbitrary bytes as a calibration command file and as a calibrations
// block.
// - The text either gives calibrations or fails with a message, never a
//   crash or a hang. What it gives is saved as a command file and read again
//   to the same calibrations, and a second save writes the same text; each
//   calibration keeps its binary form exactly (written, read back, written
//   again).
// - The block (the first byte the count, the rest the bytes) is refused with
//   the list as it was, or read as values the block can hold, which write and
//   read back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "core/BinaryStreamIO.h"
#include "core/ZelkUtils_NV.h"
#include "divtime/MCalibrationData.h"
#include "divtime/MCalibrationReader.h"

using namespace zelk;

namespace {

constexpr std::int32_t NoOfOTUs = 12;

void Require(bool condition) {
    if (!condition)
        std::abort();
}

void CheckBinaryForm(const TCalibrationTime& calibration) {
    std::ostringstream first;
    if (!calibration.WriteToFile(first))
        return; // a name over the string limit: nothing written
    std::istringstream in(first.str());
    TBinaryReader reader(in, "calibration");
    TCalibrationTime copy;
    Require(copy.ReadFromFile(reader) && reader.Remaining() == 0);
    std::ostringstream second;
    Require(copy.WriteToFile(second) && second.str() == first.str());
}

// The text TCalibrations::SaveToFile writes.
std::string SavedText(const TArrayOfCalibrationTime& list) {
    std::string text;
    for (const auto& c : list)
        text += c->GetCommandText() + "\n";
    return text;
}

// b read back from a's saved line. Two times within 1e-8 are saved as one
// fixed time, so the maximum may come back as the minimum.
void RequireSame(const TCalibrationTime& a, const TCalibrationTime& b) {
    Require(b.IsSamplingTime() == a.IsSamplingTime());
    Require(b.NodeName() == a.NodeName());
    Require(b.TaxonA() == a.TaxonA() && b.TaxonB() == a.TaxonB());
    Require(b.GetMRCAName() == a.GetMRCAName());
    Require(b.CalibrationName == a.CalibrationName);
    Require(b.GetCalibrationName() == a.GetCalibrationName());
    Require(b.CalibrationIndex == a.CalibrationIndex && b.NoOfOTUs == a.NoOfOTUs);
    Require(b.MinTime == a.MinTime);
    const bool fixed =
        a.MinTime > 0 && a.MaxTime > 0 && a.MaxTime - a.MinTime <= 1e-8 && b.MaxTime == a.MinTime;
    Require(b.MaxTime == a.MaxTime || fixed);
}

void CheckSavedFile(const TCalibrationReader& reader, const TArrayOfCalibrationTime& read) {
    const std::string saved = SavedText(read);
    TArrayOfCalibrationTime again;
    try {
        again = reader.ParseText(saved);
    } catch (const Exception&) {
        std::abort(); // a saved file that does not read back
    }
    Require(again.size() == read.size());
    for (std::size_t i = 0; i < read.size(); ++i)
        RequireSame(*read[i], *again[i]);
    Require(SavedText(again) == saved);
}

bool IsStoredTime(double t) {
    return t == -1 || t > 0;
}

void CheckBlock(std::string_view data) {
    if (data.empty())
        return;
    const std::int32_t count = static_cast<unsigned char>(data[0]) % 5;
    std::istringstream in(std::string(data.substr(1)));
    TBinaryReader reader(in, "calibrations");
    TCalibrations list;
    list.Add(std::make_unique<TCalibrationTime>());
    if (!list.ReadFromFile(reader, count)) {
        Require(list.Count() == 1);
        return;
    }
    Require(list.Count() == 1 + count);
    std::ostringstream first;
    for (std::int32_t i = 1; i <= count; ++i) {
        const TCalibrationTime& c = list.GetItem(i);
        Require(IsStoredTime(c.MinTime) && IsStoredTime(c.MaxTime));
        Require(!(c.MinTime > 0 && c.MaxTime > 0 && c.MinTime > c.MaxTime));
        Require(c.NodeID() >= -1 && c.TaxonAIndex() >= -1 && c.TaxonBIndex() >= -1);
        Require(c.WriteToFile(first));
    }
    // Written, read and written again: the same bytes.
    std::istringstream again(first.str());
    TBinaryReader againReader(again, "calibrations");
    TCalibrations second;
    Require(second.ReadFromFile(againReader, count) && againReader.Remaining() == 0);
    std::ostringstream written;
    Require(second.WriteToFile(written) && written.str() == first.str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckBlock(text);
    const TCalibrationReader reader(NoOfOTUs);
    TArrayOfCalibrationTime read;
    try {
        read = reader.ParseText(text);
    } catch (const Exception& e) {
        Require(!e.Message().empty());
        return 0;
    }
    for (const auto& calibration : read) {
        Require(calibration != nullptr && !calibration->GetMRCAName().empty());
        CheckBinaryForm(*calibration);
    }
    CheckSavedFile(reader, read);
    return 0;
}
