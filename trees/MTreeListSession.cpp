// The binary tree-session block of TTreeList and its species-name block.
#include <cmath>

#include "core/BinaryStreamIO.h"
#include "core/IZelkUI.h"
#include "core/TResidueTable.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "trees/MTreeList.h"

namespace zelk {

namespace {

// The length limit is checked before anything is written, so a refused string leaves no partial
// count or text in the stream. WriteToFile also calls this with strings it already knows are too
// long, just to raise this exception with its message. The text after "what" goes straight into
// the message, so pass it as a noun phrase such as "a taxon name".
void WriteSessionString(std::ostream& out, const std::string& s, const char* what) {
    if (s.size() > static_cast<std::size_t>(TTreeList::MaxSessionString))
        throw Exception(std::string("The tree session cannot store ") + what + " of " +
                        std::to_string(s.size()) + " bytes; at most " +
                        std::to_string(TTreeList::MaxSessionString) + " fit.");
    WriteCountedText(out, s);
}

// Reads a signed 32-bit byte count and then that many bytes. The limit is the one
// WriteSessionString applies, so the two must change together or saved sessions become unreadable.
std::string ReadSessionString(TBinaryReader& in, const char* what) {
    const std::int32_t length = in.ReadInt32();
    // A count of zero or below gives an empty string and consumes no further bytes.
    if (length <= 0)
        return {};
    // Refuse an oversized count before ReadBytes is asked for that many bytes.
    if (length > TTreeList::MaxSessionString)
        throw EDamagedStream(std::string("The file is damaged: ") + what +
                             " in the tree session is " + std::to_string(length) +
                             " bytes long; at most " + std::to_string(TTreeList::MaxSessionString) +
                             " are allowed.");
    return in.ReadBytes(length);
}

// Texts of the block are lines of text (the information lines joined by
// CR LF): another control character was never written and shows damage.
void CheckSessionText(const std::string& text, const char* what) {
    // The byte is compared as unsigned because plain char may be signed: 0xC3 would then be
    // negative and count as below a space, so UTF-8 text would be refused.
    for (const char c : text)
        if (const auto b = static_cast<unsigned char>(c);
            (b < ' ' && c != '\r' && c != '\n') || b == 0x7F)
            throw EDamagedStream(std::string("The file is damaged: ") + what +
                                 " in the tree session holds a control character.");
}

// A tree read from the block holds together and its lengths, errors and
// statistics are numbers: a writer never stores anything else.
void CheckSessionTree(const TTreeData& tree, std::int32_t index) {
    // The structure is tested first, and a failure stops the loop below from starting, so the
    // per-node getters are not called on a malformed tree.
    bool sound = tree.IsWellFormed() && std::isfinite(tree.Freq());
    // The indices run from 0 to 2n-3 inclusive: 4 taxa give 0 to 5, six entries. Lengths and
    // errors are looked at only when the tree carries them, while the statistics are tested for
    // every index.
    for (std::int32_t j = 0; sound && j <= 2 * tree.NoOfOTUs() - 3; ++j)
        sound = std::isfinite(tree.GetStats(j)) &&
                (!tree.isBLen() || std::isfinite(tree.GetBLen(j))) &&
                (!tree.isSE() || std::isfinite(tree.GetSE(j)));
    if (!sound)
        throw EDamagedStream("The file is damaged: tree " + std::to_string(index + 1) +
                             " in the tree session does not hold together.");
}

// The separator goes between lines and not after the last one, so {"a", "b"} becomes a, CR LF, b.
// SplitLines relies on this when it adds the final line itself.
std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += "\r\n";
        text += lines[i];
    }
    return text;
}

// Accepts CR LF, a lone CR or a lone LF as one line break, and keeps empty lines: a, CR LF, CR LF,
// b gives "a", "" and "b".
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            // Step over the LF of a pair, or it would count as a second break and add an empty
            // line.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    // The last line has no break after it, so it is added here. Text that ends in a break
    // therefore yields a final empty line, while empty text yields no lines at all.
    if (!text.empty())
        lines.push_back(line);
    return lines;
}

} // namespace

void TTreeList::WriteToFile(std::ostream& out) const {
    // Without trees there is no taxon count to ask for, so the names supply it and the comparison
    // below holds by itself.
    const std::int32_t n = FTrees.empty() ? static_cast<std::int32_t>(OTUNames.size()) : NoOfOTUs();
    if (static_cast<std::int32_t>(OTUNames.size()) != n)
        throw Exception("The tree session needs one name per taxon: the trees have " +
                        std::to_string(n) + " taxa, the list " + std::to_string(OTUNames.size()) +
                        " names.");
    // Every check first, so a refused list writes nothing.
    for (const std::string* s : {&FreqName, &ValueName, &Value2Name, &StatsName})
        if (s->size() > static_cast<std::size_t>(MaxSessionString))
            WriteSessionString(out, *s, "a score name");
    const std::string information = JoinLines(Information);
    if (information.size() > static_cast<std::size_t>(MaxSessionString))
        WriteSessionString(out, information, "the information lines");
    for (const std::string& name : OTUNames)
        if (name.size() > static_cast<std::size_t>(MaxSessionString))
            WriteSessionString(out, name, "a taxon name");

    // ReadFromFile skips these two integers, and the four after the information, without looking
    // at their values. They must still be written, since each later field is found only by its
    // position.
    WriteInt32(out, 0);
    WriteInt32(out, 0);
    WriteSessionString(out, information, "the information lines");
    for (int i = 0; i < 4; ++i)
        WriteInt32(out, 0);
    WriteSessionString(out, FreqName, "a score name");
    WriteSessionString(out, ValueName, "a score name");
    WriteSessionString(out, Value2Name, "a score name");
    WriteSessionString(out, StatsName, "a score name");
    // One bit per property: a rooted list with branch lengths but no errors or statistics stores 1
    // + 8 = 9. The reader needs these bits before the trees, because they determine each tree's
    // size.
    std::int32_t flags = 0;
    if (isBLen())
        flags |= 1;
    if (isSE())
        flags |= 2;
    if (isStats())
        flags |= 4;
    if (isRooted)
        flags |= 8;
    WriteInt32(out, flags);
    WriteDouble(out, MaxStats);
    // The tree count comes before the taxon count, and the reader takes them in that order.
    WriteInt32(out, NoOfTrees());
    WriteInt32(out, n);
    for (const std::string& name : OTUNames)
        WriteSessionString(out, name, "a taxon name");
    for (const auto& tree : FTrees)
        tree->WriteToFile(out);
}

void TTreeList::ReadFromFile(std::istream& in, std::int32_t version) {
    TBinaryReader reader(in, "the tree session");
    ReadFromFile(reader, version);
}

void TTreeList::ReadFromFile(TBinaryReader& in, std::int32_t version) {
    // Everything is read into this local list, so an exception at any point before the final moves
    // leaves the current object as it was.
    TTreeList list;
    in.ReadInt32();
    in.ReadInt32();
    const std::string information = ReadSessionString(in, "the information");
    CheckSessionText(information, "the information");
    if (!information.empty())
        list.Information = SplitLines(information);
    for (int i = 0; i < 4; ++i)
        in.ReadInt32();
    list.FreqName = ReadSessionString(in, "a score name");
    list.ValueName = ReadSessionString(in, "a score name");
    list.Value2Name = ReadSessionString(in, "a score name");
    list.StatsName = ReadSessionString(in, "a score name");
    for (const std::string* name :
         {&list.FreqName, &list.ValueName, &list.Value2Name, &list.StatsName})
        if (HasControlCharacter(*name))
            throw EDamagedStream("The file is damaged: a score name in the tree session holds a "
                                 "control character.");
    const std::int32_t flags = in.ReadInt32();
    // Only the rooted bit is stored on the list. The other three are handed to each tree as it is
    // built.
    list.isRooted = (flags & 8) != 0;
    list.MaxStats = in.ReadDouble();
    const std::int32_t trees = in.ReadInt32();
    const std::int32_t n = in.ReadInt32();
    if (trees < 0 || n < 0)
        throw EDamagedStream("The file is damaged: the tree session announces " +
                             std::to_string(trees) + " trees of " + std::to_string(n) + " taxa.");
    // Zero or one taxon is accepted only when there are no trees, so a list holding just names can
    // still be read.
    if (trees > 0 && n < 2)
        throw EDamagedStream("The file is damaged: the tree session holds trees of " +
                             std::to_string(n) + " taxa.");
    // The flags describe the trees: a list without trees has none of them.
    if (trees == 0 && (flags & 7) != 0)
        throw EDamagedStream("The file is damaged: the tree session holds no trees but flags "
                             "for their lengths or statistics.");
    // Each name takes at least its count, each tree its block: refuse counts
    // the rest of the file cannot hold before allocating for them.
    in.Require(4 * static_cast<std::int64_t>(n));
    // The product is formed in 64 bits: 100000 trees of 50000 bytes come to 5000000000, which
    // would overflow 32 bits and could slip past the check. BlockSize takes the version before the
    // statistics flag, unlike the order of the flags in the TTreeData constructor.
    if (trees > 0)
        in.Require(static_cast<std::int64_t>(trees) *
                   TTreeData::BlockSize(n, flags & 1, flags & 2, version, flags & 4));
    list.OTUNames.reserve(static_cast<std::size_t>(n));
    // Names are kept byte for byte: they are what a reader accepted. One
    // with a control character was never written and shows damage.
    for (std::int32_t k = 0; k < n; ++k) {
        std::string name = ReadSessionString(in, "a taxon name");
        if (HasControlCharacter(name))
            throw EDamagedStream("The file is damaged: taxon name " + std::to_string(k + 1) +
                                 " in the tree session holds a control character.");
        list.OTUNames.push_back(std::move(name));
    }
    for (std::int32_t t = 0; t < trees; ++t) {
        // The tree is built with the flags from the header before it reads its block, and joins
        // the list only after its check has passed.
        auto tree = std::make_unique<TTreeData>(n, flags & 1, flags & 2, flags & 4);
        tree->ReadFromFile(in, version);
        CheckSessionTree(*tree, t);
        list.FTrees.push_back(std::move(tree));
    }
    // Read whole: the list takes the new content; species names stay.
    std::optional<std::vector<std::string>> species = std::move(FSpeciesNames);
    // The species names are not part of this block, so they are moved aside before the call and
    // put back last. The new content must be assigned after it, or it would be cleared as well.
    Clear();
    Information = std::move(list.Information);
    FreqName = std::move(list.FreqName);
    ValueName = std::move(list.ValueName);
    Value2Name = std::move(list.Value2Name);
    StatsName = std::move(list.StatsName);
    isRooted = list.isRooted;
    MaxStats = list.MaxStats;
    OTUNames = std::move(list.OTUNames);
    FTrees = std::move(list.FTrees);
    FSpeciesNames = std::move(species);
}

// Failures raised as Exception become a message and a false result instead of reaching the caller.
// A null ui suppresses the message only; the result is the same.
bool TTreeList::WriteSpeciesNames(std::ostream& out, IZelkUI* ui) const {
    try {
        const std::vector<std::string> none;
        // A list with no species names set is written as a count of zero, just like one whose set
        // is empty.
        const std::vector<std::string>& names = FSpeciesNames ? *FSpeciesNames : none;
        // All lengths are tested before the count goes out, so a name that is too long leaves the
        // stream untouched.
        for (const std::string& name : names)
            if (name.size() > static_cast<std::size_t>(MaxSessionString))
                throw Exception("A species name of " + std::to_string(name.size()) +
                                " bytes is too long for the tree session.");
        WriteInt32(out, static_cast<std::int32_t>(names.size()));
        for (const std::string& name : names)
            WriteCountedText(out, name);
        // One test after the last write is enough, because a failed stream stays failed until its
        // state is cleared.
        if (!out)
            throw Exception("The species names could not be written.");
        return true;
    } catch (const Exception& e) {
        if (ui)
            ui->ShowMessage("Oh no! An error occurred: " + e.Message());
        return false;
    }
}

bool TTreeList::ReadSpeciesNames(std::istream& stream, IZelkUI* ui) {
    try {
        TBinaryReader in(stream, "the species names");
        const std::int32_t count = in.ReadInt32();
        if (count < 0)
            throw EDamagedStream("The file is damaged: it announces " + std::to_string(count) +
                                 " species names.");
        // Each name takes at least its four-byte count, so 1000 names need 4000 bytes or more. A
        // count the stream cannot hold is refused before the loop starts.
        in.Require(4 * static_cast<std::int64_t>(count));
        std::vector<std::string> names;
        for (std::int32_t i = 0; i < count; ++i) {
            std::string name = ReadSessionString(in, "a species name");
            // Empty entries are read but not kept, so a count of 3 with one empty name gives two
            // names. Positions in the result can therefore differ from those in the stream.
            if (!name.empty())
                names.push_back(std::move(name));
        }
        // A count of zero leaves the present species names in place rather than clearing them. The
        // assignment comes after the whole loop, so a failed read does not change them either.
        if (count > 0)
            FSpeciesNames = std::move(names);
        return true;
    } catch (const Exception& e) {
        if (ui)
            ui->ShowMessage("Oh no! An error occurred: " + e.Message());
        return false;
    }
}

} // namespace zelk
