// The grid's files: opening sequence files by their first bytes, reading
// FASTA and plain text, exporting FASTA, NEXUS and the text data format, and
// its block of an alignment session file.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "alignment/AlnTextFiles.h"
#include "alignment/MAlignGrid.h"
#include "core/BinaryStreamIO.h"
#include "core/CodeTables.h"
#include "core/IZelkUI.h"
#include "core/TResidueTable.h"
#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"

namespace zelk {

namespace {

std::size_t Sz(std::int32_t n) {
    return static_cast<std::size_t>(n);
}

// Returns the bytes unchanged: binary mode stops the library from translating line ends, so
// SplitTextLines sees what is on disk. An empty file gives an empty string and no error, because
// inserting nothing sets the fail bit of text, while the test below looks at in.bad().
std::string ReadWholeFile(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        throw Exception("Unable to open the file " + fileName + ".");
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        throw Exception("Unable to read the file " + fileName + ".");
    return text.str();
}

std::vector<std::string> FileLines(const std::string& fileName) {
    return SplitTextLines(ReadWholeFile(fileName));
}

// Drops ' ' alone. A tab inside a line stays in the data, where the letter checks of the readers
// can still meet it.
std::string WithoutBlanks(const std::string& text) {
    std::string out;
    for (const char c : text)
        if (c != ' ')
            out += c;
    return out;
}

// A NEXUS token: the name with blanks as '_', in single quotes when it holds
// NEXUS punctuation (so that "Seq 1(2)" reads back as one name).
std::string NexusName(const std::string& name) {
    // Blanks go first, so a name that holds nothing but letters and blanks needs no quotes: "Seq
    // 1" becomes Seq_1.
    std::string text = BlanksAsUnderscores(name);
    if (text.find_first_of("()[]{}/\\,;:=*'\"`+-<>") == std::string::npos)
        return text;
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c;
        // Inside a quoted NEXUS token a single quote is written twice, otherwise it would end the
        // token: "5' end" becomes '5''_end'.
        if (c == '\'')
            quoted += '\'';
    }
    return quoted + "'";
}

// Component library colours are 0x00BBGGRR.
std::int32_t LibraryColor(TColor color) {
    // Swaps the first and third byte and keeps the middle one, so 0xFF4400 becomes 0x0044FF. The
    // top byte is dropped.
    return static_cast<std::int32_t>(((color & 0xFF) << 16) | (color & 0xFF00) |
                                     ((color >> 16) & 0xFF));
}
// The same swap the other way round. The value is made unsigned first so that the right shift
// brings in no sign bits when the stored integer is negative.
TColor FromLibraryColor(std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

} // namespace

// ---- Opening -------------------------------------------------------------------------

bool TAlignGrid::LoadFromFile(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        throw Exception("Unable to open the file " + fileName + ".");
    // Enough for a tag at offset 0 or 128 and for the search for '>'. A shorter file ends the read
    // early with the fail bit set, not the bad bit, so it is no error; head is then cut to the
    // bytes that arrived.
    std::string head(256, '\0');
    in.read(head.data(), 256);
    head.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad())
        throw Exception("Unable to read the file " + fileName + ".");
    in.close();
    // The length is tested before compare, which would throw for a position past the end. A file
    // of 131 bytes therefore cannot match a four-byte tag at 128.
    auto at = [&](std::size_t pos, std::string_view tag) {
        return head.size() >= pos + tag.size() && head.compare(pos, tag.size(), tag) == 0;
    };
    // The order matters: a binary trace may hold a '>' byte by chance, so the tags are tried
    // before the FASTA test. That test takes '>' anywhere in the first 256 bytes, which lets a
    // FASTA file begin with blank lines or a remark. What matches nothing is read as plain text.
    bool loaded;
    if (at(0, "ABIF") || at(128, "ABIF"))
        loaded = LoadAbiTrace(fileName);
    else if (at(0, ".scf") || at(128, ".scf"))
        loaded = LoadScfTrace(fileName);
    else if (head.find('>') != std::string::npos)
        loaded = LoadFasta(fileName);
    else
        loaded = LoadPlainText(fileName);
    if (loaded)
        Repaint();
    return loaded;
}

bool TAlignGrid::LoadAbiTrace(const std::string&) {
    return false;
}

bool TAlignGrid::LoadScfTrace(const std::string&) {
    return false;
}

// Adds the records to those already in the grid, after a check of their letters. False means
// either that no record had data or that the user cancelled, since ParseFasta empties the list in
// that case; the grid is unchanged in both.
bool TAlignGrid::LoadFasta(const std::string& fileName) {
    TSequenceList list;
    ParseFasta(FileLines(fileName), list, true);
    if (list.Count() == 0)
        return false;
    AddSequences(list);
    return true;
}

// Replaces the grid's content, unlike LoadFasta, and asks no questions about the letters.
bool TAlignGrid::OpenFasta(const std::string& fileName) {
    const std::vector<std::string> lines = FileLines(fileName);
    if (lines.empty())
        return false;
    TSequenceList list;
    ParseFasta(lines, list, false);
    if (list.Count() == 0)
        return false;
    // Cleared only now that the new list is known to hold something, so a file without usable
    // records, or one that cannot be read, leaves the old alignment in place.
    Clear();
    AddSequences(list);
    Initialize();
    return true;
}

// Appends to list one sequence for each '>' line that is followed by data. The letters keep their
// case and are checked against the grid's current data type, not a type found in the file. If the
// user refuses a character the list comes back empty, which callers see as nothing loaded.
void TAlignGrid::ParseFasta(const std::vector<std::string>& lines, TSequenceList& list,
                            bool checkLetters) {
    bool check = checkLetters;
    std::size_t k = 0;
    // Lines ahead of the first header belong to no record and are skipped. After this loop
    // lines[k], if there is one, starts with '>', which the substr(1) below relies on.
    while (k < lines.size() && (lines[k].empty() || lines[k][0] != '>'))
        ++k;
    while (k < lines.size()) {
        std::string name = Trim(lines[k].substr(1));
        std::string data;
        // Joins the lines of one record and stops at the next header or the end. Since k already
        // stands there, the continue for a record without data moves on to the next record and
        // cannot loop on the same one.
        for (++k; k < lines.size() && (lines[k].empty() || lines[k][0] != '>'); ++k)
            data += Trim(lines[k]);
        data = WithoutBlanks(data);
        if (data.empty())
            continue;
        if (check) {
            for (const char c : data) {
                if (c == '-')
                    continue;
                const char u = UpperChar(c);
                std::string question;
                // The two data types are treated differently: in a nucleotide grid a letter that
                // is valid for proteins gets its own, milder question, while a protein grid knows
                // just one kind of wrong character.
                if (!IsDNA()) {
                    if (!ProteinChars.count(u))
                        question = "Invalid character '" + std::string(1, c) + "' found. Continue?";
                } else if (!DnaChars.count(u)) {
                    question =
                        ProteinChars.count(u)
                            ? "You may insert protein data in DNA data. Continue?"
                            : "Invalid character '" + std::string(1, c) + "' found. Continue?";
                }
                if (question.empty())
                    continue;
                if (FHost.UI().MessageDlg("", question, mtWarning, mbCancel | mbIgnore, 0) !=
                    mrIgnore) {
                    // Records parsed before this one are given up too, so a refused file is never
                    // loaded in part.
                    list.Clear();
                    return;
                }
                // One Ignore holds for the rest of the file: neither this record nor the later
                // ones are checked again.
                check = false;
                break;
            }
        }
        auto seq = std::make_unique<TSequence>();
        seq->SeqName = std::move(name);
        seq->NucSeq = std::move(data);
        list.Add(std::move(seq));
    }
}

// Reads the whole file as a single sequence and adds it to the grid. A std::exception becomes a
// message and false here, where the FASTA readers let it pass to their caller. A file with no
// lines counts as loaded although nothing is added.
bool TAlignGrid::LoadPlainText(const std::string& fileName) {
    try {
        const std::vector<std::string> lines = FileLines(fileName);
        if (lines.empty())
            return true;
        auto seq = std::make_unique<TSequence>();
        // The file name without folder and last extension names the sequence: "data/seq1.txt"
        // gives seq1.
        seq->SeqName = std::filesystem::path(fileName).stem().string();
        for (const std::string& line : lines) {
            const std::string t = Trim(line);
            if (!t.empty())
                seq->NucSeq += WithoutBlanks(t);
        }
        // Checked before AddSequence, so an answer other than Ignore leaves the grid as it was.
        const std::set<char>& letters = IsDNA() ? DnaChars : ProteinChars;
        for (const char c : seq->NucSeq)
            if (c != '-' && !letters.count(UpperChar(c)) &&
                FHost.UI().MessageDlg("", "Invalid character found. Continue?", mtWarning,
                                      mbCancel | mbIgnore, 0) != mrIgnore)
                return false;
        AddSequence(std::move(seq));
        return true;
    } catch (const std::exception& e) {
        FHost.UI().ShowMessage(std::string("Oh no! An error occurred: ") + e.what());
        return false;
    }
}

// ---- Exports -------------------------------------------------------------------------

void TAlignGrid::SaveAsFasta(const std::string& fileName) {
    if (IsEmpty())
        return;
    std::string out;
    // The padding below subtracts in an unsigned type. It cannot wrap, because the longest length
    // is at least that of each sequence. With ForceAlignment, lengths 5 and 8 give the first
    // record three gaps; the stored sequence is not changed.
    const std::int32_t longest = MaxNoOfSites();
    for (std::int32_t i = 0; i < NoOfSeqs(); ++i) {
        const TSequence& seq = FSequences.Items(i);
        out += ">" + seq.SeqName + "\n" + seq.NucSeq;
        if (ForceAlignment)
            out.append(Sz(longest) - seq.NucSeq.size(), '-');
        out += "\n";
    }
    WriteFileReplacing(fileName, out);
    // Reached only when the write did not throw, so a failed export keeps the alignment marked as
    // modified.
    Modified = false;
}

namespace {

// The data in lines of 60 with N (nucleotides) or X (amino acids) as '?',
// then a line of padding gaps or an empty one.
void AppendDataLines(std::string& out, const std::string& data, bool dna, bool force,
                     std::int32_t longest) {
    // A length of -1 asks for no padding.
    AppendSixtyColumnLines(out, MissingAsQuestionMarks(data, dna), force ? longest : -1);
}

} // namespace

void TAlignGrid::SaveAsNexus(const std::string& fileName) {
    if (IsEmpty())
        return;
    // The title is written inside a NEXUS comment, which is delimited by square brackets; a ']' of
    // its own would close that comment early.
    std::string title;
    for (const char c : Title())
        if (c != '[' && c != ']')
            title += c;
    std::string out = "#NEXUS\n[ Title " + title + "]\nbegin taxa;\n";
    // ntax has to equal the number of labels and of matrix rows. Both loops run over the same
    // sequences, and both pass the name through NexusName so that label and row agree.
    out += "       dimensions ntax=" + std::to_string(NoOfSeqs()) + ";\n       taxlabels\n";
    for (std::int32_t i = 0; i < NoOfSeqs(); ++i)
        out += std::string(13, ' ') + NexusName(FSequences.Items(i).SeqName) + "\n";
    out += ";\nend;\nbegin characters;\n";
    out += "       dimensions nchar=" + std::to_string(MaxNoOfSites()) + ";\n";
    out += std::string("       format missing=? gap=- matchchar=. datatype=") +
           (IsDNA() ? "nucleotide" : "protein") + ";\n       matrix\n\n";
    for (std::int32_t i = 0; i < NoOfSeqs(); ++i) {
        const TSequence& seq = FSequences.Items(i);
        out += NexusName(seq.SeqName) + "\n";
        AppendDataLines(out, seq.NucSeq, IsDNA(), ForceAlignment, MaxNoOfSites());
    }
    out += ";\nend;\n";
    WriteFileReplacing(fileName, out);
    Modified = false;
}

void TAlignGrid::SaveAsTextData(const std::string& fileName) {
    if (IsEmpty())
        return;
    std::string out = TextDataHeader(Title(), IsDNA(), IsCoding(), CodeTableName);
    for (std::int32_t i = 0; i < NoOfSeqs(); ++i) {
        const TSequence& seq = FSequences.Items(i);
        // Name, quoted info and group are joined before blanks are replaced, so the separators
        // turn into underscores as well: name "Seq 1", info "x y" and group "G" give
        // #Seq_1_"x_y"_{G}. A group name of blanks alone is left out.
        std::string label = seq.SeqName;
        if (!seq.SeqInfo.empty())
            label += " \"" + seq.SeqInfo + "\"";
        if (!Trim(seq.GpName).empty())
            label += Concat({"_{", seq.GpName, "}"});
        out += Concat({"#", BlanksAsUnderscores(label), "\n"});
        AppendDataLines(out, seq.NucSeq, IsDNA(), ForceAlignment, MaxNoOfSites());
    }
    WriteFileReplacing(fileName, out);
    Modified = false;
}

// ---- Session block -----------------------------------------------------------------

void TAlignGrid::WriteSession(std::ostream& out) {
    // The order and width of these writes are the format: ReadSessionBlock reads the same fields
    // in the same order, so a change here needs its counterpart there and a new version number.
    WriteInt32(out, SessionVersion);
    WriteCountedText(out, Title());
    WriteBool(out, IsDNA());
    WriteBool(out, IsCoding());
    WriteCountedText(out, CodeTableName);
    WriteCountedText(out, CodeTable);
    // Placeholders that the reader takes in and drops. They must stay, or each later field would
    // be read from the wrong offset.
    WriteInt32(out, 0);
    WriteInt32(out, 0);
    WriteInt32(out, NoOfSeqs());
    for (std::int32_t i = 0; i < NoOfSeqs(); ++i) {
        const TSequence& seq = FSequences.Items(i);
        WriteCountedText(out, seq.SeqName);
        WriteCountedText(out, seq.SeqInfo);
        WriteCountedText(out, seq.Description);
        WriteCountedText(out, seq.NucSeq);
        WriteInt32(out, seq.Mark);
        WriteCountedText(out, seq.Comment);
        WriteInt32(out, 0);
    }
    for (int k = 0; k < 4; ++k)
        WriteInt32(out, 0);
    WriteCountedText(out, FSearchText);
    // ReadSessionBlock puts these into flags[0] to flags[5] by position, so the order must not
    // change.
    for (const bool b :
         {HighlightSearchBox, EditEnabled, AlignEnabled, ForceAlignment, ShowColor, ShowBGColor})
        WriteBool(out, b);
    WriteCountedText(out, Font.Name);
    WriteInt32(out, LibraryColor(Font.Color));
    WriteInt32(out, Font.Size);
    WriteInt32(out, Font.Style);
    WriteInt32(out, LeftCol());
    WriteInt32(out, TopRow());
    const TGridRect s = Selection();
    // Stored as left, right, top, bottom, which is not the left, top, right, bottom order in which
    // TGridRect is filled elsewhere.
    for (const std::int32_t v : {s.Left, s.Right, s.Top, s.Bottom})
        WriteInt32(out, v);
    WriteBool(out, HighlightConserved);
    WriteInt32(out, ConservedThreshold);
    // A failed stream stays failed, so one test at the end covers all the writes above, and
    // Modified is cleared only after it.
    if (!out)
        throw Exception("Unable to write the alignment session.");
    Modified = false;
}

namespace {

// The smallest sequence record: four empty texts, the mark, an empty
// comment and the reserved integer.
constexpr std::int64_t MinRecordBytes = 4 * 4 + 4 + 4 + 4;
// A font size beyond it is no font a grid was saved with.
constexpr std::int32_t MaxFontSize = 1000;

// Throws the exception type that ReadSession and AppendFromSession catch, so a fault found here is
// reported like a truncated stream.
[[noreturn]] void DamagedBlock(const std::string& what) {
    throw EDamagedStream("The alignment session is damaged: " + what + ".");
}

// What the data readers refuse in a sequence: a name with a control
// character, a byte that is a residue of no data type (nor a gap or a
// missing site). The grid takes protein letters into nucleotide data when
// the user lets it, so either alphabet is a residue here.
void CheckSessionSequence(const TSequence& seq, std::int32_t index) {
    // The index counts from 0, the site in the message below from 1.
    const std::string which = "sequence " + std::to_string(index);
    if (HasControlCharacter(seq.SeqName))
        DamagedBlock("the name of " + which + " holds a control character");
    for (std::size_t i = 0; i < seq.NucSeq.size(); ++i) {
        const char c = seq.NucSeq[i];
        if (!IsResidueLetter(snNucleotide, c) && !IsResidueLetter(snProtein, c) && c != '-' &&
            c != '?')
            DamagedBlock(which + " (\"" + seq.SeqName + "\") holds " + ByteForMessage(c) +
                         " at site " + std::to_string(i + 1) + ", which is no residue");
    }
}

} // namespace

// Reads everything into locals first and touches the grid only at the end, so a damaged block
// throws and leaves the grid as it was. With append set, only the sequences are used and the rest
// of the block stays unread in the stream.
bool TAlignGrid::ReadSessionBlock(TBinaryReader& in, bool append) {
    const std::int32_t version = in.ReadInt32();
    if (version < 1)
        DamagedBlock("its version " + std::to_string(version) +
                     " is no version of the block (they count from 1)");
    TSequenceList list;
    list.Title = in.ReadCountedText();
    list.IsNuc = in.ReadBool();
    list.IsCoding = in.ReadBool();
    std::string codeTableName, codeTable;
    // Appending keeps the grid's own genetic code. The two texts are still read, to move the
    // stream past them.
    if (append) {
        in.ReadCountedText();
        in.ReadCountedText();
    } else {
        codeTableName = in.ReadCountedText();
        codeTable = in.ReadCountedText();
        // An empty table is allowed and later means that the current one is kept; any other must
        // pass CodeTableFault.
        if (const std::string fault = CodeTableFault(codeTable);
            !codeTable.empty() && !fault.empty())
            DamagedBlock("its code table is no code table: " + fault);
    }
    in.ReadInt32();
    in.ReadInt32();
    const std::int32_t n = in.ReadInt32();
    // Guards the loop against an absurd count. With 280 bytes left, at most 10 records of 28 bytes
    // fit, so 11 is refused before anything is allocated. A negative Remaining() skips this test.
    if (n < 0 || (in.Remaining() >= 0 && n > in.Remaining() / MinRecordBytes))
        in.Damaged();
    for (std::int32_t i = 0; i < n; ++i) {
        auto seq = std::make_unique<TSequence>();
        seq->SeqName = in.ReadCountedText();
        seq->SeqInfo = in.ReadCountedText();
        seq->Description = in.ReadCountedText();
        seq->NucSeq = in.ReadCountedText();
        seq->Mark = in.ReadInt32();
        seq->Comment = in.ReadCountedText();
        in.ReadInt32();
        CheckSessionSequence(*seq, i);
        list.Add(std::move(seq));
    }
    if (append) {
        AddSequences(list);
        Repaint();
        return true;
    }
    for (int k = 0; k < 4; ++k)
        in.ReadInt32();
    const std::string searchText = in.ReadCountedText();
    bool flags[6];
    for (bool& b : flags)
        b = in.ReadBool();
    // Starts from the current font, so an empty stored name keeps the present one while colour,
    // size and style are replaced.
    TGridFont font = Font;
    const std::string fontName = in.ReadCountedText();
    if (!fontName.empty())
        font.Name = fontName;
    font.Color = FromLibraryColor(in.ReadInt32());
    font.Size = in.ReadInt32();
    if (font.Size < 1 || font.Size > MaxFontSize)
        in.Damaged();
    font.Style = in.ReadInt32();
    const std::int32_t leftCol = in.ReadInt32();
    const std::int32_t topRow = in.ReadInt32();
    TGridRect sel;
    sel.Left = in.ReadInt32();
    sel.Right = in.ReadInt32();
    sel.Top = in.ReadInt32();
    sel.Bottom = in.ReadInt32();
    // Blocks up to version 109 end before these two fields, and for them the grid's present
    // settings stay in force.
    bool highlight = HighlightConserved;
    std::int32_t threshold = ConservedThreshold;
    if (version > 109) {
        highlight = in.ReadBool();
        threshold = in.ReadInt32();
    }
    // Everything was read: the grid changes now.
    if (!codeTableName.empty())
        CodeTableName = codeTableName;
    if (!codeTable.empty())
        CodeTable = codeTable;
    Font = font;
    // A session without sequences still carries a title and data type, which are set by hand after
    // Clear().
    if (list.Count() > 0) {
        SetSequences(list);
    } else {
        Clear();
        FSequences.Title = list.Title;
        FSequences.IsNuc = list.IsNuc;
        FSequences.IsCoding = list.IsCoding;
    }
    FSearchText = searchText;
    HighlightSearchBox = flags[0];
    EditEnabled = flags[1];
    AlignEnabled = flags[2];
    ForceAlignment = flags[3];
    ShowColor = flags[4];
    ShowBGColor = flags[5];
    SetLeftCol(leftCol);
    SetTopRow(topRow);
    SetSelection(sel);
    HighlightConserved = highlight;
    ConservedThreshold = threshold;
    Repaint();
    return true;
}

// Replaces the grid's content from the session. A damaged stream is shown to the user and then
// thrown on, so the caller learns of it too; other exceptions pass without this message.
bool TAlignGrid::ReadSession(std::istream& in) {
    TBinaryReader reader(in, "the alignment session");
    try {
        return ReadSessionBlock(reader, false);
    } catch (const EDamagedStream&) {
        FHost.UI().ShowMessage("ZELK Encountered an error while attempting to read the supplied "
                               "ZAS file.\n\rTechnical Info: IOResult = 100");
        throw;
    }
}

// As ReadSession, but adds the stored sequences to the present ones and leaves font, view and
// options alone.
bool TAlignGrid::AppendFromSession(std::istream& in) {
    TBinaryReader reader(in, "the alignment session");
    try {
        return ReadSessionBlock(reader, true);
    } catch (const EDamagedStream&) {
        FHost.UI().ShowMessage("ZELK Encountered an error while attempting to read the supplied "
                               "ZAS file.\n\rTechnical Info: IOResult = 100");
        throw;
    }
}

} // namespace zelk
