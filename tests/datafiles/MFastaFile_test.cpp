/*
 * Feeds FASTA text from memory to ReadFastaAlignment and compares names, sequences, error messages
 * and line numbers. Small helpers wrap the call: one returns the alignment, another turns the
 * exception of a failed read into a message and a line. The tables are written with LF and run
 * again with CR LF and CR, so one expectation covers the three line ends. Further tests cover zero
 * bytes, sequences longer than a read chunk, and a stop request.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/ZelkUtils_NV.h"
#include "datafiles/MFastaFile.h"

namespace zelk {

namespace {

// Lets a reader exception pass through, so an unexpected failure ends the calling test with its
// message.
TFastaAlignment Read(const std::string& text, TSnTokenCode type = snNucleotide) {
    std::istringstream in(text);
    TFastaSymbols symbols;
    symbols.DataType = type;
    std::int32_t line = -1;
    return ReadFastaAlignment(in, symbols, line);
}

std::vector<std::string> Texts(const TFastaAlignment& a) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < a.Sequences.size(); ++i) {
        // Sequence(i) carries its own length, while the line after it reads the raw pointer up to
        // the first zero. The two agree just when the terminator stands right after the last
        // residue and no zero comes earlier.
        texts.emplace_back(a.Sequence(i));
        EXPECT_EQ(std::string(a.Sequences[i]), texts.back()); // zero-terminated there
    }
    return texts;
}

// The message of a failed read and the error line it reports.
std::pair<std::string, std::int32_t> Failure(const std::string& text,
                                             TSnTokenCode type = snNucleotide) {
    // The line is passed by reference and read again after the throw, so the reader must have set
    // it before throwing. If nothing is thrown, the text "no error" makes the comparison in the
    // caller fail visibly.
    std::istringstream in(text);
    TFastaSymbols symbols;
    symbols.DataType = type;
    std::int32_t line = -1;
    try {
        ReadFastaAlignment(in, symbols, line);
    } catch (const Exception& e) {
        return {e.Message(), line};
    }
    return {"no error", line};
}

// Every line end the tests use: LF, CR LF, CR.
std::string WithEnds(std::string text, const std::string& end) {
    std::string out;
    for (const char c : text)
        out += c == '\n' ? end : std::string(1, c);
    return out;
}

TEST(FastaReaderTest, ValidFilesWithEveryLineEnd) {
    // The identical symbol copies the residue at the same site: "..g" under "act" gives "acg", and
    // the dot in "mkl.?-" takes the "*" of the first sequence. In the name row, "<" and ">" become
    // blanks and the outer blanks are trimmed. In the last row ">" follows AC in the middle of a
    // line and still starts the next sequence.
    const struct {
        const char* Text;
        TSnTokenCode Type;
        std::vector<std::string> Names, Sequences;
    } cases[] = {
        {">a\nACGT\n>b\nACGA\n", snNucleotide, {"a", "b"}, {"ACGT", "ACGA"}},
        // wrapped and with blanks; no line end at the end
        {">one two\nAC GT\nAC\n>three\nA\nCGTAC",
         snNucleotide,
         {"one two", "three"},
         {"ACGTAC", "ACGTAC"}},
        // lower case kept; the identical symbol takes the first sequence's residue
        {">a\nact\n>b\n..g\n", snNucleotide, {"a", "b"}, {"act", "acg"}},
        {">p\nMKV*-?\n>q\nmkl.?-\n", snProtein, {"p", "q"}, {"MKV*-?", "mkl*?-"}},
        // names are cleaned
        {">  x<y>|z  \nAC\n", snNucleotide, {"x y |z"}, {"AC"}},
        // a ">" at a line's start ends the sequence at once
        {">a\nAC>b\nGT\n", snNucleotide, {"a", "b"}, {"AC", "GT"}},
    };
    for (const char* end : {"\n", "\r\n", "\r"})
        for (const auto& c : cases) {
            const TFastaAlignment a = Read(WithEnds(c.Text, end), c.Type);
            EXPECT_EQ(a.Names, c.Names) << c.Text;
            EXPECT_EQ(Texts(a), c.Sequences) << c.Text;
            EXPECT_EQ(a.NoOfSites, static_cast<std::int32_t>(c.Sequences[0].size()));
        }
}

TEST(FastaReaderTest, ACarriageReturnOnlyFileKeepsEveryResidue) {
    // Only a LF after a CR is dropped: the first residue of each line stays.
    const TFastaAlignment a = Read(">a\rAC\rGT\r>b\rTT\rGG\r");
    EXPECT_EQ(Texts(a), (std::vector<std::string>{"ACGT", "TTGG"}));
}

TEST(FastaReaderTest, InvalidFilesFailWithMessageAndLine) {
    const std::string differentLengths =
        ".  Sequences are different lengths, check that they have been aligned BEFORE analysis.";
    const struct {
        const char* Text;
        TSnTokenCode Type;
        std::string Message;
        std::int32_t Line; // as the message says it
    } cases[] = {
        {"\n>a\nAC\n", snNucleotide,
         "Fasta parse error.  Expected '>', but found \n.  Make sure your file is aligned before "
         "analysis, all sequences must be the same length.",
         1},
        {" >a\nAC\n", snNucleotide,
         "Fasta parse error.  Expected '>', but found  .  Make sure your file is aligned before "
         "analysis, all sequences must be the same length.",
         1},
        {"", snNucleotide,
         "Fasta parse error.  Expected '>', but found the end of the file.  Make sure your file "
         "is aligned before analysis, all sequences must be the same length.",
         1},
        {">a\nACGT\n>b\nACGTA\n", snNucleotide,
         "Fasta parse error.  Expected '>', but found A" + differentLengths, 4},
        {">a\nACGT\n>b\nAC\n>c\nACGT\n", snNucleotide,
         "Fasta parse error.  Expected sequence character, but found '>'.  Sequences are "
         "different lengths.",
         5},
        {">a\nACGT\n>b\nAC\n", snNucleotide,
         "Fasta parse error.  The last sequence, b, has 2 sites, but the first has 4.  Sequences "
         "are different lengths.",
         5},
        {">a\n.CGT\n", snNucleotide,
         "Fasta parse error.  An identical symbol was found in the first sequence.", 2},
        {">a\nACEG\n", snNucleotide,
         "Invalid base found.  Expecting a nucleotide base, but found 'E' ", 2},
        {">a\nAC\tG\n", snNucleotide,
         "Invalid base found.  Expecting a nucleotide base, but found the byte 0x09 ", 2},
        {">a\nMKJ\n", snProtein, "Invalid Amino found.  Expecting an amino acid, but found 'J' ",
         2},
        {">a\nMKO\n", snProtein, "Invalid Amino found.  Expecting an amino acid, but found 'O' ",
         2},
        {">a\n\n>b\nAC\n", snNucleotide,
         "FastA data parsing error.  Expected a sequence, but none found.", 3},
        {">a\nAC\n>b\n", snNucleotide,
         "FastA data parsing error.  Expected a sequence, but none found.", 4},
        {"><>\nAC\n", snNucleotide,
         "Fasta parse error.  Expected a name to follow '>', but none found", 2},
        {">a\nAC\n>", snNucleotide,
         "Fasta parse error.  Expected a name to follow '>', but none found", 4},
        {">Same\nAC\n>b\nAC\n>same\nAC\n", snNucleotide,
         "Fasta parse error.  The name 'same' is given to more than one sequence; every sequence "
         "needs its own name.",
         6},
    };
    for (const char* end : {"\n", "\r\n", "\r"})
        for (const auto& c : cases) {
            std::string message = c.Message;
            // The first row's file begins with a line end, and the message quotes that character.
            // With CR LF or CR it is a CR, so the expected text is patched: "found " has six
            // characters, which puts the quoted one at index at + 6.
            if (std::string(end) != "\n") // the message quotes the first character
                if (const auto at = message.find("found \n."); at != std::string::npos)
                    message[at + 6] = end[0];
            const auto [text, line] = Failure(WithEnds(c.Text, end), c.Type);
            EXPECT_EQ(text, message + " On line: " + std::to_string(c.Line))
                << c.Text << " end " << int(end[0]);
            // The message counts lines from 1 and the output parameter from 0, so "On line: 4"
            // goes with a value of 3.
            EXPECT_EQ(line, c.Line - 1) << c.Text;
        }
}

TEST(FastaReaderTest, AZeroIsNeverAResidue) {
    // The length 7 keeps the zero inside the text; without it the string would end after "A". As
    // the missing symbol is also zero, a plain comparison with the symbols would accept this byte.
    std::istringstream in(std::string(">a\nA\0C\n", 7));
    TFastaSymbols symbols;
    symbols.Missing = '\0'; // as an unanswered data-type question leaves it
    std::int32_t line = 0;
    EXPECT_THROW(ReadFastaAlignment(in, symbols, line), Exception);
}

TEST(FastaReaderTest, LargeInputsAcrossReadChunks) {
    // Sequences longer than the reader's chunk, with identical symbols and
    // line ends on both sides of the chunk ends.
    const std::size_t sites = 3'000'000;
    std::string first, second, text = ">a\r\n";
    for (std::size_t i = 0; i < sites; ++i) {
        first += "ACGT"[i % 4];
        // Every seventh site becomes an identical symbol. Lines break after 61 residues here and
        // after 59 in the second sequence, so the breaks of the two do not line up.
        second += i % 7 == 0 ? '.' : "TGCA"[i % 4];
        text += first.back();
        if (i % 61 == 60)
            text += "\r\n";
    }
    text += "\r\n>b\r\n";
    for (std::size_t i = 0; i < sites; ++i) {
        text += second[i];
        if (i % 59 == 58)
            text += "\r\n";
        // Once the dot has gone into the file text, it is replaced by the residue the reader
        // should put there, so second turns into the expected result. At i = 7 that is first[7], a
        // T.
        if (second[i] == '.')
            second[i] = first[i];
    }
    const TFastaAlignment a = Read(text);
    ASSERT_EQ(a.Sequences.size(), 2u);
    EXPECT_EQ(a.NoOfSites, static_cast<std::int32_t>(sites));
    // A plain truth check keeps a failure from printing two texts of three million characters.
    EXPECT_TRUE(a.Sequence(0) == first);
    EXPECT_TRUE(a.Sequence(1) == second);
    // An extra residue past the first sequence's length is found.
    const auto [message, line] = Failure(text + "AC\r\n");
    EXPECT_EQ(message.rfind("Fasta parse error.  Expected '>', but found A", 0), 0u) << message;
}

TEST(FastaReaderTest, StopRequestEndsQuietly) {
    struct TStop : IReaderCallbacks {
        bool StopRequested() override { return true; }
    } stop;
    // 3 << 20 is 3,145,728 residues, more than in the large-input test, so this read also spans
    // several chunks.
    std::string text = ">a\n" + std::string(3 << 20, 'A') + "\n";
    std::istringstream in(text);
    std::int32_t line = 0;
    try {
        ReadFastaAlignment(in, TFastaSymbols{}, line, stop);
        // Reached if the reader ignores the request and finishes normally. A stop is signalled by
        // an exception with an empty message, which gives a caller nothing to show.
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "");
    }
}

} // namespace

} // namespace zelk
