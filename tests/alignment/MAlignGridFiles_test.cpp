// The grid's files: opening by signature, FASTA and plain text, the exports
// and the session block.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "core/BinaryStreamIO.h"
#include "core/ZelkUtils_Text.h"
#include "tests/alignment/AlignGridFixture.h"

namespace zelk {
namespace {

using testing::TGridFixture;
using Lines = std::vector<std::string>;

// Gives each test its own new directory and deletes it with all its contents afterwards, so tests
// can reuse file names without meeting each other's output.
class GridFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen letters over the trailing XXXXXX in place, so the pattern must
        // be a modifiable string and holds the real folder name only after the call. A failed
        // assertion here keeps the test body from running.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zelk-grid-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        Folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(Folder); }

    // The stream is a temporary that dies at the end of its statement, so the bytes are flushed
    // and the file is closed before the path reaches the loader. Binary mode keeps line ends and
    // signatures as given.
    std::string Write(const std::string& name, const std::string& bytes) {
        const auto path = Folder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    // Returns the raw bytes with no newline translation, which the byte-for-byte comparisons below
    // depend on. A file that cannot be opened gives an empty string.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path Folder;
};

TEST_F(GridFiles, OpensBySignature) {
    TGridFixture f;
    std::string abif(200, 'x');
    // The marker sits at offset 128, behind bytes that would pass for text, so looking at the
    // start of the file is not enough. The load returns false and the grid stays empty.
    abif.replace(128, 4, "ABIF");
    EXPECT_FALSE(f.Grid.LoadFromFile(Write("trace.ab1", abif)));
    EXPECT_TRUE(f.Grid.IsEmpty());
    // The loader has to skip the leading and inner blank lines, drop the blank inside "AC GT",
    // join the wrapped lines AC and GG into ACGG, and leave out the record that has no residues.
    EXPECT_TRUE(f.Grid.LoadFromFile(Write("a.fas", "\n>a\nAC GT\n\n>b\nAC\nGG\n>empty\n")));
    EXPECT_EQ(f.Data(), (Lines{"ACGT", "ACGG"}));
    TGridFixture plain;
    // With no '>' line the whole file becomes one sequence: blanks and line ends are dropped, so
    // "ACG T" and "TTA" give ACGTTTA, and the name is the file name without its extension.
    EXPECT_TRUE(plain.Grid.LoadFromFile(Write("my seq.txt", "ACG T\n  \nTTA\n")));
    EXPECT_EQ(plain.Names(), (Lines{"my seq"}));
    EXPECT_EQ(plain.Data(), (Lines{"ACGTTTA"}));
    EXPECT_THROW(f.Grid.LoadFromFile((Folder / "missing.fas").string()), Exception);
    // A plain-text file that goes missing is reported, not raised.
    EXPECT_FALSE(plain.Grid.LoadPlainText((Folder / "missing.txt").string()));
    // rfind with start 0 can match only at the beginning, so it works as a prefix test and leaves
    // the rest of the message open.
    EXPECT_EQ(plain.Host.Dialogs.Dialogs.back().Text.rfind("Oh no! An error occurred: ", 0), 0u);
}

TEST_F(GridFiles, AnInvalidLetterAsksOnce) {
    // Two clean records come before the bad ones, and J occurs three times in two records. That
    // shows whether an answer covers the whole file or just one letter.
    const std::string file = Write("x.fas", ">a\nACGT\n>b\nACGT\n>c\nACJT\n>d\nAJJT\n");
    TGridFixture cancel;
    // The scripted answer stands in for the user's click. Cancel drops the whole load, including
    // the valid records a and b that were read before the first J.
    cancel.Host.Dialogs.Answers = {mrCancel};
    EXPECT_FALSE(cancel.Grid.LoadFasta(file));
    EXPECT_TRUE(cancel.Grid.IsEmpty());
    TGridFixture ignore;
    ignore.Host.Dialogs.Answers = {mrIgnore};
    EXPECT_TRUE(ignore.Grid.LoadFasta(file));
    EXPECT_EQ(ignore.Grid.NoOfSeqs(), 4);
    // One recorded dialog for three J's: the first answer holds for the rest of the file.
    ASSERT_EQ(ignore.Host.Dialogs.Dialogs.size(), 1u);
    EXPECT_EQ(ignore.Host.Dialogs.Dialogs[0].Text, "Invalid character 'J' found. Continue?");
    // A protein letter in nucleotide data gets its own question.
    TGridFixture protein;
    protein.Host.Dialogs.Answers = {mrIgnore};
    EXPECT_TRUE(protein.Grid.LoadFasta(Write("p.fas", ">a\nACEL\n")));
    EXPECT_EQ(protein.Host.Dialogs.Dialogs[0].Text,
              "You may insert protein data in DNA data. Continue?");
}

TEST_F(GridFiles, NexusAndTextExports) {
    // The lengths 120 and 104 are picked for the 60-letter lines of the export: one is an exact
    // multiple of 60, the other ends in mid-line and needs 120 - 104 = 16 gaps.
    Lines data{std::string(120, 'A'), std::string(100, 'N') + "ACGT"};
    TGridFixture f(data, {"Homo sapiens", "Seq 1(2)"});
    // Needed for the padding check below, which expects the shorter row to be filled up to the
    // length of the longest one.
    f.Grid.ForceAlignment = true;
    f.Grid.Sequence(0)->GpName = "Primates";
    f.Grid.SaveAsNexus((Folder / "a.nex").string());
    const std::string nexus = Read((Folder / "a.nex").string());
    EXPECT_NE(nexus.find("             Homo_sapiens\n"), std::string::npos);
    // A blank turns into an underscore in both names, but the parentheses are NEXUS punctuation,
    // so the second name must also be put in quotes.
    EXPECT_NE(nexus.find("             'Seq_1(2)'\n"), std::string::npos);
    // 120 sites: two full lines and an empty third, then the (empty) gap line.
    EXPECT_NE(nexus.find(std::string(60, 'A') + "\n" + std::string(60, 'A') + "\n\n\n"),
              std::string::npos);
    // 104 sites padded by 16 gaps; N as '?'.
    EXPECT_NE(nexus.find("?ACGT\n" + std::string(16, '-') + "\n"), std::string::npos);
    EXPECT_FALSE(f.Grid.Modified);
    // The label joins name, quoted info and group in braces with underscores. The group was set
    // before the NEXUS export, and the blank inside the info also becomes an underscore.
    f.Grid.Sequence(0)->SeqInfo = "x y";
    f.Grid.SaveAsTextData((Folder / "a.zlk").string());
    const std::string text = Read((Folder / "a.zlk").string());
    EXPECT_NE(text.find("#Homo_sapiens_\"x_y\"_{Primates}\n"), std::string::npos);
    EXPECT_EQ(text.rfind("#zelk\n!Title test;\n!Format DataType=DNA indel=-;\n\n", 0), 0u);
    // Naming a code table adds its entry to the format line and a coding domain after it. Without
    // a name the header checked above ends right after the data type and the gap sign.
    f.Grid.CodeTableName = "Vertebrate Mitochondrial";
    f.Grid.SaveAsTextData((Folder / "b.zlk").string());
    EXPECT_NE(Read((Folder / "b.zlk").string())
                  .find("CodeTable=Vertebrate_Mitochondrial;\n\n!Domain=Data property=Coding "
                        "CodonStart=1;\n"),
              std::string::npos);
    // Saving an empty grid must leave no file behind, not even one of zero length.
    TGridFixture empty;
    empty.Grid.SaveAsFasta((Folder / "none.fas").string());
    EXPECT_FALSE(std::filesystem::exists(Folder / "none.fas"));
}

// Turns the grid's saved state into a string, so that two grids, or one grid before and after a
// failed read, can be compared with a single equality test.
std::string SessionOf(TAlignGrid& grid) {
    std::ostringstream out;
    grid.WriteSession(out);
    return out.str();
}

// Fills optional fields, so that a round trip has more than residues to carry. The fixture needs
// at least two sequences. The offsets 136 and 137 in the damage table count on exactly this
// content, so changed texts may shift them.
TGridFixture& Sample(TGridFixture& f) {
    f.Grid.Sequence(0)->SeqInfo = "annotation";
    f.Grid.Sequence(0)->Description = "described";
    f.Grid.Sequence(1)->Comment = "a comment";
    f.Grid.SetMark(1, 3);
    f.Grid.SetSearchText("acg");
    f.Grid.HighlightConserved = true;
    f.Grid.ConservedThreshold = 70;
    f.Grid.Font.Name = "Mono";
    // Three different channel bytes make the stored order visible: red 0x12 comes first, then
    // 0x34, 0x56 and a zero byte, which is 0x00563412 written low byte first.
    f.Grid.Font.Color = 0x123456;
    f.Grid.ShowBGColor = true;
    f.Block(0, 2, 1, 3);
    return f;
}

TEST(GridSession, RoundTripIsByteIdentical) {
    TGridFixture f({"ACGTAC-GT", "A-CGT", "TTTT"}, {"one", "two", "Seq 1(2)"});
    const std::string first = SessionOf(Sample(f).Grid);
    TGridFixture g;
    std::istringstream in(first);
    ASSERT_TRUE(g.Grid.ReadSession(in));
    EXPECT_EQ(g.Data(), f.Data());
    EXPECT_EQ(g.Marks(), f.Marks());
    EXPECT_EQ(g.Grid.Font, f.Grid.Font);
    EXPECT_EQ(g.Grid.Selection(), f.Grid.Selection());
    // Writing the copy again also covers fields that have no check of their own above: a value
    // written but not read back would show up as a different byte.
    EXPECT_EQ(SessionOf(g.Grid), first);
    // Font colour in the component library's order (0x00BBGGRR).
    EXPECT_NE(first.find(std::string("\x12\x34\x56\x00", 4)), std::string::npos);
}

TEST(GridSession, AnOlderBlockKeepsTheHighlightSettings) {
    TGridFixture f({"ACGT"});
    std::string bytes = SessionOf(f.Grid);
    bytes.replace(0, 4, std::string("\x6D\x00\x00\x00", 4)); // version 109
    // A block of the older version ends five bytes earlier. The reader must go by the version and
    // not look for them, or it would report a damaged stream.
    bytes.resize(bytes.size() - 5);
    TGridFixture g;
    // Set before the read, because the older block says nothing about these two settings and the
    // grid's own values have to survive it.
    g.Grid.HighlightConserved = true;
    g.Grid.ConservedThreshold = 42;
    std::istringstream in(bytes);
    ASSERT_TRUE(g.Grid.ReadSession(in));
    EXPECT_TRUE(g.Grid.HighlightConserved);
    EXPECT_EQ(g.Grid.ConservedThreshold, 42);
}

struct TDamageCase {
    // Becomes the test's name suffix, so it may hold only letters, digits and underscores and must
    // be unique in the table.
    const char* Name;
    // Edits the intact block in place. It may shorten it, overwrite bytes or insert some.
    std::function<void(std::string&)> Damage;
    const char* Message = nullptr; // what the exception says, when given
};

// GoogleTest finds this overload through the argument's namespace and prints the case's name
// instead of the raw bytes of the struct.
void PrintTo(const TDamageCase& c, std::ostream* os) {
    *os << c.Name;
}

class DamagedSession : public ::testing::TestWithParam<TDamageCase> {};

// Offsets in the sample block: version 0, title 4 (4+4 bytes), flags 12,
// code-table name 14 (4), code table 18 (4+64), reserved 86, count 94.
TEST_P(DamagedSession, LeavesTheGridUnchanged) {
    TGridFixture source({"ACGTAC-GT", "A-CGT", "TTTT"}, {"one", "two", "three"});
    std::string bytes = SessionOf(Sample(source).Grid);
    GetParam().Damage(bytes);
    // The target differs from the source in residues, names, number of sequences and colouring, so
    // a read that stored even some fields before failing would change the bytes compared below.
    TGridFixture f({"GGGG", "CC"}, {"x", "y"});
    f.Grid.ShowColor = false;
    const std::string before = SessionOf(f.Grid);
    std::istringstream in(bytes);
    try {
        f.Grid.ReadSession(in);
        // Reached only if the read returns normally. The failure is not fatal, so the state and
        // dialog checks still run. An exception of another type leaves the test and fails it.
        ADD_FAILURE() << "read";
    } catch (const EDamagedStream& e) {
        if (GetParam().Message) {
            EXPECT_EQ(e.Message(), GetParam().Message);
        }
    }
    EXPECT_EQ(SessionOf(f.Grid), before);
    ASSERT_FALSE(f.Host.Dialogs.Dialogs.empty());
    // The user sees the same general text in every case. The specific reason is carried by the
    // exception alone.
    EXPECT_EQ(f.Host.Dialogs.Dialogs.back().Text,
              "ZELK Encountered an error while attempting to read the supplied ZAS file.\n\r"
              "Technical Info: IOResult = 100");
}

// Overwrites four bytes, low byte first, without changing the block's length. The unsigned cast
// makes the shifts of a negative value well defined: -5 becomes FB FF FF FF. The four bytes must
// lie within the string, since the index is not checked.
void PutInt(std::string& bytes, std::size_t at, std::int32_t v) {
    for (int k = 0; k < 4; ++k)
        bytes[at + static_cast<std::size_t>(k)] =
            static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * k)) & 0xFF);
}

// The cases cut the block short, put impossible lengths or counts into it, shift it by a
// byte-order mark, or spoil single bytes. The flips are chosen to leave the valid range: 'A' 0x41
// ^ 0x40 gives 0x01, 'o' 0x6F ^ 0x60 gives the control byte 0x0F. Offset 22 is the first
// code-table letter, right after the length at 18. Offset 98 is the first name's length and 102
// its first letter.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedSession,
    ::testing::Values(TDamageCase{"Empty", [](std::string& b) { b.clear(); }},
                      TDamageCase{"InTheTitle", [](std::string& b) { b.resize(6); }},
                      TDamageCase{"InTheSequences", [](std::string& b) { b.resize(130); }},
                      TDamageCase{"BeforeTheFont", [](std::string& b) { b.resize(b.size() - 40); }},
                      TDamageCase{"LastByte", [](std::string& b) { b.pop_back(); }},
                      TDamageCase{"HugeTitle", [](std::string& b) { PutInt(b, 4, 0x7FFFFFFF); }},
                      TDamageCase{"NegativeTitle", [](std::string& b) { PutInt(b, 4, -5); }},
                      TDamageCase{"HugeCount", [](std::string& b) { PutInt(b, 94, 50000000); }},
                      TDamageCase{"NegativeCount", [](std::string& b) { PutInt(b, 94, -1); }},
                      TDamageCase{"HugeName", [](std::string& b) { PutInt(b, 98, 1 << 30); }},
                      TDamageCase{"VersionZero", [](std::string& b) { PutInt(b, 0, 0); },
                                  "The alignment session is damaged: its version 0 is no version "
                                  "of the block (they count from 1)."},
                      TDamageCase{"VersionNegative", [](std::string& b) { PutInt(b, 0, -7); },
                                  "The alignment session is damaged: its version -7 is no version "
                                  "of the block (they count from 1)."},
                      TDamageCase{"Utf8Bom", [](std::string& b) { b.insert(0, "\xEF\xBB\xBF"); }},
                      TDamageCase{"Utf16Mark", [](std::string& b) { b.insert(0, "\xFF\xFE"); }},
                      TDamageCase{"CodeTableOf63Letters", [](std::string& b) { PutInt(b, 18, 63); },
                                  "The alignment session is damaged: its code table is no code "
                                  "table: it has 63 letters, not 64."},
                      TDamageCase{"CodeTableLetterFlipped", [](std::string& b) { b[22] ^= 0x40; },
                                  "The alignment session is damaged: its code table is no code "
                                  "table: its letter 1 is the byte 0x06, which is no amino-acid "
                                  "letter."},
                      TDamageCase{"ResidueFlipped", [](std::string& b) { b[136] ^= 0x40; },
                                  "The alignment session is damaged: sequence 0 (\"one\") holds "
                                  "the byte 0x01 at site 1, which is no residue."},
                      TDamageCase{"DigitResidue", [](std::string& b) { b[137] = '7'; },
                                  "The alignment session is damaged: sequence 0 (\"one\") holds "
                                  "'7' at site 2, which is no residue."},
                      TDamageCase{"NameFlipped", [](std::string& b) { b[102] ^= 0x60; },
                                  "The alignment session is damaged: the name of sequence 0 holds "
                                  "a control character."}),
    [](const auto& info) { return std::string(info.param.Name); });

// The block from what may stand where its file should be: the grid reads
// from a stream its caller opened. A pipe gives the block as a file does; a
// device of zeros is version 0; a folder gives no bytes.
TEST(GridSession, FromAPipeADeviceAndAFolder) {
    TGridFixture source({"ACGTAC-GT", "A-CGT", "TTTT"}, {"one", "two", "three"});
    const std::string bytes = SessionOf(Sample(source).Grid);
    std::string folder = (std::filesystem::temp_directory_path() / "zelk-gridpipe-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string fifo = folder + "/block";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO blocks until the other end is opened too, so writing needs a thread of its
    // own. It uses the path and the bytes by reference, and both outlive the join.
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << bytes; });
    {
        TGridFixture g;
        std::ifstream in(fifo, std::ios::binary);
        // A pipe cannot seek, so the read has to get through the block from front to back.
        ASSERT_TRUE(g.Grid.ReadSession(in));
        EXPECT_EQ(SessionOf(g.Grid), bytes);
    }
    writer.join();
    // The zero device never runs out of bytes, so there the refusal must come from the content and
    // not from an early end of data.
    for (const std::string& path : {std::string("/dev/zero"), folder}) {
        SCOPED_TRACE(path);
        TGridFixture f({"GGGG"}, {"x"});
        const std::string before = SessionOf(f.Grid);
        std::ifstream in(path, std::ios::binary);
        EXPECT_THROW(f.Grid.ReadSession(in), EDamagedStream);
        EXPECT_EQ(SessionOf(f.Grid), before);
    }
    std::filesystem::remove_all(folder);
}

// What a grid takes into its sequences is read back: protein letters in
// nucleotide data, either case, gaps and missing sites.
TEST(GridSession, EveryResidueTheGridHoldsIsReadBack) {
    // The counterpart of the residue checks in the damage table: they must refuse 0x01 and '7' but
    // let through whatever a nucleotide grid accepts, so testing against the bases alone would be
    // too strict.
    TGridFixture f({"ACGTacgtNn-?", "EFILPQ*XZ"}, {"a", "b"});
    const std::string bytes = SessionOf(f.Grid);
    TGridFixture g;
    std::istringstream in(bytes);
    ASSERT_TRUE(g.Grid.ReadSession(in));
    EXPECT_EQ(g.Data(), f.Data());
}

TEST(GridSession, AppendTakesTheSequencesOnly) {
    TGridFixture f({"ACGT"}, {"one"});
    std::istringstream in(SessionOf(f.Grid));
    // The grid already holds a sequence called "one". The appended one goes behind it and is
    // renamed, while the existing name stays.
    TGridFixture g({"TT"}, {"one"});
    ASSERT_TRUE(g.Grid.AppendFromSession(in));
    EXPECT_EQ(g.Names(), (Lines{"one", "one(2)"}));
}

// ---- Read back by the field's tools ------------------------------------------------

const std::string DataDir = std::string(ZELK_TEST_DATA_DIR) + "/alignment/";

// 40 sequences of 150 sites from a fixed generator, with gaps, N and names
// that need care: blanks, NEXUS punctuation and the grid's own "(2)".
TGridFixture& ExportSample(TGridFixture& f) {
    // A fixed seed and plain 32-bit arithmetic, with overflow as the modulus, give the same
    // residues on every platform, which the comparison with stored files requires.
    std::uint32_t state = 45;
    auto next = [&](std::uint32_t n) {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so they are shifted out
        // first. The first state is 45 * 1664525 + 1013904223 = 1088807848, and next(100) makes
        // 4253155 % 100 = 55 of it.
        return (state >> 8) % n;
    };
    TSequenceList list;
    for (int i = 0; i < 40; ++i) {
        auto seq = std::make_unique<TSequence>();
        seq->SeqName = i == 0   ? "Homo sapiens"
                       : i == 1 ? "a-b+c"
                       : i == 2 ? "p/q:r"
                                : "taxon_" + std::to_string(i);
        for (int k = 0; k < 150; ++k) {
            const std::uint32_t r = next(100);
            // 0 to 4 gives a gap, 5 and 6 an N, the rest a base from a second draw. That draw
            // happens only for bases, so a changed limit would shift all residues after it. The
            // first site has 55, draws 2 and becomes G.
            seq->NucSeq += r < 5 ? '-' : r < 7 ? 'N' : "ACGT"[next(4)];
        }
        list.Add(std::move(seq));
    }
    list.Items(39).SeqName = "taxon_3"; // becomes "taxon_3(2)"
    list.Title = "readback";
    f.Grid.SetSequences(list);
    f.Grid.ForceAlignment = true;
    return f;
}

TEST_F(GridFiles, ExportsAreReadBackByBiopythonAndApe) {
    TGridFixture f;
    ExportSample(f);
    ASSERT_EQ(f.Grid.Sequence(39)->SeqName, "taxon_3(2)");
    const std::string fasta = (Folder / "grid_export.fas").string();
    const std::string nexus = (Folder / "grid_export.nex").string();
    f.Grid.SaveAsFasta(fasta);
    f.Grid.SaveAsNexus(nexus);
    // With the variable set, the new exports replace the stored ones and the test ends as skipped
    // before any comparison. The read-back table is not rewritten here, so it has to be made again
    // from the new files.
    if (std::getenv("ZELK_ALIGNMENT_WRITE_EXPORTS")) {
        std::filesystem::copy_file(fasta, DataDir + "grid_export.fas",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(nexus, DataDir + "grid_export.nex",
                                   std::filesystem::copy_options::overwrite_existing);
        GTEST_SKIP() << "exports written";
    }
    // The committed read-back belongs to exactly these bytes.
    ASSERT_EQ(Read(fasta), Read(DataDir + "grid_export.fas"));
    ASSERT_EQ(Read(nexus), Read(DataDir + "grid_export.nex"));
    std::ifstream in(DataDir + "grid_export_readback.tsv");
    // Groups the rows by reading tool and keeps them in file order, because they are matched to
    // the grid's sequences by position below.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> read;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string peer, name, data;
        std::getline(fields, peer, '\t');
        std::getline(fields, name, '\t');
        std::getline(fields, data, '\t');
        read[peer].emplace_back(name, data);
    }
    // Biopython reads both files; ape reads the FASTA file (its NEXUS reader
    // wants each sequence on its name's line, see the generator).
    ASSERT_EQ(read.size(), 3u);
    // The loop tells NEXUS rows by the peer's name, so without this check a renamed peer would
    // quietly be held to the FASTA rules.
    ASSERT_TRUE(read.count("biopython_nexus"));
    for (const auto& [peer, rows] : read) {
        // Also guards the indexing below, which would run past the end of a shorter list.
        ASSERT_EQ(rows.size(), 40u) << peer;
        const bool isNexus = peer.find("nexus") != std::string::npos;
        for (std::int32_t i = 0; i < 40; ++i) {
            std::string name = f.Grid.Sequence(i)->SeqName;
            std::string data = f.Grid.Sequence(i)->NucSeq;
            // The NEXUS export writes blanks as underscores and N as '?', so the expected values
            // go through the same change: "Homo sapiens" must come back as "Homo_sapiens".
            if (isNexus) {
                std::replace(name.begin(), name.end(), ' ', '_');
                std::replace(data.begin(), data.end(), 'N', '?');
            }
            EXPECT_EQ(rows[static_cast<std::size_t>(i)].first, name) << peer;
            // Upper-cased because a tool may hand the bases back in lower case, while the sample
            // holds only capitals.
            EXPECT_EQ(UpperCase(rows[static_cast<std::size_t>(i)].second), data) << peer;
        }
    }
}

} // namespace
} // namespace zelk
