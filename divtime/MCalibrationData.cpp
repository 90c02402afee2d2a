#include "divtime/MCalibrationData.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string_view>

#include "core/BinaryStreamIO.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"
#include "divtime/MCalibrationReader.h"
#include "divtime/MTimeTreeValidation.h"
#include "trees/MTreeList.h"

namespace zelk {

namespace {

std::size_t Sz(std::int32_t n) {
    return static_cast<std::size_t>(n);
}

// A name longer than 40 characters shortened around "...".
std::string Truncated(const std::string& s) {
    return TruncateMiddle(s, 40);
}

std::string JoinedTaxa(const std::string& a, const std::string& b, const std::string& suffix) {
    const std::string joined = a + "-" + b + suffix;
    if (joined.size() <= 90)
        return joined;
    return Truncated(a) + "-" + Truncated(b) + suffix;
}

// Eight decimals without grouping, whatever the locale, when they read back
// to the time; otherwise the shortest fixed text that does (1e-9 is
// "0.000000001", 0.000123456 keeps its last digit), so a saved file gives
// the same times.
std::string TimeText(double t) {
    std::string text = FloatToStrWidth(t, 0, 8);
    if (StrToFloatWithDefault(text, -1) == t)
        return text;
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, t, std::chars_format::fixed);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : text;
}

// Times within 1e-8 of each other are one fixed time; below 1 the bound
// shrinks with them, so 1e-9 and 2e-9 stay a range.
bool SameTime(double a, double b) {
    return std::fabs(a - b) <= 1e-8 * std::min(1.0, std::max(a, b));
}

// A value between single quotes, a quote inside it doubled, as the reader
// reads it back.
std::string Quoted(const std::string& value) {
    std::string text = "'";
    for (const char c : value) {
        text += c;
        if (c == '\'')
            text += c;
    }
    return text + "'";
}

std::string QuotedKey(const std::string& key, const std::string& value) {
    return " " + key + "=" + Quoted(value);
}

bool FitsTheBuffer(const std::string& s) {
    return s.size() <= Sz(MaxCalibrationString);
}

std::string ReadName(TBinaryReader& in) {
    const std::int32_t length = in.ReadInt32();
    if (length < 0 || length > MaxCalibrationString)
        in.Damaged();
    std::string name = in.ReadBytes(length);
    if (name.find('\0') != std::string::npos)
        in.Damaged();
    return name;
}

// A stored flag is 0 or 1.
bool ReadFlag(TBinaryReader& in) {
    const std::uint8_t flag = in.ReadUInt8();
    if (flag > 1)
        in.Damaged();
    return flag == 1;
}

// A time the command-file reader could have given: -1 (not set) or a
// finite number above 0.
bool IsStoredTime(double t) {
    return t == -1 || (std::isfinite(t) && t > 0);
}

// The values the command-file reader and the name resolver can give: times
// as above with the minimum not above the maximum, node and taxon indexes
// from -1 up, a number of taxa from 0 up.
bool HoldsPossibleValues(const TCalibrationTime& c) {
    if (!IsStoredTime(c.MinTime) || !IsStoredTime(c.MaxTime))
        return false;
    if (c.MinTime > 0 && c.MaxTime > 0 && c.MinTime > c.MaxTime)
        return false;
    for (const std::int32_t index :
         {c.CalibrationIndex, c.NodeID(), c.TaxonAIndex(), c.TaxonBIndex(), c.StoredNodeIndex})
        if (index < -1)
            return false;
    return c.NoOfOTUs >= 0;
}

} // namespace

// ---- TCalibrationTime ----------------------------------------------------------------

void TCalibrationTime::Assign(const TCalibrationTime& s) {
    CalibrationIndex = s.CalibrationIndex;
    MinTime = s.MinTime;
    MaxTime = s.MaxTime;
    FNodeID = s.FNodeID;
    FNodeName = s.FNodeName;
    FTaxonAIndex = s.FTaxonAIndex;
    FTaxonBIndex = s.FTaxonBIndex;
    FTaxonA = s.FTaxonA;
    FTaxonB = s.FTaxonB;
    FExtraFlag = s.FExtraFlag;
    NoOfOTUs = s.NoOfOTUs;
    StoredNodeIndex = s.StoredNodeIndex;
    IsValid = s.IsValid;
    SamplingTime = s.SamplingTime;
    IsSelected = s.IsSelected;
    MRCAName = s.GetMRCAName();
    CalibrationName = s.GetCalibrationName();
}

std::string TCalibrationTime::GetMRCAName() const {
    if (!MRCAName.empty())
        return MRCAName;
    return JoinedTaxa(FTaxonA, FTaxonB, "");
}

std::string TCalibrationTime::GetCalibrationName() const {
    if (!CalibrationName.empty())
        return CalibrationName;
    return JoinedTaxa(FTaxonA, FTaxonB, "-split");
}

std::string TCalibrationTime::GetNodeName() const {
    return FNodeName.empty() ? GetMRCAName() : FNodeName;
}

std::int32_t TCalibrationTime::ComputeTreeNodeID() const {
    if (SamplingTime)
        return FNodeID;
    if (FNodeID < NoOfOTUs - 1)
        return NoOfOTUs + FNodeID;
    return FNodeID - NoOfOTUs + 1;
}

std::int32_t TCalibrationTime::GetNodeIndex() const {
    if (FNodeID == -1)
        return -1;
    if (StoredNodeIndex >= 0)
        return StoredNodeIndex;
    return ComputeTreeNodeID() + 1;
}

namespace {

// Display numbering to internal-first numbering.
std::int32_t InternalFirst(std::int32_t index, std::int32_t n) {
    return index - 1 < n ? index - 1 + n - 1 : index - 1 - n;
}

} // namespace

void TCalibrationTime::SetNodeIndex(std::int32_t index) {
    StoredNodeIndex = index;
    FNodeID = InternalFirst(index, NoOfOTUs);
}

void TCalibrationTime::SetTaxonANode(std::int32_t index) {
    FTaxonAIndex = InternalFirst(index, NoOfOTUs);
}

void TCalibrationTime::SetTaxonBNode(std::int32_t index) {
    FTaxonBIndex = InternalFirst(index, NoOfOTUs);
}

std::int32_t TCalibrationTime::MaxNameLength() const {
    std::size_t longest = 0;
    for (const std::string& s : {GetMRCAName(), FNodeName, FTaxonA, FTaxonB, CalibrationName})
        longest = std::max(longest, s.size());
    return static_cast<std::int32_t>(longest);
}

bool TCalibrationTime::IsNodeLabelOnly() const {
    return FTaxonA.empty() && FTaxonB.empty() && !FNodeName.empty();
}

namespace {

std::string TimesPart(double minTime, double maxTime) {
    if (minTime > 0 && maxTime > 0) {
        if (SameTime(minTime, maxTime))
            return " Time=" + TimeText(minTime);
        return " MinTime=" + TimeText(minTime) + " MaxTime=" + TimeText(maxTime);
    }
    if (minTime > 0)
        return " MinTime=" + TimeText(minTime);
    if (maxTime > 0)
        return " MaxTime=" + TimeText(maxTime);
    return "";
}

} // namespace

std::string TCalibrationTime::GetParamsText() const {
    std::string text = QuotedKey("TaxonA", FTaxonA) + QuotedKey("TaxonB", FTaxonB);
    text += TimesPart(MinTime, MaxTime);
    if (CalibrationName.empty())
        return text + ";";
    return text + QuotedKey("calibrationName", GetCalibrationName()) + ";";
}

std::string TCalibrationTime::GetCommandText() const {
    // The command of the calibration's kind, then every name it carries, the
    // MRCA name before the taxa (the reader takes an MRCA name only before
    // them).
    std::string text;
    const bool byName = SamplingTime || !FNodeName.empty();
    if (byName) {
        text = (SamplingTime ? "!Taxon=" : "!NodeName=") + Quoted(FNodeName);
        if (!MRCAName.empty())
            text += QuotedKey("MRCA", MRCAName);
        if (!FTaxonA.empty())
            text += QuotedKey("TaxonA", FTaxonA);
        if (!FTaxonB.empty())
            text += QuotedKey("TaxonB", FTaxonB);
    } else {
        text = "!MRCA=" + Quoted(GetMRCAName()) + QuotedKey("TaxonA", FTaxonA) +
               QuotedKey("TaxonB", FTaxonB);
    }
    text += TimesPart(MinTime, MaxTime);
    if (CalibrationName.empty())
        return text + ";";
    return text + QuotedKey("calibrationName", GetCalibrationName()) + ";";
}

bool TCalibrationTime::WriteToFile(std::ostream& out) const {
    const std::string mrca = GetMRCAName();
    for (const std::string* s : {&mrca, &FNodeName, &FTaxonA, &FTaxonB, &CalibrationName})
        if (!FitsTheBuffer(*s))
            return false;
    try {
        WriteBool(out, IsValid);
        WriteBool(out, IsSelected);
        WriteInt32(out, CalibrationIndex);
        WriteDouble(out, MinTime);
        WriteDouble(out, MaxTime);
        WriteInt32(out, FNodeID);
        WriteInt32(out, FTaxonAIndex);
        WriteInt32(out, FTaxonBIndex);
        WriteBool(out, FExtraFlag);
        WriteInt32(out, NoOfOTUs);
        WriteInt32(out, StoredNodeIndex);
        for (const std::string* s : {&mrca, &FNodeName, &FTaxonA, &FTaxonB, &CalibrationName})
            WriteCountedText(out, *s);
    } catch (const std::exception&) {
        return false;
    }
    return static_cast<bool>(out);
}

bool TCalibrationTime::ReadFromFile(TBinaryReader& in) {
    TCalibrationTime c;
    try {
        c.IsValid = ReadFlag(in);
        c.IsSelected = ReadFlag(in);
        c.CalibrationIndex = in.ReadInt32();
        c.MinTime = in.ReadDouble();
        c.MaxTime = in.ReadDouble();
        c.FNodeID = in.ReadInt32();
        c.FTaxonAIndex = in.ReadInt32();
        c.FTaxonBIndex = in.ReadInt32();
        c.FExtraFlag = ReadFlag(in);
        c.NoOfOTUs = in.ReadInt32();
        c.StoredNodeIndex = in.ReadInt32();
        c.MRCAName = ReadName(in);
        c.FNodeName = ReadName(in);
        c.FTaxonA = ReadName(in);
        c.FTaxonB = ReadName(in);
        c.CalibrationName = ReadName(in);
    } catch (const std::exception&) {
        return false;
    }
    if (!HoldsPossibleValues(c))
        return false;
    // The whole form was read: the calibration takes it. Neither the
    // sampling-time flag nor the tree node is part of the form.
    IsValid = c.IsValid;
    IsSelected = c.IsSelected;
    CalibrationIndex = c.CalibrationIndex;
    MinTime = c.MinTime;
    MaxTime = c.MaxTime;
    FNodeID = c.FNodeID;
    FTaxonAIndex = c.FTaxonAIndex;
    FTaxonBIndex = c.FTaxonBIndex;
    FExtraFlag = c.FExtraFlag;
    NoOfOTUs = c.NoOfOTUs;
    StoredNodeIndex = c.StoredNodeIndex;
    // A string of length 0 leaves the field as it is.
    for (auto [from, to] : {std::pair{&c.MRCAName, &MRCAName},
                            {&c.FNodeName, &FNodeName},
                            {&c.FTaxonA, &FTaxonA},
                            {&c.FTaxonB, &FTaxonB},
                            {&c.CalibrationName, &CalibrationName}})
        if (!from->empty())
            *to = std::move(*from);
    return true;
}

// ---- TCalibrations -----------------------------------------------------------------

TCalibrations::TCalibrations() : FValidator(std::make_unique<TCalibrationsValidator>()) {}

TCalibrations::~TCalibrations() = default;

TCalibrationTime& TCalibrations::GetItem(std::int32_t i) {
    return *FList.at(Sz(i));
}

const TCalibrationTime& TCalibrations::GetItem(std::int32_t i) const {
    return *FList.at(Sz(i));
}

void TCalibrations::Add(std::unique_ptr<TCalibrationTime> calibration) {
    FList.push_back(std::move(calibration));
}

void TCalibrations::Insert(std::int32_t i, std::unique_ptr<TCalibrationTime> calibration) {
    if (i < 0 || i > Count())
        throw Exception("Calibration index " + std::to_string(i) + " is out of range.");
    FList.insert(FList.begin() + i, std::move(calibration));
}

void TCalibrations::Delete(std::int32_t i) {
    if (i >= 0 && i < Count())
        FList.erase(FList.begin() + i);
}

void TCalibrations::Clear() {
    while (!FList.empty())
        FList.pop_back();
}

void TCalibrations::RemoveInvalid() {
    for (std::int32_t i = Count() - 1; i >= 0; --i)
        if (!FList[Sz(i)]->IsValid)
            FList.erase(FList.begin() + i);
}

void TCalibrations::SetInfo(std::int32_t noOfTaxa, const TTreeList* treeList) {
    FNoOfTaxa = noOfTaxa;
    if (treeList == nullptr)
        return;
    if (!FTreeList)
        FTreeList = std::make_unique<TTreeList>();
    FTreeList->Assign(*treeList);
}

void TCalibrations::Assign(const TCalibrations& source) {
    for (const auto& c : source.FList) {
        auto copy = std::make_unique<TCalibrationTime>();
        copy->Assign(*c);
        FList.push_back(std::move(copy));
    }
    UseTreeNodeIDs = source.UseTreeNodeIDs;
    if (!FTreeList)
        FTreeList = std::make_unique<TTreeList>();
    FTreeList->Clear();
    if (source.FTreeList)
        FTreeList->Assign(*source.FTreeList);
}

TArrayOfCalibrationTime TCalibrations::GetUsableCopies() const {
    TArrayOfCalibrationTime copies;
    for (const auto& c : FList)
        if (c->IsUsable()) {
            copies.push_back(std::make_unique<TCalibrationTime>());
            copies.back()->Assign(*c);
        }
    return copies;
}

void TCalibrations::PrepareDivTimeArrays(TDivTimesArray& minTimes, TDivTimesArray& maxTimes,
                                         std::int32_t noOfTaxa, bool useTreeNodeIDs) const {
    const std::size_t n = noOfTaxa > 0 ? Sz(2 * noOfTaxa - 1) : 0;
    minTimes.assign(n, 0.0L);
    maxTimes.assign(n, 0.0L);
    for (const auto& c : FList) {
        if (!c->IsUsable() || c->NodeID() == -1)
            continue;
        const std::int32_t at = useTreeNodeIDs ? c->TreeNodeID : c->ComputeTreeNodeID();
        if (at < 0 || Sz(at) >= n)
            continue;
        if (c->MinTime > 0)
            minTimes[Sz(at)] = c->MinTime;
        if (c->MaxTime > 0)
            maxTimes[Sz(at)] = c->MaxTime;
    }
}

void TCalibrations::GetSamplingTimes(TDivTimesArray& times,
                                     const std::vector<std::string>& names) const {
    times.assign(names.size(), 0.0L);
    for (const auto& c : FList) {
        if (!c->IsUsable() || !c->IsSamplingTime())
            continue;
        for (std::size_t k = 0; k < names.size(); ++k)
            if (SameText(names[k], c->NodeName())) {
                if (c->MinTime > 0)
                    times[k] = c->MinTime;
                break;
            }
    }
}

void TCalibrations::HasCalibrationKinds(bool& hasDivTimes, bool& hasSamplingTimes) const {
    hasDivTimes = hasSamplingTimes = false;
    for (const auto& c : FList)
        if (c->IsUsable())
            (c->IsSamplingTime() ? hasSamplingTimes : hasDivTimes) = true;
}

void TCalibrations::PrepareMinTimes(TDivTimesArray&) const {}

void TCalibrations::PrepareMaxTimes(TDivTimesArray&) const {}

bool TCalibrations::WriteToFile(std::ostream& out) const {
    // Each calibration goes to a buffer first, so a name that cannot be
    // stored leaves the file as it was.
    std::ostringstream block;
    for (const auto& c : FList)
        if (!c->WriteToFile(block))
            return false;
    WriteBytes(out, block.view());
    return static_cast<bool>(out);
}

bool TCalibrations::ReadFromFile(TBinaryReader& in, std::int32_t count) {
    if (count < 0)
        return false;
    std::vector<std::unique_ptr<TCalibrationTime>> read;
    for (std::int32_t i = 0; i < count; ++i) {
        auto c = std::make_unique<TCalibrationTime>();
        if (!c->ReadFromFile(in))
            return false;
        read.push_back(std::move(c));
    }
    for (auto& c : read)
        FList.push_back(std::move(c));
    return true;
}

std::vector<std::string> TCalibrations::GetCommands() const {
    std::vector<std::string> lines;
    for (const auto& c : FList)
        lines.push_back(c->GetCommandText());
    return lines;
}

std::vector<std::string> TCalibrations::GetSelectedCommands() const {
    std::vector<std::string> lines;
    for (const auto& c : FList)
        if (c->IsSelected)
            lines.push_back(c->GetCommandText());
    return lines;
}

bool TCalibrations::SaveToFile(const std::string& fileName) const {
    std::string message;
    return SaveToFile(fileName, message);
}

namespace {

// The text with each control character (a byte below a blank, or DEL) shown
// as \xHH, as a message names it.
std::string WithControlsEscaped(std::string_view text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            shown += c;
            continue;
        }
        shown += "\\x";
        shown += Hex[byte >> 4];
        shown += Hex[byte & 0x0F];
    }
    return shown;
}

// Why the calibration's command line would not read back as the calibration,
// or nothing when it would: a line the reader refuses (a control character in
// a name among them), or a name the reader would read otherwise (the taxa as
// the reader normalises them).
std::string WhyNotReadBack(const TCalibrationTime& c, const std::string& line) {
    std::vector<std::unique_ptr<TCalibrationTime>> read;
    try {
        read = TCalibrationReader(c.NoOfOTUs).ParseCommand(line);
    } catch (const Exception& e) {
        return "its command would be refused. " + e.Message();
    }
    if (read.size() != 1)
        return "its command would not read back";
    const TCalibrationTime& r = *read.front();
    if (r.IsSamplingTime() != c.IsSamplingTime())
        return "its kind would not read back";
    // A pair's MRCA name, when it is only the taxa's joined, comes back as
    // the taxa do: the blanks at its ends do not count.
    const bool byName = c.IsSamplingTime() || !c.NodeName().empty();
    const std::string mrca = byName               ? c.MRCAName
                             : c.MRCAName.empty() ? Trim(c.GetMRCAName())
                                                  : c.GetMRCAName();
    std::string taxonA = c.TaxonA(), taxonB = c.TaxonB();
    NormalizeNameAlt(taxonA);
    NormalizeNameAlt(taxonB);
    const struct {
        const char* Label;
        std::string Written;
        const std::string& Read;
    } names[] = {{"node name", c.NodeName(), r.NodeName()},
                 {"MRCA name", mrca, r.MRCAName},
                 {"TaxonA", taxonA, r.TaxonA()},
                 {"TaxonB", taxonB, r.TaxonB()},
                 {"calibration name", c.CalibrationName, r.CalibrationName}};
    for (const auto& name : names)
        if (name.Written != name.Read)
            return std::string("its ") + name.Label + " \"" + WithControlsEscaped(name.Written) +
                   "\" would read back as \"" + WithControlsEscaped(name.Read) + "\"";
    return "";
}

// The calibration's name as the user knows it: the name given to it, else
// the node name or taxon of a calibration set by one, else the MRCA name it
// was given, else the name its two taxa make.
std::string ShownName(const TCalibrationTime& c) {
    if (!c.CalibrationName.empty())
        return c.CalibrationName;
    if (c.IsSamplingTime() || !c.NodeName().empty())
        return c.NodeName();
    if (!c.MRCAName.empty())
        return c.MRCAName;
    return c.GetCalibrationName();
}

} // namespace

bool TCalibrations::SaveToFile(const std::string& fileName, std::string& message) const {
    // Every line is checked before a byte is written: a file that would not
    // read back as the list is not written at all.
    std::vector<std::string> lines;
    for (const auto& c : FList) {
        lines.push_back(c->GetCommandText());
        if (const std::string why = WhyNotReadBack(*c, lines.back()); !why.empty()) {
            // The reason ends its sentence, or the reader's message ends it.
            message = "Calibration " + std::to_string(lines.size()) + " (\"" +
                      WithControlsEscaped(ShownName(*c)) +
                      "\") cannot be saved so that it reads back: " + why +
                      (why.back() == '.' ? "" : ".") + " Nothing was written.";
            return false;
        }
    }
    // Written beside the file and renamed over it: the old file stays whole
    // until the new one is.
    try {
        WriteFileReplacingWith(fileName, [&lines](std::ostream& out) {
            for (const std::string& line : lines)
                out << line << '\n';
        });
    } catch (const std::exception& e) {
        message = e.what();
        return false;
    }
    message.clear();
    return true;
}

bool TCalibrations::LoadFromFile(const std::string& fileName) {
    std::error_code ec;
    if (!std::filesystem::exists(fileName, ec))
        return false;
    if (!FReader)
        FReader = std::make_unique<TCalibrationReader>(NoOfTaxa());
    return FReader->ReadFile(fileName, *this);
}

std::vector<std::string> TCalibrations::GetNodeLabels() const {
    std::vector<std::string> labels(FNoOfTaxa > 1 ? Sz(FNoOfTaxa - 1) : 0, "-");
    for (const auto& c : FList) {
        if (c->IsSamplingTime() || Trim(c->GetNodeName()).empty())
            continue;
        if (c->NodeID() >= 0 && Sz(c->NodeID()) < labels.size())
            labels[Sz(c->NodeID())] = c->GetNodeName();
    }
    return labels;
}

std::vector<std::int32_t> TCalibrations::GetTaxaNodeIndexes() const {
    std::vector<std::int32_t> indexes;
    for (const auto& c : FList)
        if (!c->TaxonA().empty() && !c->TaxonB().empty() && c->GetNodeIndex() > 0)
            indexes.push_back(c->GetNodeIndex());
    return indexes;
}

std::int32_t TCalibrations::CountValid() const {
    std::int32_t n = 0;
    for (const auto& c : FList)
        if (c->IsValid)
            ++n;
    return n;
}

// ---- TCaltesterCalibrationTime, TCalTesterCalibrations -------------------------------

void TCaltesterCalibrationTime::AssignTester(const TCaltesterCalibrationTime& source) {
    Assign(source);
    UseOnXAxis = source.UseOnXAxis;
    UseOnYAxis = source.UseOnYAxis;
}

TCaltesterCalibrationTime* TCalTesterCalibrations::GetTesterItem(std::int32_t i) {
    return dynamic_cast<TCaltesterCalibrationTime*>(&GetItem(i));
}

void TCalTesterCalibrations::AssignAsTester(const TCalibrations& source) {
    Assign(source);
    ConvertToTesterItems();
}

void TCalTesterCalibrations::ConvertToTesterItems() {
    for (auto& item : Items()) {
        auto tester = std::make_unique<TCaltesterCalibrationTime>();
        tester->Assign(*item);
        item = std::move(tester);
    }
}

} // namespace zelk
