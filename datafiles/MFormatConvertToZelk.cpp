/*
 * Turns the lines of a sequence file in one of several formats into lines of the text data format,
 * which open with "#Zelk" and a title. The input lines and the format come from a file or straight
 * from the caller, and the conversion then picks one routine by format. Each routine writes
 * "#name" and residue lines to the output and also gathers the residues, without blanks, in a list
 * of "name=sequence" pairs with an index from name to position. Both results are cleared at the
 * start of each conversion that has input. A routine reports bad input by throwing; the conversion
 * shows the message and answers null.
 */
#include "datafiles/MFormatConvertToZelk.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/TInputFile.h"
#include "core/ZelkUI.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"

namespace zelk {

namespace {

// The position of an entry is the numeric value of its TImportFormatType, since FormatFromTable
// casts the index, so the entries must stay in the order of that enum. "NONE" at index 0 cannot
// match: a non-empty extension starts with a dot.
constexpr std::array<const char*, 11> Extensions = {"NONE",
                                                    ".aln",
                                                    ".nexus,.nex",
                                                    ".phylip   (PHYLIP)",
                                                    ".gcg      (GCG format)",
                                                    ".fasta,.fas,.fst,.fsta,.fsa,.fta,.fa",
                                                    ".pir",
                                                    ".nbrf",
                                                    ".msf",
                                                    ".ig",
                                                    ".xml"};

// Indexed by TImportFormatType like Extensions and so bound to the same order. SetInputFileName
// looks up the format here, DetectFormat in the other table.
constexpr std::array<const char*, 11> Descriptions = {"NONE",
                                                      ".aln      (CLUSTAL)",
                                                      ".nexus    (PAUP, MacClade)",
                                                      ".phylip   (PHYLIP)",
                                                      ".gcg      (GCG format)",
                                                      ".fasta    (FASTA format)",
                                                      ".pir      (PIR format)",
                                                      ".nbrf     (NBRF format)",
                                                      ".msf      (MSF format)",
                                                      ".ig       (IG format)",
                                                      ".xml      (Internet XML format)"};

// A PHYLIP failure, shown with its own message.
class EPhylipError : public Exception {
public:
    using Exception::Exception;
};

// Takes only the file name part of the path, so a dot in a folder name does not count. The result
// starts at the last dot and is in lower case: "A.B.FAS" gives ".fas". Without a dot it is empty.
std::string Extension(const std::string& fileName) {
    const std::string name = std::filesystem::path(fileName).filename().string();
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : LowerCase(name.substr(dot));
}

// An entry with a comma is a list in which one part must equal the extension; any other entry
// matches when it begins with the extension. So ".phy" finds ".phylip   (PHYLIP)", because the
// search from position 0 succeeds there. The first matching entry wins, and no match or no
// extension gives gm_NONE.
TImportFormatType FormatFromTable(const std::string& fileName,
                                  const std::array<const char*, 11>& table) {
    const std::string ext = Extension(fileName);
    if (ext.empty())
        return gm_NONE;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const std::string entry = table[i];
        if (entry.find(',') != std::string::npos) {
            for (const std::string& part : SplitAtChar(entry, ',', true))
                if (part == ext)
                    return static_cast<TImportFormatType>(i);
        } else if (entry.rfind(ext, 0) == 0) {
            return static_cast<TImportFormatType>(i);
        }
    }
    return gm_NONE;
}

// A line without a blank inside is returned whole, since substr takes npos as "to the end"; an
// empty line gives an empty word.
std::string FirstWord(std::string_view line) {
    const std::string_view t = TrimmedView(line);
    const std::size_t end = t.find_first_of(" \t");
    return std::string(t.substr(0, end));
}

// What follows the first word, trimmed.
std::string AfterFirstWord(std::string_view line) {
    const std::string_view t = TrimmedView(line);
    const std::size_t end = t.find_first_of(" \t");
    return end == std::string_view::npos ? std::string() : Trim(t.substr(end));
}

// Used for what goes into the pairs and for the PHYLIP sequences, so that their size counts
// residues and not the blanks that separate groups of them.
std::string WithoutBlanks(std::string_view text) {
    std::string out;
    for (const char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            out += c;
    return out;
}

// Any byte up to the space separates words, so tabs and control characters do too. The cast to
// unsigned char keeps bytes above 127 inside words; as a signed char they would be negative and
// count as separators.
std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ')
            ++i;
        const std::size_t start = i;
        while (i < text.size() && static_cast<unsigned char>(text[i]) > ' ')
            ++i;
        if (i > start)
            words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

// Only blanks, "-", ".", "?" and the nucleotide letters (either case).
bool IsPlainSequenceText(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || std::strchr("-.?ACGTUacgtu", c) != nullptr;
    });
}

// The whole text must be a number that fits 32 bits: "12a", "+5", "" and an overflowing number all
// answer false. On false, value may still have been changed ("12a" leaves 12 in it), so callers
// must use it only after true.
bool TryStrToInt(const std::string& text, std::int32_t& value) {
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, value);
    return r.ec == std::errc() && r.ptr == end;
}

// Compares ASCII ranges, so the answer does not depend on the locale.
bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The title's file name, kept readable by the text data format: it ends at
// ";" and may hold neither "!", "#" nor a line break.
std::string SafeTitle(const std::string& fileName) {
    std::string name = std::filesystem::path(fileName).filename().string();
    for (char& c : name)
        if (c == ';' || c == '!' || c == '#' || c == '\r' || c == '\n')
            c = '_';
    return Trim(name);
}

} // namespace

TFormatConvertToZelk::TFormatConvertToZelk(std::string fileName) : FFileName(std::move(fileName)) {}

// Builds a converter whose input is already in memory. The format is the caller's, because there
// is no extension to infer it from, and Convert can be called at once without LoadInput.
TFormatConvertToZelk TFormatConvertToZelk::CreateForLines(std::vector<std::string> lines,
                                                          TImportFormatType format) {
    TFormatConvertToZelk c;
    c.FInput = std::move(lines);
    c.FFormat = format;
    return c;
}

TImportFormatType TFormatConvertToZelk::DetectFormat(const std::string& fileName) {
    return FormatFromTable(fileName, Extensions);
}

// The format is worked out anew on each call, but lines already present are kept and the file is
// then not opened, so calling it twice does not add the lines twice.
void TFormatConvertToZelk::LoadInput() {
    FFormat = DetectFormat(FFileName);
    if (!FInput.empty())
        return;
    // Opened as every data file is (core/TInputFile); LF, CR LF and CR each
    // end a line.
    const std::unique_ptr<std::istream> in = OpenInputFile(FFileName, ifText);
    std::string line;
    // Tells whether characters have been read since the last line end. It makes the final line
    // count when the file ends without a line end: "a" LF "b" gives two lines, while "a" LF gives
    // one and no empty line after it.
    bool open = false;
    for (int c = in->get(); c != std::char_traits<char>::eof(); c = in->get()) {
        if (c == '\r' || c == '\n') {
            if (c == '\r' && in->peek() == '\n')
                in->get();
            // The line is moved out, which leaves it in an unspecified state; the clear is what
            // makes it a valid empty start for the next line.
            FInput.push_back(std::move(line));
            line.clear();
            open = false;
            continue;
        }
        line += static_cast<char>(c);
        open = true;
    }
    if (open)
        FInput.push_back(std::move(line));
    // get() answers eof for a read error as well as for the end of the data, so the loop ends the
    // same way for both. Without this check a partly read file would pass for a complete one.
    if (in->bad())
        throw Exception("Unable to read the file " + FFileName);
}

// Anything that is not a regular file is ignored without a message, and the error_code overload
// keeps that test from throwing. An unknown extension sets only the format to gm_NONE, with name
// and lines kept. After a good load the format is the one found in Descriptions, not the one
// LoadInput worked out for the temporary object.
void TFormatConvertToZelk::SetInputFileName(const std::string& fileName) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(fileName, ec))
        return;
    const TImportFormatType format = FormatFromTable(fileName, Descriptions);
    if (format == gm_NONE) {
        FFormat = format;
        return;
    }
    // Read whole before anything is taken: a file that cannot be read leaves
    // the earlier name, lines and format.
    TFormatConvertToZelk loaded(fileName);
    loaded.LoadInput();
    FFileName = fileName;
    FInput = std::move(loaded.FInput);
    FFormat = format;
}

// "#" opens a name line in the output, so it may not also stand inside a name. Pairs are stored
// under the cleaned name, so PairValue has to be asked with that form.
std::string TFormatConvertToZelk::CleanName(const std::string& name) {
    std::string out = name;
    std::replace(out.begin(), out.end(), '#', '*');
    // What the text reader cannot hold in a name becomes "_" (read as a blank).
    return TextDataName(out);
}

// The value is cut by the length of the name and not by searching for "=", so a name that holds
// "=" works as well. For "seq1=ACGT" and the name "seq1" the cut is at 5 and gives "ACGT". An
// unknown name and an empty sequence both give an empty string.
std::string TFormatConvertToZelk::PairValue(const std::string& name) const {
    const auto it = FPairIndex.find(name);
    if (it == FPairIndex.end())
        return {};
    return FPairs[it->second].substr(name.size() + 1);
}

// A known name has the sequence added to its end, which is how formats that spread a sequence over
// several lines build it up. The index stores positions in FPairs, not pointers, so it stays valid
// when the vector grows, and the pairs keep the order in which the names first came.
void TFormatConvertToZelk::AddPair(const std::string& name, const std::string& sequence) {
    const auto it = FPairIndex.find(name);
    if (it != FPairIndex.end()) {
        FPairs[it->second] += sequence;
        return;
    }
    FPairIndex.emplace(name, FPairs.size());
    FPairs.push_back(name + "=" + sequence);
}

// For routines that hand over a sequence in one piece, where a second use of the name means a
// duplicate. The test comes before any change, as AddPair would silently join the two sequences.
void TFormatConvertToZelk::AddNewPair(const std::string& name, const std::string& sequence) {
    if (FPairIndex.count(name) != 0)
        throw Exception("The name \"" + name + "\" is given to two sequences.");
    AddPair(name, sequence);
}

const std::vector<std::string>*
TFormatConvertToZelk::ConvertLines(const std::vector<std::string>& lines,
                                   TImportFormatType format) {
    // The lines are copied and replace earlier input, and stay in the object after the conversion.
    FInput = lines;
    FFormat = format;
    return Convert();
}

// The pointer returned refers to the FOutput member, so it is good only as long as the object
// lives, and its content changes with the next conversion. Null means no input or a failure;
// without input the results of an earlier call stay untouched.
const std::vector<std::string>* TFormatConvertToZelk::Convert() {
    if (FInput.empty())
        return nullptr;
    FOutput.clear();
    FPairs.clear();
    FPairIndex.clear();
    FLineCounter = 0;
    try {
        Add("#Zelk");
        Add("!Title " + SafeTitle(FFileName) + ";");
        Add("");
        switch (FFormat) {
        case gm_FASTA:
            ConvertFasta(FInput);
            break;
        case gm_PIR:
        case gm_NBRF:
            ConvertPir();
            break;
        case gm_IG:
            ConvertIg();
            break;
        case gm_XML:
            ConvertXml();
            break;
        case gm_GCG:
            ConvertGcg();
            break;
        case gm_MSF:
            ConvertMsf();
            break;
        case gm_NEXUS:
            ConvertNexus();
            break;
        case gm_PHYLIP:
            ConvertPhylip();
            break;
        case gm_ALN:
            ConvertAln();
            break;
        case gm_NONE:
            throw Exception("Unknown data file format. Please use one of the prespecified "
                            "filename extensions so that ZELK can infer the file format.");
        }
        return &FOutput;
    } catch (const EPhylipError& e) {
        // EPhylipError has to be caught ahead of std::exception, or the general handler would take
        // it and this wording would never be shown.
        ZelkUI().ShowMessage("There was a problem converting your file to the ZELK format.\n\r"
                             "Error: " +
                             e.Message());
    } catch (const std::exception& e) {
        ZelkUI().ShowMessage(std::string("Oh no! conversion failed: ") + e.what());
    }
    // After a failure the pairs gathered so far are dropped, so PairValue finds none of a
    // half-converted file. FOutput may hold the lines written up to the fault, but the null result
    // does not hand them out.
    FPairs.clear();
    FPairIndex.clear();
    return nullptr;
}

// ---- FASTA, PIR, NBRF, IG, XML, GCG --------------------------------------------------

void TFormatConvertToZelk::ConvertFasta(const std::vector<std::string>& lines) {
    // Residue lines go to the output as they are read, apart from outer blanks, while sequence
    // collects them with all blanks removed for the pair.
    std::string name;
    std::string sequence;
    bool open = false;
    // Stores the record that has just ended. Before the first ">" open is false, so the first call
    // stores nothing. A duplicate name is noticed here, once its record is complete, and not when
    // its header is read.
    auto finish = [&] {
        if (open && !name.empty() && !sequence.empty())
            AddNewPair(name, sequence);
        name.clear();
        sequence.clear();
    };
    for (const std::string& raw : lines) {
        const std::string line = Trim(raw);
        if (line.empty())
            continue;
        if (line[0] == '>') {
            finish();
            // The whole header after ">" becomes the name, not just its first word: ">seq1 human"
            // is passed on as "seq1 human".
            name = CleanName(Trim(line.substr(1)));
            open = true;
            Add("#" + name);
        } else {
            Add(line);
            if (open)
                sequence += WithoutBlanks(line);
        }
    }
    // No ">" follows the last record, so it has to be stored here.
    finish();
}

// Rewrites the input as FASTA lines and leaves the rest to ConvertFasta. A header such as
// ">P1;CRAB" becomes ">CRAB", the line after it is dropped, and "ACDE*" loses its end mark and
// becomes "ACDE".
void TFormatConvertToZelk::ConvertPir() {
    std::vector<std::string> lines;
    bool description = false;
    for (const std::string& raw : FInput) {
        std::string line = raw;
        // The line after a header is the sequence's description, not sequence.
        if (description) {
            // The description is skipped before the search for ";" below, so a semicolon in it
            // cannot be taken for another header.
            description = false;
            continue;
        }
        if (const std::size_t semi = line.find(';'); semi != std::string::npos) {
            line = Concat({">", std::string_view(line).substr(semi + 1)});
            description = true;
        }
        if (const std::size_t star = line.find('*'); star != std::string::npos)
            line.erase(star, 1);
        lines.push_back(line);
    }
    ConvertFasta(lines);
}

// Works in two passes. The first drops the ";" comment lines and notes as a name the first
// non-blank line after each group of them; the second starts a new sequence wherever a line equals
// one of those names. Several comment lines in a row lead to one name, because nameNext is merely
// set again.
void TFormatConvertToZelk::ConvertIg() {
    std::vector<std::string> lines;
    std::vector<std::string> names;
    bool nameNext = false;
    for (const std::string& raw : FInput) {
        const std::string line = Trim(raw);
        if (!line.empty() && line[0] == ';') {
            nameNext = true;
            continue;
        }
        if (nameNext && !line.empty()) {
            names.push_back(line);
            nameNext = false;
        }
        lines.push_back(raw);
    }
    std::string name;
    for (const std::string& raw : lines) {
        std::string line = Trim(raw);
        if (line.empty())
            continue;
        // The name test must come before the digit at the end is removed below; otherwise a name
        // such as "SEQ1" would be cut to "SEQ" and no longer be found.
        if (std::find(names.begin(), names.end(), line) != names.end()) {
            name = CleanName(line);
            if (FPairIndex.count(name) != 0)
                throw Exception("The name \"" + name + "\" is given to two sequences.");
            Add("#" + name);
            // The empty entry registers the name at once, so a repeat is caught even if no
            // residues follow, and the later lines can simply be appended.
            AddPair(name, "");
            continue;
        }
        // A sequence ends with "1" (linear) or "2" (circular).
        if (line.back() == '1' || line.back() == '2')
            line.pop_back();
        Add(line);
        if (!name.empty())
            AddPair(name, WithoutBlanks(line));
    }
}

// Reads line by line and remembers the last tag seen, so a sequence may go on over lines that have
// no tag of their own. Each name opens an empty pair, and the sequence data after it is added to
// that pair.
void TFormatConvertToZelk::ConvertXml() {
    std::string tag;
    std::string name;
    for (const std::string& raw : FInput) {
        const std::string line = Trim(raw);
        const std::size_t gt = line.find('>');
        if (gt != std::string::npos) {
            std::string head = line.substr(0, gt);
            if (const std::size_t lt = head.find('<'); lt != std::string::npos)
                head.erase(0, lt + 1);
            tag = Trim(head);
        }
        // The text from the first ">" to the next "<", or to the end of the line. In
        // "<name>Seq1</name>" gt is 5 and lt is 10, so 4 characters from position 6 are taken:
        // "Seq1". It relies on gt being valid, which both callers test first.
        auto between = [&] {
            const std::size_t lt = line.find('<', gt + 1);
            return Trim(
                line.substr(gt + 1, lt == std::string::npos ? std::string::npos : lt - gt - 1));
        };
        if (gt != std::string::npos && tag == "name") {
            name = CleanName(between());
            if (FPairIndex.count(name) != 0)
                throw Exception("The name \"" + name + "\" is given to two sequences.");
            AddPair(name, "");
            Add("#" + name);
        } else if (gt != std::string::npos && tag == "seq-data") {
            const std::string seq = between();
            Add(seq);
            if (!name.empty())
                AddPair(name, WithoutBlanks(seq));
        } else if (IsPlainSequenceText(line)) {
            // Reached by lines that are sequence text and nothing else. They go to the pair only
            // while the last tag was "seq-data"; a closing tag on its own line turns tag into
            // "/seq-data" and so ends the sequence.
            Add(line);
            if (tag == "seq-data" && !name.empty())
                AddPair(name, WithoutBlanks(line));
        }
    }
}

namespace {

// A GCG header line: it holds "Check:" (any letter case).
bool IsGcgCheckLine(std::string_view line) {
    return UpperCase(line).find("CHECK:") != std::string::npos;
}

// A line of a GCG sequence: its position number first, then blanks and
// residues (letters and the gap, missing and stop symbols); the residues,
// gaps as "-", go to residues. False for any other line.
bool GcgResidues(std::string_view line, std::string& residues) {
    // "51 ACG..T" adds "ACG--T": the digits and blanks are passed over and each dot becomes a gap.
    // The residues are gathered in found first, so a line refused halfway leaves the caller's
    // string as it was.
    const std::string_view text = TrimmedView(line);
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return false;
    std::string found;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || (c >= '0' && c <= '9'))
            continue;
        if (IsLetter(c) || c == '-' || c == '?' || c == '*')
            found += c;
        else if (c == '.' || c == '~')
            found += '-'; // GCG's gaps
        else
            return false;
    }
    residues += found;
    return true;
}

// The "Length:" value of a header line, or -1.
std::int32_t GcgLength(std::string_view line) {
    // The number has to be the word after "Length:", as in "Length: 120 Check: 55 ..", which gives
    // 120. The result -1 makes ConvertGcg skip its comparison of lengths.
    const std::vector<std::string> w = Words(line);
    for (std::size_t i = 0; i + 1 < w.size(); ++i) {
        std::int32_t n = 0;
        if (SameText(w[i], "Length:") && TryStrToInt(w[i + 1], n))
            return n;
    }
    return -1;
}

} // namespace

void TFormatConvertToZelk::ConvertGcg() {
    // Each sequence: a header line holding "Check:" (and ".."), named by its
    // first word, or, when that is already a "Key:" word, by the line
    // before it; then its sequence lines of position numbers and residues,
    // up to the first line that is none.
    const std::vector<std::string>& lines = FInput;
    std::size_t sequences = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!IsGcgCheckLine(lines[i]))
            continue;
        std::string name = FirstWord(lines[i]);
        if (name.empty() || name.back() == ':') {
            name.clear();
            for (std::size_t k = i; k-- > 0 && name.empty();)
                name = Trim(lines[k]);
        }
        name = CleanName(Trim(name));
        if (name.empty())
            throw Exception("The GCG header on line " + std::to_string(i + 1) +
                            " names no sequence.");
        std::string residues;
        std::size_t k = i + 1;
        // Blank lines are skipped between header and sequence and also between sequence lines.
        // GcgResidues adds to residues as part of the loop condition, and its first false marks
        // the end of this sequence.
        while (k < lines.size() && Trim(lines[k]).empty())
            ++k;
        while (k < lines.size() && (Trim(lines[k]).empty() || GcgResidues(lines[k], residues)))
            ++k;
        if (residues.empty())
            throw Exception("The GCG sequence " + name + " holds no residues.");
        // Gaps are counted too, as residues holds them as "-". A declared length that differs
        // stops the conversion before anything of this sequence is written.
        const std::int32_t length = GcgLength(lines[i]);
        if (length >= 0 && static_cast<std::size_t>(length) != residues.size())
            throw Exception("The GCG sequence " + name + " has " + std::to_string(residues.size()) +
                            " residues, but its header says " +
                            "Length: " + std::to_string(length) + ".");
        Add("#" + name);
        Add(residues);
        Add("");
        AddNewPair(name, residues);
        ++sequences;
        // The outer loop adds 1, so the search goes on at line k, the first one that is not
        // sequence and perhaps the next header. As k is at least i + 1, the loop always moves
        // forward.
        i = k - 1;
    }
    if (sequences == 0)
        throw Exception("The file holds no GCG sequence: no header line with \"Check:\" was "
                        "found.");
}

// ---- MSF, NEXUS ----------------------------------------------------------------------

void TFormatConvertToZelk::ConvertMsf() {
    // The line "//" divides the file. Before it, the "Name:" lines give the names and their order;
    // after it, all lines are kept in work and searched once for each name, so the blocks of an
    // interleaved file are joined in file order.
    std::vector<std::string> work;
    std::vector<std::string> names;
    bool body = false;
    for (const std::string& line : FInput) {
        if (Trim(line) == "//") {
            body = true;
            continue;
        }
        if (body) {
            work.push_back(line);
        } else if (FirstWord(line) == "Name:") {
            const std::vector<std::string> w = Words(line);
            if (w.size() < 2)
                throw Exception("A \"Name:\" line names no sequence.");
            if (std::find(names.begin(), names.end(), w[1]) != names.end())
                throw Exception("The name \"" + w[1] + "\" is given to two sequences.");
            names.push_back(w[1]);
        }
    }
    for (const std::string& name : names) {
        const std::string clean = CleanName(name);
        Add("#" + clean);
        AddPair(clean, "");
        for (const std::string& line : work) {
            // Compared with the name as the file spells it, since CleanName may have changed
            // characters; the cleaned form is used only for output and pairs.
            if (FirstWord(line) != name)
                continue;
            std::string rest = AfterFirstWord(line);
            // MSF writes gaps as "." or "~"; in the text data format "." is
            // the identical symbol.
            std::replace(rest.begin(), rest.end(), '.', '-');
            std::replace(rest.begin(), rest.end(), '~', '-');
            Add(rest);
            AddPair(clean, WithoutBlanks(rest));
        }
        Add("");
    }
}

void TFormatConvertToZelk::ConvertNexus() {
    // The lines are joined with blanks because a NEXUS statement ends at ";" and may run over many
    // lines. The blank keeps the last word of one line apart from the first of the next.
    std::string text;
    for (const std::string& line : FInput) {
        text += line;
        text += ' ';
    }
    const std::string lower = LowerCase(text);
    // "interleave=no" (or "=false") says the opposite.
    auto flag = [&lower](const std::string& word) {
        for (std::size_t at = lower.find(word); at != std::string::npos;
             at = lower.find(word, at + 1)) {
            // Looks at the few characters after the keyword with blanks removed, so "interleave =
            // no" yields "=no" and does not count. One use of the word without such a denial is
            // enough for true.
            std::string after = lower.substr(at + word.size(), 7);
            after.erase(std::remove(after.begin(), after.end(), ' '), after.end());
            if (after.rfind("=no", 0) != 0 && after.rfind("=false", 0) != 0)
                return true;
        }
        return false;
    };
    const bool noLabels = flag("nolabels");
    const bool interleaved = flag("interleave");
    auto usable = [](std::vector<std::string> words) {
        words.erase(std::remove_if(words.begin(), words.end(),
                                   [](const std::string& w) {
                                       // Drops one-word comments such as "[10]", which would
                                       // otherwise be counted as a name or a sequence and shift
                                       // the pairing below.
                                       return w.empty() || (w.find('[') != std::string::npos &&
                                                            w.find(']') != std::string::npos);
                                   }),
                    words.end());
        return words;
    };
    std::vector<std::string> names;
    std::vector<std::string> sequences;
    // Finds a name or adds it. This is the one place where names and sequences grow, and they grow
    // together, so an index for one is valid for the other.
    auto indexOf = [&](const std::string& name) -> std::size_t {
        const auto it = std::find(names.begin(), names.end(), name);
        if (it != names.end())
            return static_cast<std::size_t>(it - names.begin());
        names.push_back(name);
        sequences.emplace_back();
        return names.size() - 1;
    };
    for (const std::string& statement : SplitAtChar(text, ';', false)) {
        const std::string low = LowerCase(statement);
        if (low.find("taxlabels") != std::string::npos) {
            const std::vector<std::string> w = usable(Words(statement));
            for (std::size_t i = 1; i < w.size(); ++i) {
                const std::string name = CleanName(w[i]);
                if (std::find(names.begin(), names.end(), name) != names.end())
                    throw Exception("The name \"" + name + "\" is given to two taxa.");
                indexOf(name);
            }
        } else if (low.find("matrix") != std::string::npos) {
            const std::vector<std::string> w = usable(Words(statement));
            // Marks the taxa that have had a sequence in this matrix statement. It is sized for
            // the names known so far and grown below when the matrix brings new ones.
            std::vector<bool> seen(names.size(), false);
            if (noLabels) {
                for (std::size_t j = 1; j < w.size(); ++j) {
                    // Without labels, sequences belong to taxa by position: word 0 is the keyword,
                    // so w[1] goes to names[0]. The taxa must therefore have been listed in an
                    // earlier statement.
                    const std::size_t k = j - 1;
                    if (k >= names.size())
                        throw Exception("The matrix holds more sequences than there are taxa.");
                    sequences[k] += w[j];
                }
                continue;
            }
            // After the keyword the words must come in pairs of name and sequence: "matrix A ACGT
            // B ACGA" has 5 words, which leaves 4. An odd number means the pairs cannot be told
            // apart.
            if ((w.size() - 1) % 2 != 0)
                throw Exception("The matrix does not hold a sequence for each name.");
            for (std::size_t j = 1; j + 1 < w.size(); j += 2) {
                const std::string name = CleanName(w[j]);
                const std::size_t k = indexOf(name);
                if (!interleaved) {
                    if (k < seen.size() ? seen[k] : false)
                        throw Exception("The name \"" + name + "\" is given to two sequences.");
                    if (k >= seen.size())
                        seen.resize(k + 1, false);
                    seen[k] = true;
                    // seen catches a repeat within one matrix; this test catches a name that
                    // already has residues from an earlier matrix statement. Interleaved data
                    // skips both, as its names come back in every block.
                    if (!sequences[k].empty())
                        throw Exception("The name \"" + name + "\" is given to two sequences.");
                }
                sequences[k] += w[j + 1];
            }
        }
    }
    for (std::size_t k = 0; k < names.size(); ++k) {
        Add("#" + names[k]);
        Add(sequences[k]);
        Add("");
        // A taxon that was listed but got no residues is stored with a single blank, so its value
        // is not empty.
        AddPair(names[k], sequences[k].empty() ? std::string(" ") : sequences[k]);
    }
}

// ---- PHYLIP ---------------------------------------------------------------------------

void TFormatConvertToZelk::ConvertPhylip() {
    try {
        std::size_t at = 0;
        while (at < FInput.size() && Trim(FInput[at]).empty())
            ++at;
        const std::vector<std::string> head =
            at < FInput.size() ? Words(FInput[at]) : std::vector<std::string>{};
        // Both counts must be whole words on the first non-blank line, and nothing may follow
        // them.
        std::int32_t n = 0, sites = 0;
        if (head.empty() || !TryStrToInt(head[0], n))
            throw EPhylipError("Expected number of sequences, no number found.");
        if (head.size() < 2 || !TryStrToInt(head[1], sites))
            throw EPhylipError("Expected number of sites, no number found.");
        if (head.size() > 2)
            throw EPhylipError("The first line should ONLY contain the number of sequences, and "
                               "the number of sites.  eg. 2 150 would mean 2 sequences, 150 "
                               "sites.");
        if (n <= 0 || sites <= 0)
            throw EPhylipError("The file declares " + std::to_string(n) + " sequences of " +
                               std::to_string(sites) + " sites; both must be at least 1.");
        ++at;
        // Each taxon needs a line and each site a character of the file:
        // counts the file cannot hold are refused before anything is sized.
        std::size_t lines = 0, chars = 0;
        for (std::size_t i = at; i < FInput.size(); ++i) {
            lines += Trim(FInput[i]).empty() ? 0 : 1;
            chars += FInput[i].size();
        }
        // The product is formed as double because it can exceed 32 bits: 100000 sequences of
        // 100000 sites are 10000000000 characters. chars also counts names and blanks, so it is an
        // upper bound and does not refuse a file that really holds the data.
        if (static_cast<std::size_t>(n) > lines ||
            static_cast<double>(n) * static_cast<double>(sites) > static_cast<double>(chars))
            throw EPhylipError("The file declares " + std::to_string(n) + " sequences of " +
                               std::to_string(sites) + " sites, more than it holds.");
        const auto un = static_cast<std::size_t>(n);
        const auto usites = static_cast<std::size_t>(sites);
        std::vector<std::string> names;
        std::vector<std::string> seqs(un);
        // How names are set off from residues, settled by the first taxon line. With 50 sites, a
        // line of up to 10 characters is a name alone, one of 60 is a 10-character name field
        // followed by the residues, and any other length means the name ends at the first blank.
        enum { mUnknown, mOwnLine, mFixed, mBlank } mode = mUnknown;
        bool warned = false;
        int interleaved = -1; // not asked yet
        std::size_t k = 0;
        // Hands out the next non-blank line and steps past it, or null at the end. The pointers
        // lead into FInput, which must not change while they are in use.
        auto nextLine = [&]() -> const std::string* {
            while (at < FInput.size() && Trim(FInput[at]).empty())
                ++at;
            return at < FInput.size() ? &FInput[at++] : nullptr;
        };
        for (;;) {
            if (k >= un && seqs[un - 1].size() >= usites)
                break;
            const std::string* line = nextLine();
            if (!line)
                break;
            std::string name, seq;
            const std::string trimmed = Trim(*line);
            if (k >= un) {
                // Later blocks of an interleaved file hold no names.
                seqs[k % un] += WithoutBlanks(trimmed);
                ++k;
                continue;
            }
            if (mode == mUnknown) {
                if (trimmed.size() <= 10)
                    mode = mOwnLine;
                else if (trimmed.size() == usites + 10)
                    mode = mFixed;
                else
                    mode = mBlank;
            }
            if (mode == mOwnLine) {
                name = trimmed;
                // The first line of residues follows the name; at the end of the file the sequence
                // stays empty and is refused by the length check.
                const std::string* s = nextLine();
                seq = s ? WithoutBlanks(*s) : std::string();
            } else if (mode == mFixed && trimmed.size() == usites + 10) {
                name = Trim(trimmed.substr(0, 10));
                seq = WithoutBlanks(trimmed.substr(10));
            } else {
                if (!warned) {
                    ZelkUI().MessageDlg("", "Please check your results carefully", mtWarning, mbOK,
                                        0);
                    warned = true;
                }
                // Once a line does not fit the fixed layout, this one and all later taxa are split
                // at the first blank. The warning above is shown once for the whole file.
                mode = mBlank;
                name = FirstWord(trimmed);
                seq = WithoutBlanks(AfterFirstWord(trimmed));
            }
            if (seq.size() < usites) {
                if (interleaved < 0)
                    interleaved = ZelkUI().MessageDlg("", "Is this file interleaved?",
                                                      mtConfirmation, mbYesNo, 0) == mrYes
                                      ? 1
                                      : 0;
                // The user is asked at most once, at the first short sequence. "No" means the
                // following lines still belong to this taxon, so they are read until it is full.
                // "Yes" leaves it short, to be filled by the later blocks through k % un.
                if (interleaved == 0)
                    while (seq.size() < usites) {
                        const std::string* more = nextLine();
                        if (!more)
                            break;
                        seq += WithoutBlanks(*more);
                    }
            }
            name = CleanName(name);
            if (std::find(names.begin(), names.end(), name) != names.end())
                throw EPhylipError("The name \"" + name + "\" is given to two sequences.");
            // One name is added for each k below un, so names and seqs share their indexes.
            names.push_back(name);
            seqs[k] = seq;
            ++k;
        }
        if (names.size() < un)
            throw EPhylipError("The file declares " + std::to_string(n) + " sequences but holds " +
                               std::to_string(names.size()) + ".");
        for (std::size_t i = 0; i < un; ++i)
            if (seqs[i].size() != usites)
                throw EPhylipError("A sequence with an incorrect number of sites was "
                                   "encountered." +
                                   std::to_string(sites) +
                                   " sites were expected. Please validate your Phylip file.");
        // Output starts only after the counts and lengths of all sequences have been checked, so a
        // refused file adds no sequence lines.
        for (std::size_t i = 0; i < un; ++i) {
            Add("#" + names[i]);
            Add(seqs[i]);
            Add("");
            AddPair(names[i], seqs[i]);
        }
    } catch (const EPhylipError&) {
        throw;
    } catch (const std::exception& e) {
        // Other exceptions are turned into EPhylipError, so that Convert shows every failure of
        // this format with the same wording.
        throw EPhylipError(e.what());
    }
}

// ---- Clustal ---------------------------------------------------------------------------

void TFormatConvertToZelk::ConvertAln() {
    std::size_t at = 1;
    while (at < FInput.size() && Trim(FInput[at]).empty())
        ++at;
    std::vector<std::string> names;
    for (; at < FInput.size() && !Trim(FInput[at]).empty(); ++at) {
        const std::string& line = FInput[at];
        // The consensus line begins with blanks; names begin the line.
        if (line[0] == ' ' || line[0] == '\t')
            continue;
        const std::string word = FirstWord(line);
        if (IsPlainSequenceText(UpperCase(word)))
            continue;
        if (std::find(names.begin(), names.end(), word) != names.end())
            throw Exception("The name \"" + word + "\" is given to two sequences.");
        names.push_back(word);
    }
    for (const std::string& name : names) {
        const std::string clean = CleanName(name);
        Add("#" + clean);
        AddPair(clean, "");
        // All lines are searched again for each name, so the pieces from every block are appended
        // in order and the output holds one sequence after another instead of interleaved blocks.
        for (std::size_t i = 1; i < FInput.size(); ++i) {
            const std::string& line = FInput[i];
            if (line.empty() || line[0] == ' ' || line[0] == '\t' || FirstWord(line) != name)
                continue;
            std::string rest = AfterFirstWord(line);
            // Residues end in a letter or "-", so any other last character is taken as the end of
            // a count: "ACGT-A 60" ends in "0" and is cut to "ACGT-A", while "ACG--" is kept
            // whole.
            if (!rest.empty() && rest.back() != '-' && !IsLetter(rest.back()))
                rest = FirstWord(rest); // a trailing residue count
            Add(rest);
            AddPair(clean, WithoutBlanks(rest));
        }
        Add("");
    }
}

} // namespace zelk
