/*
 * Feeds NEXUS texts held in memory to the tokenizer and the file reader and compares what comes
 * back with literal expectations. Most texts go through Parse, which returns the reader together
 * with its result, message and position, and many of them are first put together by Characters.
 * The tables of valid and invalid files run once for each line end, so rows and columns must not
 * depend on how lines are ended. Failures come in two kinds, a false result with a message or a
 * raised exception, and the tests keep them apart by the "raised: " prefix.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "datafiles/NexusFile.h"
#include "datafiles/NexusTokenizer.h"

namespace zelk {

namespace {

// Replaces each '\n' by the given line end and copies other characters as they are, so "a\nb" with
// "\r\n" becomes "a\r\nb". The tables can then be written with '\n' alone.
std::string WithEnds(const std::string& text, const std::string& end) {
    std::string out;
    for (const char c : text)
        out += c == '\n' ? end : std::string(1, c);
    return out;
}

// Owns the reader as well as the outcome of one parse. The tests take references to blocks inside
// File, so the TParsed must outlive them; as it holds a unique_ptr it can be moved but not copied.
struct TParsed {
    std::unique_ptr<TNexusFile> File = std::make_unique<TNexusFile>();
    bool Ok = false;
    std::string Message; // trimmed; the exception's message when Parse raised
    // The -1 cannot be mistaken for a position from the reader, which gives 0, 0 for failures that
    // have no place in the text. Parse overwrites both on success, on failure and after a caught
    // Exception.
    std::int32_t Line = -1, Column = -1;
};

// Hands the text to the reader as a stream under the name "mem.nex", so no file is needed. Only
// the project's Exception is caught; anything else leaves this function and fails the calling
// test.
TParsed Parse(const std::string& text) {
    TParsed p;
    p.File->SetFileName("mem.nex");
    p.File->SetStream(std::make_unique<std::istringstream>(text));
    try {
        p.Ok = p.File->Parse();
        p.Message = Trim(p.File->ErrorMessage());
    } catch (const Exception& e) {
        // Ok is still false here, because the raise comes before its assignment. The prefix keeps
        // a raised message from matching an expectation meant for a returned one, and this text is
        // not trimmed.
        p.Message = "raised: " + e.Message();
    }
    p.Line = p.File->ErrorLine();
    p.Column = p.File->ErrorColumn();
    return p;
}

std::string Characters(const std::string& format, const std::string& matrix,
                       const std::string& dimensions = "NTAX=2 NCHAR=6") {
    return "#NEXUS\nBEGIN CHARACTERS;\nDIMENSIONS " + dimensions + ";\n" + format + "MATRIX\n" +
           matrix + ";\nEND;\n";
}

// The 14 expected types match the text token by token. "BEGIN" and "begin" give the same type,
// "#NEXUS" is a plain string, and the seven marks at the end are a token each although no space
// parts them.
TEST(NexusTokenTest, TypesFromBaseTypeAndTextInAnyCase) {
    TNexusTokenizer tok("mem", std::make_unique<std::istringstream>(
                                   "#NEXUS BEGIN begin Matrix MATRIX 12 1.5 ;=,\"'[]"));
    std::vector<TNexusTokenType> types;
    std::vector<std::string> categories;
    TNexusToken t;
    while (tok.NextToken(t)) {
        types.push_back(t.NexusType);
        categories.push_back(t.NexusTypeText());
    }
    EXPECT_EQ(types,
              (std::vector<TNexusTokenType>{nttString, nttBegin, nttBegin, nttMatrix, nttMatrix,
                                            nttInt, nttFloat, nttSemicolon, nttEquals, nttComma,
                                            nttDblQuote, nttSnglQuote, nttLBracket, nttRBracket}));
    EXPECT_EQ(categories[1], "block-begin");
    EXPECT_EQ(categories[4], "command");
    // The token left over from the loop is reused. Setting Text and BaseType by hand does not
    // change its type; ResolveNexusType has to be called before the category is read.
    t.Row = 2;
    t.Column = 5;
    t.Text = "TAXA";
    t.BaseType = ttString;
    t.ResolveNexusType();
    EXPECT_EQ(t.NexusTypeText(), "blockname");
    // The row and column are padded to 8 characters and the two type names to 16, so the spaces in
    // the expected text count.
    EXPECT_EQ(t.Describe(), "Row: 2       Col: 5       BaseType: String          NexusType: "
                            "blockname       Pattern: TAXA");
}

// Each text holds two taxa of six sites, which lets one set of checks serve the whole table. In
// the first case the row "..G.?A" is read against "ACGT-A": the dots at sites 1, 2 and 4 become A,
// C and T, while "?" stays, giving "ACGT?A".
TEST(NexusFileTest, ValidFilesWithEveryLineEnd) {
    const struct {
        std::string Text;
        // Quoted labels are expected with their quotes, and with a space on either side of the
        // words between them: 'taxon two' comes back as "' taxon two '".
        std::vector<std::string> Labels, Sequences;
        TSnTokenCode Type;
    } cases[] = {
        {Characters("FORMAT DATATYPE=DNA MISSING=? GAP=- MATCHCHAR=.;\n",
                    "a ACGT-A\n'taxon two' ..G.?A\n"),
         {"a", "' taxon two '"},
         {"ACGT-A", "ACGT?A"},
         snNucleotide},
        // the ";" on the last row's line is not a residue; pieces on one row join
        {Characters("FORMAT DATATYPE=dna;\n", "a ACG TAA\nb ACGTAC;"),
         {"a", "b"},
         {"ACGTAA", "ACGTAC"},
         snNucleotide},
        // a sequence on the row after its label
        {Characters("FORMAT DATATYPE=RNA;\n", "a\nACGUAA\nb\nACGUAC\n"),
         {"a", "b"},
         {"ACGUAA", "ACGUAC"},
         snNucleotide},
        // not interleaved, a row runs over several lines until it holds NCHAR
        // characters, after its label or on lines of its own
        {Characters("FORMAT DATATYPE=DNA;\n", "a AC\nGT\nAA\nb\nACG\nTAC\n"),
         {"a", "b"},
         {"ACGTAA", "ACGTAC"},
         snNucleotide},
        // a doubled quote is a quote inside a quoted label
        {Characters("FORMAT DATATYPE=DNA;\n", "'O''Brien' ACGTAA\n'K-12 (lab)' ACGTAC\n"),
         {"' O ' ' Brien '", "' K-12 (lab) '"},
         {"ACGTAA", "ACGTAC"},
         snNucleotide},
        // interleaved: pieces collect by label, case ignored; INTERLEAVE=NO too
        {Characters("FORMAT DATATYPE=PROTEIN INTERLEAVE=NO;\n", "a MKV\nB MLV\n\nA VVL\nb VLL\n"),
         {"a", "B"},
         {"MKVVVL", "MLVVLL"},
         snProtein},
        // comments: inside the matrix, between blocks; blocks this reader does
        // not check or know are kept and skipped
        {"#NEXUS\n[written by hand]\nBEGIN TAXA;\nDIMENSIONS NTAX=2;\nTAXLABELS a b;\nEND;\n"
         "BEGIN CHARACTERS; [c] DIMENSIONS NCHAR=6;\nFORMAT DATATYPE=DNA;\nMATRIX\n"
         "a AC[x]GTAA\nb ACGTAC\n;\nEND;\nBEGIN WHATEVER; odd ] stuff [ here; END;\n"
         "begin sets; x; end;\n",
         {"a", "b"},
         {"ACGTAA", "ACGTAC"},
         snNucleotide},
        // no FORMAT: STANDARD
        {Characters("", "a 012012\nb 010101\n"), {"a", "b"}, {"012012", "010101"}, snNoToken},
        // keywords in any case, a DATA block read as characters; names keep their case
        {"#nexus\nbegin data;\ndimensions ntax=2 nchar=6;\n"
         "format datatype=dna missing=? gap=- matchchar=. interleave;\nmatrix\n"
         "Alpha ACG\n'sp.2' .-?\n\nalpha TAA\n'sp.2' ..C\n;\nend;\n",
         {"Alpha", "' sp.2 '"},
         {"ACGTAA", "A-?TAC"},
         snNucleotide},
        {"#Nexus\nBegin Data; Dimensions NTax=2 NChar=6; Format DataType=Protein;\nMatrix\n"
         "A MKVLLA\nb MKVLLV\n;\nEnd;\n",
         {"A", "b"},
         {"MKVLLA", "MKVLLV"},
         snProtein},
    };
    for (const char* end : {"\n", "\r\n", "\r"})
        for (const auto& c : cases) {
            const TParsed p = Parse(WithEnds(c.Text, end));
            // Fatal on purpose: the block read below exists only after a good parse. A failure
            // here ends the whole test, so later texts and line ends are not tried.
            ASSERT_TRUE(p.Ok) << c.Text << "\n" << p.Message;
            // A DATA block counts as a characters block, while the TAXA, SETS and unknown blocks
            // of the comments case do not.
            ASSERT_EQ(p.File->CharactersBlockCount(), 1);
            const TCharactersBlock& b = p.File->CharactersBlock(0);
            EXPECT_EQ(b.Labels(), c.Labels) << c.Text;
            // Pieces of an interleaved row are joined before dots are resolved by site. For 'sp.2'
            // the pieces ".-?" and "..C" make ".-?..C", and against "ACGTAA" that gives "A-?TAC":
            // the later dots take sites 4 and 5, not 1 and 2.
            EXPECT_EQ(b.Sequences(), c.Sequences) << c.Text;
            EXPECT_EQ(b.DataType(), c.Type) << c.Text;
            EXPECT_EQ(p.File->NChar(0), 6);
            // Holds also for the text whose CHARACTERS block gives NCHAR alone and whose NTAX
            // stands in the TAXA block before it.
            EXPECT_EQ(p.File->NTax(0), 2);
            // The title made up for a block without a TITLE command counts characters blocks from
            // 1, not blocks of any kind, so a TAXA block in front does not shift it.
            EXPECT_EQ(b.Title(), "Characters Block - 1");
        }
}

// Uses symbols other than the usual ones to show that the FORMAT options are really applied. The
// second block has an empty FORMAT, no NTAX and its matrix on one line, and must still be read.
TEST(NexusFileTest, FormatSymbolsTitleAndSecondBlock) {
    const TParsed p = Parse("#NEXUS;\nBEGIN CHARACTERS; TITLE 'My  data';\n"
                            "DIMENSIONS NEWTAXA NTAX=2 NCHAR=2;\n"
                            "FORMAT Datatype=DNA MISSING=N GAP=~ MATCHCHAR=+;\n"
                            "MATRIX\na AC\nb +~\n;\nEND;\n"
                            "BEGIN CHARACTERS; DIMENSIONS NCHAR=1; FORMAT; MATRIX x A; END;\n");
    ASSERT_TRUE(p.Ok) << p.Message;
    ASSERT_EQ(p.File->CharactersBlockCount(), 2);
    const TCharactersBlock& b = p.File->CharactersBlock(0);
    // Unlike a quoted label, a quoted title keeps its text exactly, with the quotes and both inner
    // spaces.
    EXPECT_EQ(b.Title(), "'My  data'");
    EXPECT_EQ(b.DataType(), snNucleotide); // the key in any case
    EXPECT_EQ(b.MissingSymbol(), 'N');
    EXPECT_EQ(b.GapSymbol(), '~');
    EXPECT_EQ(b.IdenticalSymbol(), '+');
    EXPECT_TRUE(b.HasNewTaxa());
    EXPECT_FALSE(b.IsInterleaved());
    // With MATCHCHAR=+ the "+" of row b takes the A above it, and "~" is the gap symbol and stays,
    // so "+~" becomes "A~".
    EXPECT_EQ(b.Sequences(), (std::vector<std::string>{"AC", "A~"}));
    // The number is the block's place among the characters blocks: it is 2 although the first
    // block has a title of its own.
    EXPECT_EQ(p.File->CharactersBlock(1).Title(), "Characters Block - 2");
    // Reading a second block does not move the current block away from the first.
    EXPECT_EQ(p.File->CurrentCharactersBlock(), 0);
}

// These failures are returned, not raised. A matrix error about one taxon points at that taxon's
// label, hence column 1, while a FORMAT error points at the offending value: in "FORMAT
// DATATYPE=DNA GAP=*;" the "*" is at column 25.
TEST(NexusFileTest, InvalidFilesFailWithMessageAndPosition) {
    const std::string matrixError = "error when parsing the MATRIX command: ";
    const struct {
        std::string Text;
        std::string Message;
        // 0, 0 marks a failure tied to no single token, such as labels and sequences that differ
        // in number or a refused NCHAR=0.
        std::int32_t Line, Column;
    } cases[] = {
        {"NEXUS\nBEGIN CHARACTERS;", "Nexus files must begin with the #NEXUS command", 1, 1},
        {"#nexus\nbegin data; dimensions ntax=2 nchar=6; format datatype=xna;\nmatrix\n"
         "a ACGTAA\nb ACGTAA\n;\nend;\n",
         "unsupported DATATYPE (must be one of (DNA, RNA, NUCLEOTIDE, PROTEIN, STANDARD) but "
         "found \"xna\"(row: 2, column: 56)",
         2, 56},
        {"#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=2 NCHAR=6;\nMATRIX\na ACGTAA\nb ACGTA\n;\nEND;\n",
         matrixError + "the sequence of taxon b has 5 characters, but NCHAR is 6 (row: 6, "
                       "column: 1)",
         6, 1},
        {"\n  BEGIN", "Nexus files must begin with the #NEXUS command", 2, 3},
        {"#NEXUS\nBEGIN TAXA; DIMENSIONS NTAX=1; END\nBEGIN",
         "missing semicolon after block END command. Line 3", 3, 1},
        {"#NEXUS\nBEGIN TAXA; DIMENSIONS NTAX=1;\nEND",
         "missing semicolon after block END "
         "command. Line 3",
         3, 1},
        {Characters("FORMAT DATATYPE=DNA;\n", "a ACGTAA\nlong ACGTA\n"),
         matrixError + "the sequence of taxon long has 5 characters, but NCHAR is 6 (row: 7, "
                       "column: 1)",
         7, 1},
        {Characters("FORMAT DATATYPE=DNA;\n", "a ACGTAA\nb ACGTAAC\n"),
         matrixError + "the sequence of taxon b has 7 characters, but NCHAR is 6 (row: 7, "
                       "column: 1)",
         7, 1},
        {Characters("FORMAT DATATYPE=DNA;\n", "a AC.TAA\nb ACGTAA\n"),
         matrixError + "the first sequence (taxon a) holds the MATCHCHAR symbol \".\" (row: 6, "
                       "column: 1)",
         6, 1},
        {Characters("FORMAT DATATYPE=DNA;\n", "a ACGTAA\nb\n"),
         matrixError + "malformed MATRIX command, the number of labels does not match the number "
                       "of sequences",
         0, 0},
        {Characters("FORMAT DATATYPE=DNA;\n", "a ACGTAA\n'b ACGTAA\n"),
         matrixError + "malformed quoted label(row: 7, column: 1)", 7, 1},
        {Characters("FORMAT DATATYPE=DNA GAP=*;\n", "a ACGTAA\nb ACGTAA\n"),
         "unsupported GAP symbol - found \"*\"(row: 4, column: 25)", 4, 25},
        {Characters("FORMAT DATATYPE=XNA;\n", "a ACGTAA\nb ACGTAA\n"),
         "unsupported DATATYPE (must be one of (DNA, RNA, NUCLEOTIDE, PROTEIN, STANDARD) but "
         "found \"XNA\"(row: 4, column: 17)",
         4, 17},
        {Characters("FORMAT DATATYPE DNA;\n", "a ACGTAA\nb ACGTAA\n"),
         "expected an \"=\" character but found \"DNA\"(row: 4, column: 17)", 4, 17},
        {Characters("FORMAT TRANSPOSE;\n", "a ACGTAA\nb ACGTAA\n"),
         "the TRANSPOSE command is not supported(row: 4, column: 8)", 4, 8},
        {Characters("", "a A\nb A\n", "NTAX=2 NCHAR=0"),
         "failed to parse the required NCHAR command.", 0, 0},
        {Characters("", "a A\nb A\n", "NTAX=2 NCHAR=x"),
         "Expected an intEger value but found \"x\"(row: 3, column: 25)", 3, 25},
    };
    for (const char* end : {"\n", "\r\n", "\r"})
        for (const auto& c : cases) {
            const TParsed p = Parse(WithEnds(c.Text, end));
            EXPECT_FALSE(p.Ok) << c.Text;
            EXPECT_EQ(p.Message, c.Message) << c.Text;
            // The same numbers are expected for all three line ends, so "\r\n" must count as one
            // line and a lone "\r" as a line too.
            EXPECT_EQ(p.Line, c.Line) << c.Text;
            EXPECT_EQ(p.Column, c.Column) << c.Text;
        }
}

TEST(NexusFileTest, ErrorsRaisedWhileMakingOrValidatingBlocks) {
    const struct {
        std::string Text;
        std::string Message;
    } cases[] = {
        {Characters("", "a AC[x[y]]GTAA\nb ACGTAC\n"),
         "An error occurred while validating the Nexus file: Nexus format error. Found comment "
         "begin character \"[\" inside of a comment at row: 5 col: 7. Nested comments are not "
         "allowed"},
        {Characters("", "a ACGTAA]\nb ACGTAC\n"),
         "An error occurred while validating the Nexus file: Nexus format error. Found comment "
         "end character \"]\" outside of a comment at row: 5 col: 9"},
        {"#NEXUS\nBEGIN TAXA; DIMENSIONS NTAX=1; END;\njunk\nBEGIN TAXA; DIMENSIONS NTAX=1; END;",
         "Error parsing Nexus file. Expected BEGIN command but got 'junk' at line 3 column 1"},
        {"#NEXUS\nEND;", "Error parsing Nexus file. Thought we found a block but were wrong"},
    };
    for (const auto& c : cases) {
        const TParsed p = Parse(c.Text);
        EXPECT_FALSE(p.Ok);
        EXPECT_EQ(p.Message, "raised: " + c.Message) << c.Text;
    }
}

// Newick strings come back without the closing semicolon and without the "[&U]" comment, and with
// the labels as written in the tree: the TRANSLATE table is not applied to them.
TEST(NexusFileTest, TreesBlocks) {
    const TParsed p = Parse("#NEXUS\nBEGIN TREES;\nTRANSLATE 1 a, 2 'b c';\n"
                            "TREE one = [&U] (1,2);\nTREE 'two trees' = ('b c',1);\nEND;\n");
    ASSERT_TRUE(p.Ok) << p.Message;
    ASSERT_EQ(p.File->TreesBlockCount(), 1);
    TTreeBlock& t = p.File->TreesBlock(0);
    EXPECT_TRUE(t.HasTranslation());
    ASSERT_NE(t.TranslationLines(), nullptr);
    // Each pair is stored as key=value with the quotes of the value kept, and the names are the
    // keys alone.
    EXPECT_EQ(*t.TranslationLines(), (std::vector<std::string>{"1=a", "2='b c'"}));
    EXPECT_EQ(t.TranslationNames(), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(p.File->TotalNumTrees(), 2);
    EXPECT_EQ(p.File->TreeNames(), (std::vector<std::string>{"one", "'two trees'"}));
    EXPECT_EQ(p.File->Newick(0, 0), "(1,2);"[0] == '(' ? "(1,2)" : "");
    EXPECT_EQ(p.File->Newick(0, 1), "('b c',1)");
    // Tree indexes start at 0, so 1 selects 'two trees'.
    p.File->SetCurrentTree(1);
    EXPECT_EQ(p.File->CurrentNewick(), "('b c',1)");
    EXPECT_EQ(t.Title(), "Trees Block - 1");

    // Keywords are matched in any case, but taxon and tree names keep theirs, as "1=A" and "Two"
    // show.
    const TParsed lower = Parse("#nexus\nbegin trees;\ntranslate 1 A, 2 b;\n"
                                "tree one = (1,2);\nTree Two = (2,1);\nend;\n");
    ASSERT_TRUE(lower.Ok) << lower.Message;
    ASSERT_EQ(lower.File->TreesBlockCount(), 1);
    EXPECT_EQ(*lower.File->TreesBlock(0).TranslationLines(),
              (std::vector<std::string>{"1=A", "2=b"}));
    EXPECT_EQ(lower.File->TreeNames(), (std::vector<std::string>{"one", "Two"}));
    EXPECT_EQ(lower.File->Newick(0, 1), "(2,1)");

    // "1 a, 2" leaves the key 2 without a taxon, three tokens in all. This failure is returned, so
    // the message has no "raised: " prefix.
    const TParsed odd = Parse("#NEXUS\nBEGIN TREES;\nTRANSLATE 1 a, 2;\nTREE x = (1,2);\nEND;\n");
    EXPECT_FALSE(odd.Ok);
    EXPECT_EQ(odd.Message, "Expected label/taxon pairs in the TRANSLATE command but an odd number "
                           "of tokens were found");
}

// The TREES block linked to a name: the first whose link (the LINK command's
// words) equals it in any letter case; none for a name no block links to.
TEST(NexusFileTest, TreesBlocksAreFoundByTheirLink) {
    // The first and third blocks share a link, which makes the order of the search visible.
    const TParsed p = Parse("#NEXUS\nBEGIN TREES;\nTITLE first;\nLINK TAXA = Apes;\n"
                            "TREE a = (x,y);\nEND;\n"
                            "BEGIN TREES;\nTITLE second;\nLINK TAXA = Birds;\n"
                            "TREE b = (x,y);\nEND;\n"
                            "BEGIN TREES;\nTITLE third;\nLINK TAXA = Apes;\n"
                            "TREE c = (y,x);\nEND;\n"
                            "BEGIN TREES;\nTITLE unlinked;\nTREE d = (y,x);\nEND;\n");
    ASSERT_TRUE(p.Ok) << p.Message;
    ASSERT_EQ(p.File->TreesBlockCount(), 4);
    // A link is kept as its words joined without spaces, so "LINK TAXA = Apes" is found as
    // "TAXA=Apes". The name asked for is not put into that form, so "TAXA = Apes" finds nothing,
    // and neither does "Apes" without its key.
    const struct {
        const char* Name;
        TTreeBlock* Block;
    } cases[] = {
        {"TAXA=Apes", &p.File->TreesBlock(0)},
        {"taxa=apes", &p.File->TreesBlock(0)},
        {"TAXA=BIRDS", &p.File->TreesBlock(1)},
        {"TAXA=Fish", nullptr},
        {"Apes", nullptr},
        {"TAXA = Apes", nullptr},
        {"", &p.File->TreesBlock(3)},
    };
    for (const auto& c : cases) {
        // Compares addresses, not contents, so returning the third block for "TAXA=Apes" would
        // fail although its link is equal.
        EXPECT_EQ(p.File->FindTreesBlockByLink(c.Name), c.Block) << c.Name;
        EXPECT_EQ(p.File->HasTreesBlockWithLink(c.Name), c.Block != nullptr) << c.Name;
    }
    EXPECT_EQ(p.File->TreesBlock(1).Title(), "second");
}

TEST(NexusFileTest, DumpsNameTheBlocks) {
    const TParsed p = Parse(Characters("FORMAT DATATYPE=DNA;\n", "a ACGTAA\nb ACGTAC\n"));
    ASSERT_TRUE(p.Ok);
    const auto tokens = p.File->DumpTokens();
    ASSERT_FALSE(tokens.empty());
    EXPECT_EQ(tokens.front(), "*** BEGIN-BLOCK - CharactersBlock");
    EXPECT_EQ(tokens.back(), "*** END-BLOCK - CharactersBlock");
    const auto dump = p.File->Dump();
    // Guards the indexed reads below, which would otherwise run past the end of a short dump.
    ASSERT_GE(dump.size(), 4u);
    EXPECT_EQ(dump[1], "--------- BEGIN NEW BLOCK ----------");
    EXPECT_EQ(dump[2], "TITLE                                    = Characters Block - 1");

    // A block left unvalidated by a failed parse is dumped without raising.
    const TParsed broken = Parse("#NEXUS\nBEGIN TREES; TREE a = ] (1,2); END;\nBEGIN X; END[;");
    // The TREES block is already closed when the text breaks off inside the comment opened by
    // "END[", so it is still counted and can be dumped.
    EXPECT_FALSE(broken.Ok);
    ASSERT_EQ(broken.File->TreesBlockCount(), 1);
    const auto lines = broken.File->Dump();
    // The stray "]" belongs to the tree's text. Dump puts this message in place of the Newick
    // string, so the state of a failed file can still be printed.
    EXPECT_EQ(lines.back(),
              "NEWICK-0                                 = FAILED TO RETRIEVE NEWICK STRING");
}

} // namespace

} // namespace zelk
