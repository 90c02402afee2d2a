// The FASTA and sequence readers' several-thread paths against their
// one-thread paths, the reference: on random alignments and on damaged
// copies of them (bytes changed, left out, added, lines swapped or doubled,
// the file cut short), on the fixture files and on the fuzz corpora, read in
// chunks of many sizes, a few bytes at a time or many. Each read must give
// the reference's data, or fail with its message at its line (and column).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/TInputFile.h"
#include "core/ZelkUtils_NV.h"
#include "datafiles/MFastaFile.h"
#include "datafiles/MLexSeq.h"
#include "datafiles/MParallelRead.h"
#include "tests/datafiles/ReaderFixture.h"

namespace zelk {

namespace {

namespace fs = std::filesystem;

// Chunk and window sizes that put chunk starts and window ends everywhere,
// on one thread and on several.
std::vector<TParallelReading> Readings() {
    std::vector<TParallelReading> readings;
    for (const std::int64_t chunk : {1, 3, 17, 64, 509})
        for (const std::size_t window : {std::size_t{5}, std::size_t{61}, std::size_t{1} << 20}) {
            TParallelReading r;
            r.Threads = chunk % 2 == 0 ? 1 : 3;
            r.MinBytes = 0;
            r.ChunkBytes = chunk;
            r.WindowBytes = window;
            readings.push_back(r);
        }
    return readings;
}

// A few of them, for the many fixture files.
std::vector<TParallelReading> SomeReadings() {
    std::vector<TParallelReading> readings;
    for (const auto& [chunk, window, threads] :
         {std::tuple{3, 5, 3}, std::tuple{64, 61, 1}, std::tuple{509, 1 << 20, 3}}) {
        TParallelReading r;
        r.Threads = threads;
        r.MinBytes = 0;
        r.ChunkBytes = chunk;
        r.WindowBytes = static_cast<std::size_t>(window);
        readings.push_back(r);
    }
    return readings;
}

std::string Describe(const TParallelReading& r) {
    return "chunks of " + std::to_string(r.ChunkBytes) + " bytes, windows of " +
           std::to_string(r.WindowBytes) + ", " + std::to_string(r.Threads) + " threads";
}

std::string FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files of a folder (and its subfolders) whose extension is one of exts.
std::vector<fs::path> FilesIn(const fs::path& folder, const std::vector<std::string>& exts) {
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file() &&
            (exts.empty() ||
             std::find(exts.begin(), exts.end(), e.path().extension().string()) != exts.end()))
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

// ---- Random alignments and their damaged copies ------------------------------------------

char Pick(std::mt19937& rng, std::string_view from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
}

int Between(std::mt19937& rng, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng);
}

std::string LineEnd(std::mt19937& rng, int style) {
    switch (style == 3 ? Between(rng, 0, 2) : style) {
    case 0:
        return "\n";
    case 1:
        return "\r\n";
    default:
        return "\r";
    }
}

// The same residues laid out as FASTA: wrapped, with blanks, line ends of
// one or mixed kinds, sometimes a record begun in the middle of a line.
std::string RandomFasta(std::mt19937& rng) {
    const int taxa = Between(rng, 1, 9);
    const int sites = Between(rng, 1, 260);
    const int style = Between(rng, 0, 3);
    const int wrap = Between(rng, 0, 1) ? Between(rng, 1, 70) : sites;
    std::string first;
    std::string text;
    for (int t = 0; t < taxa; ++t) {
        if (t > 0 && Between(rng, 0, 9) == 0)
            text.pop_back(); // the record starts right after the last residue
        text += ">Taxon_" + std::to_string(t) + (Between(rng, 0, 3) == 0 ? " x" : "") +
                LineEnd(rng, style);
        for (int s = 0; s < sites; ++s) {
            char c = Pick(rng, "ACGTACGTacgtN-?");
            if (t == 0)
                first += c;
            else if (Between(rng, 0, 5) == 0)
                c = '.';
            text += c;
            if ((s + 1) % wrap == 0 && s + 1 < sites)
                text += Between(rng, 0, 6) == 0 ? std::string(" ") : LineEnd(rng, style);
        }
        text += LineEnd(rng, style);
    }
    if (Between(rng, 0, 3) == 0)
        text.pop_back();
    return text;
}

// An interleaved (sometimes sequential) text-format file: blocks of random
// lengths, labels with groups, blank lines, at times a comment, a gene or
// domain command or a mark statement between blocks, declared counts that
// fit or do not.
std::string RandomText(std::mt19937& rng) {
    const int taxa = Between(rng, 1, 7);
    const int blocks = Between(rng, 1, 9);
    const int style = Between(rng, 0, 3);
    const bool uniform = Between(rng, 0, 1);
    const int width = Between(rng, 0, 40);
    std::vector<int> lengths;
    int sites = 0;
    for (int b = 0; b < blocks; ++b)
        sites += lengths.emplace_back(uniform && b + 1 < blocks ? width : Between(rng, 0, 40));
    const auto eol = [&] { return LineEnd(rng, style); };
    std::string text = "#ZELK" + eol() + "!Title Random;" + eol() + "!Format DataType=DNA";
    if (Between(rng, 0, 1))
        text += " NSeqs=" + std::to_string(taxa + (Between(rng, 0, 5) == 0 ? 1 : 0));
    if (Between(rng, 0, 1))
        text += " NSites=" + std::to_string(sites + (Between(rng, 0, 5) == 0 ? -1 : 0));
    text += " Identical=. Missing=? Indel=-;" + eol();
    if (Between(rng, 0, 2) == 0)
        text += "!Gene=g1 Property=Coding CodonStart=" + std::to_string(Between(rng, 1, 3)) + ";" +
                eol();
    std::vector<std::string> labels;
    for (int t = 0; t < taxa; ++t)
        labels.push_back("T" + std::to_string(t) + (Between(rng, 0, 3) == 0 ? "{grp}" : ""));
    for (int b = 0; b < blocks; ++b) {
        for (int t = 0; t < taxa; ++t) {
            text += "#" + labels[static_cast<std::size_t>(t)] +
                    std::string(static_cast<std::size_t>(Between(rng, 1, 3)), ' ');
            for (int s = 0; s < lengths[static_cast<std::size_t>(b)]; ++s) {
                text += t > 0 && Between(rng, 0, 6) == 0 ? '.' : Pick(rng, "ACGTACGTacgt-?N");
                if (Between(rng, 0, 40) == 0)
                    text += ' ';
            }
            text += eol();
        }
        if (Between(rng, 0, 1))
            text += eol();
        if (b + 1 < blocks) {
            const int what = Between(rng, 0, 9);
            if (what == 0)
                text += "[a comment]" + eol();
            else if (what == 1)
                text += "!Domain=d" + std::to_string(b) + " Property=Noncoding;" + eol();
            else if (what == 2 && lengths[static_cast<std::size_t>(b)] > 0)
                text += "!Label " +
                        std::string(static_cast<std::size_t>(lengths[static_cast<std::size_t>(b)]),
                                    '_') +
                        ";" + eol();
        }
    }
    return text;
}

// A copy with one kind of damage at a random place.
std::string Damaged(std::mt19937& rng, std::string text) {
    if (text.empty())
        return text;
    const auto at = std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(rng);
    static constexpr char Special[] = "#>!;[]\"{}= \t\r\n\0.-?AaEeJ5xX\x80\xff";
    constexpr std::string_view Bytes(Special, sizeof Special - 1);
    switch (Between(rng, 0, 6)) {
    case 0:
        text[at] = Pick(rng, Bytes);
        break;
    case 1:
        text.erase(at, static_cast<std::size_t>(Between(rng, 1, 4)));
        break;
    case 2:
        text.insert(at, 1, Pick(rng, Bytes));
        break;
    case 3:
        text.resize(at);
        break;
    case 4: { // a line doubled
        const std::size_t start = text.rfind('\n', at);
        const std::size_t end = text.find('\n', at);
        const std::size_t from = start == std::string::npos ? 0 : start + 1;
        const std::size_t to = end == std::string::npos ? text.size() : end + 1;
        text.insert(from, text.substr(from, to - from));
        break;
    }
    case 5: { // two lines swapped
        const std::size_t a = text.find('\n', at);
        if (a == std::string::npos)
            break;
        const std::size_t b = text.find('\n', a + 1);
        const std::size_t c = b == std::string::npos ? std::string::npos : text.find('\n', b + 1);
        if (c == std::string::npos)
            break;
        const std::string one = text.substr(a + 1, b - a), two = text.substr(b + 1, c - b);
        text.replace(a + 1, c - a, two + one);
        break;
    }
    default:
        text[at] = static_cast<char>(Between(rng, 0, 255));
        break;
    }
    return text;
}

// ---- FASTA -------------------------------------------------------------------------------

struct TFastaOutcome {
    bool Read = false;
    std::vector<std::string> Names;
    std::vector<std::string> Rows;
    std::int32_t Sites = 0;
    std::string Message;
    std::int32_t Line = 0;

    bool operator==(const TFastaOutcome&) const = default;
};

void PrintTo(const TFastaOutcome& o, std::ostream* os) {
    if (!o.Read) {
        *os << "failed: " << o.Message << " (error line " << o.Line << ")";
        return;
    }
    *os << o.Names.size() << " sequences of " << o.Sites << " sites";
    for (std::size_t i = 0; i < o.Names.size() && i < 12; ++i)
        *os << "\n  " << o.Names[i] << ": " << o.Rows[i].substr(0, 80);
}

// In chunks when reading is given, else through a plain stream: the one-thread path.
TFastaOutcome ReadFastaText(const std::string& bytes, const TFastaSymbols& symbols,
                            const TParallelReading* reading) {
    TFastaOutcome o;
    std::unique_ptr<std::istream> in;
    if (reading)
        in = OpenInputBytes(bytes);
    else
        in = std::make_unique<std::istringstream>(bytes);
    try {
        TFastaAlignment a = ReadFastaAlignment(*in, symbols, o.Line, HeadlessReaderCallbacks(),
                                               reading ? *reading : TParallelReading{});
        o.Read = true;
        o.Line = 0;
        o.Names = a.Names;
        o.Sites = a.NoOfSites;
        for (std::size_t i = 0; i < a.Sequences.size(); ++i)
            o.Rows.emplace_back(a.Sequence(i));
    } catch (const Exception& e) {
        o.Message = e.Message();
    }
    return o;
}

// Every reading agrees with the one-thread read (read(nullptr)); false, and
// a failure naming the first disagreement, otherwise.
template <class F>
bool EveryReadingAgrees(const F& read, const std::string& what,
                        const std::vector<TParallelReading>& readings) {
    const auto reference = read(nullptr);
    for (const TParallelReading& r : readings) {
        const auto chunked = read(&r);
        if (!(chunked == reference)) {
            ADD_FAILURE() << what << ", " << Describe(r) << ":\n"
                          << ::testing::PrintToString(chunked) << "\nthe one-thread read:\n"
                          << ::testing::PrintToString(reference);
            return false;
        }
    }
    return true;
}

bool FastaAgrees(const std::string& bytes, const TFastaSymbols& symbols, const std::string& what,
                 const std::vector<TParallelReading>& readings = Readings()) {
    return EveryReadingAgrees(
        [&](const TParallelReading* r) { return ReadFastaText(bytes, symbols, r); }, what,
        readings);
}

TFastaSymbols Nucleotides() {
    return {};
}

TFastaSymbols Proteins() {
    TFastaSymbols s;
    s.DataType = snProtein;
    return s;
}

TEST(FastaInChunks, RandomAlignmentsReadAsInOnePass) {
    std::mt19937 rng(61);
    int read = 0;
    for (int i = 0; i < 150; ++i) {
        const std::string text = RandomFasta(rng);
        read += ReadFastaText(text, Nucleotides(), nullptr).Read;
        if (!FastaAgrees(text, Nucleotides(), "alignment " + std::to_string(i)))
            return;
    }
    EXPECT_GT(read, 100); // most are valid: the chunked reads' data are compared too
}

TEST(FastaInChunks, DamagedAlignmentsFailAsInOnePass) {
    std::mt19937 rng(6161);
    for (int i = 0; i < 300; ++i) {
        const std::string text = Damaged(rng, RandomFasta(rng));
        if (!FastaAgrees(text, i % 2 ? Proteins() : Nucleotides(),
                         "damaged alignment " + std::to_string(i)))
            return;
    }
}

TEST(FastaInChunks, FixturesAndFuzzCorpusReadAsInOnePass) {
    const fs::path root = fs::path(ZELK_TEST_DATA_DIR);
    std::vector<fs::path> files = FilesIn(root, {".fas", ".fa", ".fasta"});
    for (const fs::path& f : FilesIn(root.parent_path().parent_path() / "fuzz/corpus/fasta", {}))
        files.push_back(f);
    ASSERT_GT(files.size(), 20u);
    const std::vector<TParallelReading> readings = SomeReadings();
    for (const fs::path& f : files) {
        const std::string bytes = FileBytes(f);
        const bool protein = f.string().find("prot") != std::string::npos;
        if (!FastaAgrees(bytes, protein ? Proteins() : Nucleotides(), f.string(), readings))
            return;
    }
}

TEST(FastaInChunks, TheStreamOfAFileReadsAsInOnePass) {
    // OpenInputFile's stream is read in chunks too.
    std::mt19937 rng(7);
    const std::string text = RandomFasta(rng);
    const fs::path path = fs::temp_directory_path() / ("zelk-chunks-" + std::to_string(::getpid()));
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    TParallelReading r;
    r.Threads = 3;
    r.MinBytes = 0;
    r.ChunkBytes = 11;
    const auto in = OpenInputFile(path.string(), ifText);
    std::int32_t line = 0;
    const TFastaAlignment a =
        ReadFastaAlignment(*in, Nucleotides(), line, HeadlessReaderCallbacks(), r);
    const TFastaOutcome reference = ReadFastaText(text, Nucleotides(), nullptr);
    fs::remove(path);
    ASSERT_TRUE(reference.Read);
    EXPECT_EQ(a.Names, reference.Names);
    ASSERT_EQ(a.Sequences.size(), reference.Rows.size());
    for (std::size_t i = 0; i < a.Sequences.size(); ++i)
        EXPECT_EQ(a.Sequence(i), reference.Rows[i]);
}

// ---- The text format ---------------------------------------------------------------------

struct TTextOutcome {
    bool Read = false;
    std::int32_t Taxa = 0, Sites = 0;
    std::vector<std::string> Names, Groups, Species, Populations, Rows;
    std::vector<bool> Outgroup;
    std::vector<std::string> Domains; // name, sites, coding and codon start of each
    std::string Marks;                // the label of every site ('\0' unmarked)
    std::string Message;
    std::int32_t Line = 0, Column = 0;
    std::vector<std::string> Questions;

    bool operator==(const TTextOutcome&) const = default;
};

void PrintTo(const TTextOutcome& o, std::ostream* os) {
    for (const std::string& q : o.Questions)
        *os << "asked: " << q << "\n";
    if (!o.Read) {
        *os << "failed: " << o.Message << " (line " << o.Line << ", column " << o.Column << ")";
        return;
    }
    *os << o.Taxa << " taxa of " << o.Sites << " sites";
    for (std::size_t i = 0; i < o.Names.size() && i < 12; ++i)
        *os << "\n  " << o.Names[i] << " {" << o.Groups[i] << "}: " << o.Rows[i].substr(0, 80);
    for (const std::string& d : o.Domains)
        *os << "\n  domain " << d;
}

class TextInChunks : public ReaderTest {
protected:
    // In chunks when reading is given, else through a plain stream: the
    // one-thread path. Count questions are answered Yes, No, Yes, ...
    // scanned: the bytes the reader's several-thread scans read.
    TTextOutcome ReadText(const std::string& bytes, const TParallelReading* reading,
                          std::int64_t* scanned = nullptr) {
        TTextOutcome o;
        TScriptedReaderCallbacks callbacks;
        callbacks.Answers = {mrYes, mrNo, mrYes, mrNo};
        TLexSeq lex(callbacks);
        lex.SetParallelReading(reading ? *reading : TParallelReading{});
        try {
            lex.LoadKeywords(KeywordsPath);
            if (reading)
                lex.OpenStream("mem.zlk", OpenInputBytes(bytes));
            else
                lex.OpenStream("mem.zlk", std::make_unique<std::istringstream>(bytes));
            lex.ReadHeader();
            lex.ReadData();
            o.Read = true;
            o.Taxa = lex.NoOfOtus();
            o.Sites = lex.NoOfSites();
            for (std::int32_t i = 0; i < o.Taxa; ++i) {
                o.Names.push_back(lex.OtuName(i));
                o.Groups.push_back(lex.OtuGroup(i));
                o.Species.push_back(lex.OtuSpecies(i));
                o.Populations.push_back(lex.OtuPopulation(i));
                o.Outgroup.push_back(lex.IsOtuOutgroup(i));
                o.Rows.emplace_back(lex.GetSequence(i).get());
            }
            lex.BuildSiteDomainMarks();
            for (std::int32_t k = 0; k < lex.AllDomainInfo()->Count(); ++k) {
                const TDomainInfo* d = lex.AllDomainInfo()->Items(k);
                o.Domains.push_back(d->Name + " " + std::to_string(d->FromSite) + ".." +
                                    std::to_string(d->ToSite) + " " + d->GeneName + " " +
                                    std::to_string(d->IsCoding) + " " +
                                    std::to_string(d->CodonStart));
            }
            for (std::int32_t s = 0; s < o.Sites; ++s)
                o.Marks += lex.AllSiteDomainMark()->SiteLabel(s);
        } catch (const Exception& e) {
            o.Read = false;
            o.Message = e.Message();
            o.Line = lex.ErrorLine();
            o.Column = lex.ErrorColumn();
        }
        o.Questions = callbacks.Questions;
        if (scanned)
            *scanned = lex.ScannedBytes();
        return o;
    }

    bool Agrees(const std::string& bytes, const std::string& what,
                const std::vector<TParallelReading>& readings = Readings()) {
        return EveryReadingAgrees([&](const TParallelReading* r) { return ReadText(bytes, r); },
                                  what, readings);
    }
};

TEST_F(TextInChunks, RandomFilesReadAsInOnePass) {
    std::mt19937 rng(1961);
    int read = 0;
    for (int i = 0; i < 100; ++i) {
        const std::string text = RandomText(rng);
        read += ReadText(text, nullptr).Read;
        if (!Agrees(text, "file " + std::to_string(i)))
            return;
    }
    EXPECT_GT(read, 40);
}

TEST_F(TextInChunks, DamagedFilesFailAsInOnePass) {
    std::mt19937 rng(611961);
    for (int i = 0; i < 200; ++i)
        if (!Agrees(Damaged(rng, RandomText(rng)), "damaged file " + std::to_string(i)))
            return;
}

TEST_F(TextInChunks, FixturesAndFuzzCorpusReadAsInOnePass) {
    const fs::path root = fs::path(ZELK_TEST_DATA_DIR);
    std::vector<fs::path> files = FilesIn(root, {".zlk", ".meg"});
    for (const fs::path& f : FilesIn(root.parent_path().parent_path() / "fuzz/corpus/lexseq", {}))
        files.push_back(f);
    ASSERT_GT(files.size(), 5u);
    for (const fs::path& f : files)
        if (!Agrees(FileBytes(f), f.string()))
            return;
}

// With the readers' own sharing (no test settings), a file large enough for
// it: 100 taxa of 90,000 sites, interleaved in blocks of 100 (and the same
// as FASTA), read from a file.
TEST_F(TextInChunks, ALargeFileReadsAsInOnePassWithTheDefaultSharing) {
    std::mt19937 rng(90000);
    std::vector<std::string> rows(100);
    for (auto& row : rows)
        for (int s = 0; s < 90000; ++s)
            row += Pick(rng, "ACGT");
    std::string text = "#ZELK\n!Title Large;\n!Format DataType=DNA NSeqs=100 NSites=90000;\n";
    for (int start = 0; start < 90000; start += 100)
        for (std::size_t t = 0; t < rows.size(); ++t)
            text +=
                "#Taxon_" + std::to_string(t) + "  " +
                (t > 0 && start % 700 == 0 ? std::string(100, '.')
                                           : rows[t].substr(static_cast<std::size_t>(start), 100)) +
                "\n";
    std::string fasta;
    for (std::size_t t = 0; t < rows.size(); ++t) {
        fasta += ">Taxon_" + std::to_string(t) + "\n";
        for (std::size_t s = 0; s < rows[t].size(); s += 60)
            fasta += rows[t].substr(s, 60) + "\n";
    }
    ASSERT_GE(static_cast<std::int64_t>(text.size()), TParallelReading{}.MinBytes);
    ASSERT_GE(static_cast<std::int64_t>(fasta.size()), TParallelReading{}.MinBytes);
    const TParallelReading defaults;

    const std::string path = Root + "large.zlk";
    WriteFile(path, text);
    TLexSeq lex;
    lex.SetParallelReading(defaults);
    lex.LoadKeywords(KeywordsPath);
    lex.OpenFile(path);
    lex.ReadHeader();
    ASSERT_NO_THROW(lex.ReadData());
    const TTextOutcome reference = ReadText(text, nullptr);
    ASSERT_TRUE(reference.Read);
    ASSERT_EQ(lex.NoOfOtus(), 100);
    ASSERT_EQ(lex.NoOfSites(), 90000);
    for (std::int32_t i = 0; i < lex.NoOfOtus(); ++i)
        ASSERT_EQ(std::string(lex.GetSequence(i).get()),
                  reference.Rows[static_cast<std::size_t>(i)])
            << "taxon " << i;
    EXPECT_EQ(reference.Rows[7].substr(700, 100), rows[0].substr(700, 100)); // "." resolved

    const std::string fastaPath = Root + "large.fas";
    WriteFile(fastaPath, fasta);
    const auto in = OpenInputFile(fastaPath, ifText);
    std::int32_t line = 0;
    const TFastaAlignment a =
        ReadFastaAlignment(*in, Nucleotides(), line, HeadlessReaderCallbacks(), defaults);
    ASSERT_EQ(a.Sequences.size(), rows.size());
    EXPECT_GT(a.Blocks.size(), 2u); // the records after the first came from the threads' blocks
    for (std::size_t i = 0; i < rows.size(); ++i)
        ASSERT_EQ(a.Sequence(i), rows[i]) << "taxon " << i;
}

// The reader's buffer holds lines of up to 99,999 bytes between line ends;
// a longer line is refused with its line, wherever it stands.
TEST_F(TextInChunks, LinesAroundTheBufferSizeAsInOnePass) {
    std::vector<TParallelReading> readings;
    for (const std::int64_t chunk : {1000, 150001})
        for (const std::size_t window : {std::size_t{4096}, std::size_t{1} << 20}) {
            TParallelReading r;
            r.Threads = 3;
            r.MinBytes = 0;
            r.ChunkBytes = chunk;
            r.WindowBytes = window;
            readings.push_back(r);
        }
    for (const std::size_t length : {99997u, 99998u, 99999u, 100000u, 100001u}) {
        for (const int where : {1, 2, 3}) {
            std::string text = "#ZELK\n!Title t;\n!Format DataType=DNA;\n";
            for (int b = 0; b < 4; ++b)
                for (const char* label : {"#a ", "#b "}) {
                    const std::size_t residues =
                        b == where ? length - std::string(label).size() : 10;
                    text += label + std::string(residues, 'A') + "\n";
                }
            text += "#a ACGT\n#b ACGT";
            if (!Agrees(text,
                        "a line of " + std::to_string(length) + " bytes in block " +
                            std::to_string(where),
                        readings))
                return;
        }
    }
}

// An interleaved file of four taxa in blocks of 100 sites whose middle
// block holds a line too long for the reader's buffer (100,001 blanks); with
// declared counts the rows have room for the scans from the start.
std::string FileWithALongLine(int blocks, bool declared) {
    std::string text = "#ZELK\n!Title t;\n!Format DataType=DNA";
    if (declared)
        text += " NSeqs=4 NSites=" + std::to_string(100 * blocks);
    text += ";\n";
    std::uint32_t x = 2024;
    for (int b = 0; b < blocks; ++b)
        for (int t = 0; t < 4; ++t) {
            text += "#t" + std::to_string(t) + " ";
            for (int s = 0; s < 100; ++s) {
                x = x * 1664525u + 1013904223u;
                text += "ACGT"[x >> 30];
            }
            if (b == blocks / 2 && t == 2)
                text += std::string(100001, ' ');
            text += "\n";
        }
    return text;
}

struct TSharingCase {
    const char* Name;
    TParallelReading Reading;
};

void PrintTo(const TSharingCase& c, std::ostream* os) {
    *os << c.Name << " (" << Describe(c.Reading) << ")";
}

class ScansInChunks : public TextInChunks, public ::testing::WithParamInterface<TSharingCase> {};

// The reader tries its scan at a label and leaves to itself what the scan
// did not take; a scan that took nothing is not tried again at the labels
// after it, so the bytes the scans read stay within a few times the file's
// size however large it is (a line too long for the buffer is the reader's
// to refuse, and any scan over it takes nothing; so does any scan into rows
// without room).
TEST_P(ScansInChunks, ScannedBytesGrowLinearlyWithTheFile) {
    const TParallelReading& reading = GetParam().Reading;
    for (const bool declared : {false, true})
        for (const int blocks : {40, 400}) {
            const std::string text = FileWithALongLine(blocks, declared);
            const std::string what = std::to_string(blocks) + " blocks of " +
                                     std::to_string(text.size()) + " bytes" +
                                     (declared ? ", counts declared" : "");
            std::int64_t scanned = 0;
            const TTextOutcome chunked = ReadText(text, &reading, &scanned);
            const TTextOutcome reference = ReadText(text, nullptr);
            EXPECT_FALSE(reference.Read) << what;
            EXPECT_EQ(chunked, reference) << what;
            EXPECT_GT(scanned, 0) << what;
            EXPECT_LE(scanned, 4 * static_cast<std::int64_t>(text.size())) << what;
        }
}

TParallelReading Sharing(std::int32_t threads, std::int64_t chunk, std::size_t window) {
    TParallelReading r;
    r.Threads = threads;
    r.MinBytes = 0;
    r.ChunkBytes = chunk;
    r.WindowBytes = window;
    return r;
}

INSTANTIATE_TEST_SUITE_P(Sharings, ScansInChunks,
                         ::testing::Values(TSharingCase{"the suite's chunked mode",
                                                        Sharing(3, 37, 29)},
                                           TSharingCase{"the fuzz target's", Sharing(2, 53, 31)},
                                           TSharingCase{"one thread", Sharing(1, 37, 29)},
                                           TSharingCase{"large chunks", Sharing(3, 4096, 4096)}));

} // namespace

} // namespace zelk
