// Reads arbitrary bytes as a calibration command file: the text either gives
// calibrations or fails with a message, never a crash or a hang. What was
// read keeps its binary form exactly (written, read back, written again) and
// its command lines read again.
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

void CheckBinaryForm(const TCalibrationTime& calibration) {
    std::ostringstream first;
    if (!calibration.WriteToFile(first))
        return; // a name over the string limit: nothing written
    std::istringstream in(first.str());
    TBinaryReader reader(in, "calibration");
    TCalibrationTime copy;
    if (!copy.ReadFromFile(reader) || reader.Remaining() != 0)
        std::abort();
    std::ostringstream second;
    if (!copy.WriteToFile(second) || second.str() != first.str())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const TCalibrationReader reader(NoOfOTUs);
    TArrayOfCalibrationTime read;
    try {
        read = reader.ParseText(text);
    } catch (const Exception& e) {
        if (e.Message().empty())
            std::abort();
        return 0;
    }
    for (const auto& calibration : read) {
        if (calibration == nullptr || calibration->GetMRCAName().empty())
            std::abort();
        CheckBinaryForm(*calibration);
        // The command line of a calibration is a valid command, or fails
        // with a message (a time too small for eight decimals).
        try {
            reader.ParseText(calibration->GetCommandText());
        } catch (const Exception& e) {
            if (e.Message().empty())
                std::abort();
        }
    }
    return 0;
}
