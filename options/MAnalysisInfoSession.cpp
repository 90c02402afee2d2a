// The block of an analysis-information object inside a tree session.
#include <limits>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>

#include "core/BinaryStreamIO.h"
#include "core/EnumNames.h"
#include "divtime/MCalibrationData.h"
#include "options/MAnalysisInfo.h"

namespace zelk {

namespace {

// Tree-session versions from which the block holds its first part (clock
// settings, site coverage, calibrations) and its extra lines.
constexpr std::int32_t clockPartVersion = 601;
// Both limits are compared with >, so the named version itself does not have the part: the clock
// part begins with 602 and the extra lines with 606. Writer and reader must use the same
// comparison, or everything after the part is read from the wrong place.
constexpr std::int32_t extraLinesVersion = 605;

// The count goes first because ReadInt32List needs it to know where the list ends. An empty list
// is a lone zero.
void WriteInt32List(std::ostream& s, const std::vector<std::int32_t>& values) {
    WriteInt32(s, static_cast<std::int32_t>(values.size()));
    for (const std::int32_t v : values)
        WriteInt32(s, v);
}

void WriteTextList(std::ostream& s, const std::vector<std::string>& lines) {
    WriteInt32(s, static_cast<std::int32_t>(lines.size()));
    for (const std::string& line : lines)
        WriteCountedText(s, line);
}

void WriteByte(std::ostream& s, std::uint8_t value) {
    s.put(static_cast<char>(value));
}

// A count that the remaining bytes can hold at the given size per item.
std::int32_t ReadCount(TBinaryReader& r, std::int64_t bytesPerItem) {
    // The product is taken in 64 bits: the largest count, 2147483647, at 4 bytes each needs
    // 8589934588 bytes, which a 32-bit value cannot hold. Checking against the remaining stream
    // before the callers allocate keeps a damaged count from asking for gigabytes.
    const std::int32_t n = r.ReadInt32();
    if (n < 0)
        r.Damaged();
    r.Require(static_cast<std::int64_t>(n) * bytesPerItem);
    return n;
}

std::vector<std::int32_t> ReadInt32List(TBinaryReader& r) {
    const std::int32_t n = ReadCount(r, 4);
    std::vector<std::int32_t> values(static_cast<std::size_t>(n));
    for (std::int32_t& v : values)
        v = r.ReadInt32();
    return values;
}

std::vector<std::string> ReadTextList(TBinaryReader& r) {
    // Four bytes are charged per line, whatever the length of its text. This bounds the reserve
    // below; the texts themselves are checked as they are read.
    const std::int32_t n = ReadCount(r, 4);
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
        lines.push_back(r.ReadCountedText());
    return lines;
}

template <class E> E ReadEnumByte(TBinaryReader& r) {
    const std::string b = r.ReadBytes(1);
    // The byte is taken as unsigned, so 200 stays 200 and does not become -56, which would slip
    // past a signed comparison with the upper limit. A value at or above the enumeration's count
    // is refused before the cast.
    const auto v = static_cast<unsigned char>(b[0]);
    if (v >= static_cast<unsigned>(EnumCount<E>()))
        r.Damaged();
    return static_cast<E>(v);
}

// What the block holds, read whole before anything of the object changes.
struct TSessionFields {
    bool MergeRates = false;
    TClockType ClockType = ctUnknown;
    TClockLevel ClockLevel = clUnknown;
    TDistTreeDlgOption MyUsrOperation = dtdoUnknown;
    std::int32_t MySiteCoverage = 0;
    std::unique_ptr<TCalibrations> MyCalibrations;
    bool HasExtraLines = false;
    std::vector<std::string> MyExtraLines;
    // Eleven numbers that follow the layout number in the stream. The writer puts out twelve in
    // one run, and the first of them is the layout.
    std::int32_t Ints[11] = {};
    std::vector<std::int32_t> MyGpIds;
    std::int32_t MyNoOfClusters = 0;
    std::vector<std::int32_t> MyClusterIds;
    // Filled from two bytes in layout 1 and from four in layout 2.
    std::uint32_t SubsetBits = 0;
    std::vector<std::string> MyOtuNames;
    std::vector<std::string> MyGpNames;
    std::vector<std::int32_t> MySiteFreqs;
    std::int32_t MyBootReps = 0, MyNoOfReps = 0, MyValidReps = 0;
};

} // namespace

// Writes the fields in exactly the order in which ReadFromSession takes them, so a change on one
// side needs the same change on the other. Everything that this method refuses by an exception is
// tested before the first byte goes out, which keeps a half-written block out of the session.
void TAnalysisInfo::WriteToSession(std::ostream& s, std::int32_t sessionVersion) const {
    // The calibrations' own block is made first: a calibration that cannot be
    // stored stops the writer before it has written anything.
    std::ostringstream calibrations;
    // The block is built in memory only if the version stores it and there is something to store.
    // With no calibrations the buffer stays empty, and the stream gets a count of 0 followed by no
    // bytes.
    if (sessionVersion > clockPartVersion && NumCalibrations() > 0 &&
        !MyCalibrations->WriteToFile(calibrations))
        throw Exception("The calibrations of the analysis cannot be stored: a name is longer "
                        "than " +
                        std::to_string(MaxCalibrationString) + " bytes.");
    // The block keeps the steps of the sites that are not informative in 32
    // bits; a larger sum is refused, not cut.
    if (!std::in_range<std::int32_t>(MyConstContribute))
        throw Exception("The analysis cannot be stored: the steps of its sites that are not "
                        "parsimony-informative (" +
                        std::to_string(MyConstContribute) + ") exceed the session's limit of " +
                        std::to_string(std::numeric_limits<std::int32_t>::max()) + ".");
    if (sessionVersion > clockPartVersion) {
        WriteBool(s, MergeRates);
        // The enumerations are stored as single bytes, so their values have to stay within 0 to
        // 255 and keep their numbers; renumbering them would change the meaning of stored
        // sessions.
        WriteByte(s, static_cast<std::uint8_t>(ClockType));
        WriteByte(s, static_cast<std::uint8_t>(ClockLevel));
        WriteByte(s, static_cast<std::uint8_t>(MyUsrOperation));
        WriteInt32(s, MySiteCoverage);
        WriteInt32(s, NumCalibrations());
        WriteBytes(s, calibrations.view());
    }
    // The reader takes the extra lines only from this version on, so they are
    // written only then.
    if (sessionVersion > extraLinesVersion) {
        if (!MyExtraLines.empty()) {
            WriteByte(s, 1);
            WriteTextList(s, MyExtraLines);
        } else {
            WriteByte(s, 0);
        }
    }
    // The leading 2 is the layout number, which tells the reader that the subset options take four
    // bytes. The two zeros fill places that the reader reads and ignores. The cast of
    // MyConstContribute loses nothing, because its range was tested above.
    for (const std::int32_t v : {2, MyNoOfSeqs, MyNoOfSites, 0, 0, MyNoOfStates, MyNoOfInfoSites,
                                 static_cast<std::int32_t>(MyConstContribute), MyTvWeight,
                                 MySearchFactor, MySearchLevel, MyNoOfGps})
        WriteInt32(s, v);
    WriteInt32List(s, MyGpIds);
    WriteInt32(s, MyNoOfClusters);
    WriteInt32List(s, MyClusterIds);
    // The cast to a signed number keeps the bit pattern and the reader casts it back, so the
    // highest option bit survives as well.
    WriteInt32(s, static_cast<std::int32_t>(MySubsetOpt.Bits));
    WriteTextList(s, MyOtuNames);
    WriteTextList(s, MyGpNames);
    WriteInt32List(s, MySiteFreqs);
    WriteInt32(s, MyBootReps);
    WriteInt32(s, MyNoOfReps);
    WriteInt32(s, MyValidReps);
}

// Reads the block into a local TSessionFields and returns false if it is damaged, cut short or of
// an unknown layout. In that case the object is unchanged, but the stream has already moved on, so
// a caller that wants to try again must reposition it.
bool TAnalysisInfo::ReadFromSession(std::istream& stream, std::int32_t sessionVersion) {
    TSessionFields f;
    try {
        TBinaryReader r(stream, "analysis information");
        if (sessionVersion > clockPartVersion) {
            f.MergeRates = r.ReadBool();
            f.ClockType = ReadEnumByte<TClockType>(r);
            f.ClockLevel = ReadEnumByte<TClockLevel>(r);
            f.MyUsrOperation = ReadEnumByte<TDistTreeDlgOption>(r);
            f.MySiteCoverage = r.ReadInt32();
            const std::int32_t count = r.ReadInt32();
            // The count comes from the stream and is passed on to the calibration reader, so a
            // negative one ends the read here.
            if (count < 0)
                return false;
            if (count > 0) {
                f.MyCalibrations = std::make_unique<TCalibrations>();
                if (!f.MyCalibrations->ReadFromFile(r, count))
                    return false;
            }
        }
        if (sessionVersion > extraLinesVersion) {
            const std::string flag = r.ReadBytes(1);
            // Only the value 1 announces a list. With any other value nothing more is read for
            // this part, and the extra lines stay empty.
            f.HasExtraLines = flag[0] == 1;
            if (f.HasExtraLines)
                f.MyExtraLines = ReadTextList(r);
        }
        const std::int32_t layout = r.ReadInt32();
        // Layouts 1 and 2 differ only in the width of the subset options. Another number means
        // that the positions of the following fields are not known.
        if (layout != 1 && layout != 2)
            return false;
        for (std::int32_t& v : f.Ints)
            v = r.ReadInt32();
        f.MyGpIds = ReadInt32List(r);
        f.MyNoOfClusters = r.ReadInt32();
        f.MyClusterIds = ReadInt32List(r);
        if (layout == 1) {
            // The low byte comes first: the bytes 5 and 2 give 5 + 2 * 256 = 517. Going through
            // unsigned char stops a byte of 128 or more from being sign-extended into the upper
            // bits.
            const std::string bits = r.ReadBytes(2);
            f.SubsetBits = static_cast<unsigned char>(bits[0]) |
                           (static_cast<std::uint32_t>(static_cast<unsigned char>(bits[1])) << 8);
        } else {
            f.SubsetBits = static_cast<std::uint32_t>(r.ReadInt32());
        }
        f.MyOtuNames = ReadTextList(r);
        f.MyGpNames = ReadTextList(r);
        f.MySiteFreqs = ReadInt32List(r);
        f.MyBootReps = r.ReadInt32();
        f.MyNoOfReps = r.ReadInt32();
        f.MyValidReps = r.ReadInt32();
    } catch (const Exception&) {
        return false;
    }

    // The whole block was read: now the object takes it.
    if (sessionVersion > clockPartVersion) {
        // For an older session these members are not touched, so the object keeps the clock
        // settings and calibrations that it had.
        MergeRates = f.MergeRates;
        ClockType = f.ClockType;
        ClockLevel = f.ClockLevel;
        MyUsrOperation = f.MyUsrOperation;
        MySiteCoverage = f.MySiteCoverage;
        // The list holds the block's calibrations, and only those.
        if (f.MyCalibrations)
            MyCalibrations = std::move(f.MyCalibrations);
        else if (MyCalibrations)
            MyCalibrations->Clear();
    }
    // A block that says it has no extra lines empties the list; a version without this part leaves
    // it alone.
    if (sessionVersion > extraLinesVersion)
        MyExtraLines = std::move(f.MyExtraLines);
    // f.Ints: seqs, sites, two zeros, states, informative sites, constant
    // contribution, tv weight, search factor, search level, groups.
    MyNoOfSeqs = f.Ints[0];
    MyNoOfSites = f.Ints[1];
    // The index jumps from 1 to 4 because places 2 and 3 are the unused zeros.
    MyNoOfStates = f.Ints[4];
    MyNoOfInfoSites = f.Ints[5];
    MyConstContribute = f.Ints[6];
    MyTvWeight = f.Ints[7];
    MySearchFactor = f.Ints[8];
    MySearchLevel = f.Ints[9];
    MyNoOfGps = f.Ints[10];
    MyGpIds = std::move(f.MyGpIds);
    MyNoOfClusters = f.MyNoOfClusters;
    MyClusterIds = std::move(f.MyClusterIds);
    MySubsetOpt.Bits = f.SubsetBits;
    MyOtuNames = std::move(f.MyOtuNames);
    MyGpNames = std::move(f.MyGpNames);
    MySiteFreqs = std::move(f.MySiteFreqs);
    MyBootReps = f.MyBootReps;
    MyNoOfReps = f.MyNoOfReps;
    MyValidReps = f.MyValidReps;
    return true;
}

} // namespace zelk
