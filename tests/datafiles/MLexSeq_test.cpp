/*
 * Runs TLexSeq over small data files written as string literals and checks what the reader holds
 * afterwards. A file is a header, then labelled rows of characters in one or more blocks, with
 * gene, domain and label commands between them. Tests of good input call Read and look at the
 * finished reader. Tests of failures, captions or stopping call Make, then ReadHeader and ReadData
 * themselves, in that order, so that the step under test can be wrapped or prepared. Site and row
 * indices are counted from 0, while the lines named in messages are counted from 1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "datafiles/MLexSeq.h"
#include "tests/datafiles/ReaderFixture.h"

namespace zelk {

namespace {

// Three header lines: the body starts in line 4.
const std::string Dna = "#ZELK\n!Title T;\n!Format DataType=DNA;\n";
const std::string Prot = "#ZELK\n!Title T;\n!Format DataType=Protein;\n";

// The characters are copied up to their closing null within the one expression, so the result
// stays valid whatever happens later to the pointer that GetSequence returned or to the reader's
// rows.
std::string Seq(const TLexSeq& r, std::int32_t i) {
    return std::string(r.GetSequence(i).get());
}

class LexSeqTest : public ReaderTest {};

// Gap and missing symbols count as sites, so "ACGT-?" gives 6, and lower case is kept as written.
// The header names neither symbols nor a layout, so the '-', '?', '.' and snBlockwise expected
// here are the defaults.
TEST_F(LexSeqTest, SequentialTwoTaxa) {
    auto r = Read<TLexSeq>(Dna + "#one ACGT-?\n#two acgTNN\n");
    EXPECT_EQ(r->NoOfOtus(), 2);
    EXPECT_EQ(r->NoOfSites(), 6);
    EXPECT_EQ(r->DataType(), snNucleotide);
    EXPECT_EQ(r->DataFormat(), snBlockwise);
    EXPECT_EQ(r->OtuName(1), "two");
    EXPECT_EQ(Seq(*r, 0), "ACGT-?");
    EXPECT_EQ(Seq(*r, 1), "acgTNN");
    EXPECT_EQ(r->Title(), "T");
    EXPECT_EQ(r->IndelSym(), '-');
    EXPECT_EQ(r->MissingSym(), '?');
    EXPECT_EQ(r->IdenticalSym(), '.');
    EXPECT_TRUE(r->FormatSeen());
}

// An identical symbol must be looked up at the site in the whole row, not at the column in its
// block. The third block starts at site 20, so its first '.' takes site 20 of the first row, a T;
// column 0 would give the A of the first block. "..G.A" thus becomes "TTGCA".
TEST_F(LexSeqTest, InterleavedBlocksAndIdenticalSymbol) {
    // 10 + 10 + 5 sites; the second taxon's third block copies the first's.
    const std::string text = Dna + "#a ACGTACGTAC\n#b AAAAAAAAAA\n\n"
                                   "#a GGGGGCCCCC\n#b GGGGGTTTTT\n\n"
                                   "#a TTGCA\n#b ..G.A\n";
    auto r = Read<TLexSeq>(text);
    EXPECT_EQ(r->NoOfOtus(), 2);
    EXPECT_EQ(r->NoOfSites(), 25);
    EXPECT_EQ(Seq(*r, 0), "ACGTACGTACGGGGGCCCCCTTGCA");
    EXPECT_EQ(Seq(*r, 1), "AAAAAAAAAAGGGGGTTTTTTTGCA");
    std::int32_t taxa = 0, blocks = 0;
    // Both counts come back through the reference arguments. Six labelled rows over two taxa make
    // three blocks.
    r->CountBlocks(taxa, blocks);
    EXPECT_EQ(taxa, 2);
    EXPECT_EQ(blocks, 3);
}

// Rows are reserved from the declared counts when they fit the file and grow
// past a count that was too small; later blocks' labels written as in the
// first block keep that block's groups.
TEST_F(LexSeqTest, RowsGrowPastDeclaredCountsAndRepeatedLabelsKeepTheirGroups) {
    // The counts tried are none, too small (2), exact (25), far more than the file can hold
    // (2000000), and both numbers too large (3 and 30). The rows read must be the same each time,
    // since a declared count may only steer how memory is reserved, not what is stored.
    for (const char* declared : {"", " NSites=2", " NSites=25", " NSites=2000000",
                                 " NSeqs=2 NSites=25", " NSeqs=2 NSites=2", " NSeqs=3 NSites=30"}) {
        // The second block gives b without its group and the third writes A for a. Both still have
        // to join the rows of the first block, so names match regardless of case and a label
        // without a group does not clear the group already known.
        const std::string text = std::string("#ZELK\n!Format DataType=DNA") + declared +
                                 ";\n#a{g1} ACGTACGTAC\n#b{g2} AAAAAAAAAA\n\n"
                                 "#a{g1} GGGGGCCCCC\n#b GGGGGTTTTT\n\n"
                                 "#A{g1} TTGCA\n#b{g2} ..G.A\n";
        TScriptedReaderCallbacks callbacks;
        // Two answers cover the worst case, " NSeqs=3 NSites=30", where the number of sequences
        // and the number of sites are both wrong. With " NSeqs=2 NSites=2" just the sites differ.
        callbacks.Answers = {mrYes, mrYes}; // the count questions
        auto r = Read<TLexSeq>(text, callbacks);
        EXPECT_EQ(Seq(*r, 0), "ACGTACGTACGGGGGCCCCCTTGCA") << declared;
        EXPECT_EQ(Seq(*r, 1), "AAAAAAAAAAGGGGGTTTTTTTGCA") << declared;
        EXPECT_EQ(r->OtuGroup(0), "g1");
        EXPECT_EQ(r->OtuGroup(1), "g2");
        // The store takes the block itself; the reader no longer has it.
        EXPECT_EQ(std::string(r->TakeSequence(1).get()), "AAAAAAAAAAGGGGGTTTTTTTGCA");
        EXPECT_THROW(r->TakeSequence(1), Exception);
        // Rows in a shared block go with it.
        if (char* shared = r->SequenceInSharedBlock(0)) {
            EXPECT_EQ(std::string(shared), "ACGTACGTACGGGGGCCCCCTTGCA");
            const auto block = r->TakeSharedBlock();
            EXPECT_NE(block, nullptr);
            EXPECT_THROW(r->GetSequence(0), Exception);
        }
    }
}

// Blanks, line ends, bracketed comments and quoted text between the characters add no sites. Row a
// is put together from AC, GT, AC and GT, and row b from two lines of four.
TEST_F(LexSeqTest, CharactersMaySpreadOverLinesAndHoldComments) {
    auto r = Read<TLexSeq>(Dna + "#a AC [a comment] GT\n  AC \"quoted\" GT\n#b ACGT\nACGT\n");
    EXPECT_EQ(Seq(*r, 0), "ACGTACGT");
    EXPECT_EQ(Seq(*r, 1), "ACGTACGT");
}

// Missing=X is reported as 'x', so the symbol is stored in lower case. In row b the two dots stand
// at sites 2 and 3 and take V and '*' from row a, while the x at site 4 stays a missing symbol,
// which gives "mkV*x-".
TEST_F(LexSeqTest, ProteinLettersAndSymbols) {
    auto r = Read<TLexSeq>("#ZELK\n!Title T;\n!Format DataType=Protein Missing=X;\n"
                           "#a MKV*B-\n#b mk..x-\n");
    EXPECT_EQ(r->DataType(), snProtein);
    EXPECT_EQ(r->MissingSym(), 'x');
    EXPECT_EQ(Seq(*r, 1), "mkV*x-");
}

// Braces hold either plain parts in the order group, species, population, or parts marked
// "species." and "group.", which may come in another order. Underscores in a species name turn
// into blanks. The group Outgroup is stored in lower case and also sets the outgroup flag. The
// second block repeats b and c without braces and must not lose any of this.
TEST_F(LexSeqTest, LabelsKeepGroupsSpeciesAndOutgroup) {
    auto r = Read<TLexSeq>(Dna + "#a{g1|Homo_sapiens|p1} AC\n#b{Outgroup} AC\n"
                                 "#c{species.S_x|group.G} AC\n#a{g1} GG\n#b GG\n#c GG\n");
    EXPECT_EQ(r->NoOfOtus(), 3);
    EXPECT_EQ(r->OtuGroup(0), "g1");
    EXPECT_EQ(r->OtuSpecies(0), "Homo sapiens");
    EXPECT_EQ(r->OtuPopulation(0), "p1");
    EXPECT_EQ(r->OtuGroup(1), "outgroup");
    EXPECT_TRUE(r->IsOtuOutgroup(1));
    EXPECT_FALSE(r->IsOtuOutgroup(0));
    EXPECT_EQ(r->OtuGroup(2), "G");
    EXPECT_EQ(r->OtuSpecies(2), "S x");
}

// Each command opens a domain for the rows that follow it. FromSite and ToSite are both inclusive:
// six sites give 0 to 5, and the next four give 6 to 9. CodonStart is written from 1 but stored
// from 0, so 2 becomes 1.
TEST_F(LexSeqTest, DomainsDivideTheSites) {
    const std::string text = Dna + "!Domain=first Property=Coding CodonStart=2;\n"
                                   "#a ACGTAC\n#b ACGTAC\n"
                                   "!Gene=g2 [comment] Property=Intron;\n"
                                   "#a GGGG\n#b GGGG\n";
    auto r = Read<TLexSeq>(text);
    EXPECT_EQ(r->NoOfSites(), 10);
    ASSERT_EQ(r->NoOfDomains(), 2);
    const TDomainInfo* d0 = r->AllDomainInfo()->Items(0);
    EXPECT_EQ(d0->Name, "first");
    EXPECT_EQ(d0->FromSite, 0);
    EXPECT_EQ(d0->ToSite, 5);
    EXPECT_TRUE(d0->IsCoding);
    EXPECT_EQ(d0->CodonStart, 1);
    const TDomainInfo* d1 = r->AllDomainInfo()->Items(1);
    // A gene given without a domain name gets a domain name made from the gene's, with " data"
    // added.
    EXPECT_EQ(d1->Name, "g2 data");
    EXPECT_EQ(d1->GeneName, "g2");
    EXPECT_EQ(d1->FromSite, 6);
    EXPECT_EQ(d1->ToSite, 9);
    EXPECT_FALSE(d1->IsCoding);
    // The marks per site are built by this call, so it comes before AllSiteDomainMark is read.
    // Each mark points to the very TDomainInfo object in the domain list, which is why the
    // addresses are compared. Sites 5 and 6 are the two sides of the border.
    r->BuildSiteDomainMarks();
    EXPECT_EQ(r->AllSiteDomainMark()->Items(5), d0);
    EXPECT_EQ(r->AllSiteDomainMark()->Items(6), d1);
    EXPECT_EQ(r->AllSiteDomainMark()->Items(9), d1);
}

// DomainEnd closes d1 without opening a domain of its own, so three commands leave two domains.
// The rows give sites 0 to 3 to d1, 4 and 5 to none, and 6 and 7 to the gene. Code that walks the
// marks must therefore expect a null entry between two domains.
TEST_F(LexSeqTest, DomainEndLeavesLaterSitesOutside) {
    const std::string text = Dna + "!Domain=d1;\n#a ACGT\n#b ACGT\n!Domain=x Property=DomainEnd;\n"
                                   "#a GG\n#b GG\n!Gene=g;\n#a TT\n#b TT\n";
    auto r = Read<TLexSeq>(text);
    ASSERT_EQ(r->NoOfDomains(), 2);
    EXPECT_EQ(r->AllDomainInfo()->Items(0)->ToSite, 3);
    // The closing command's name does not carry over to the next gene.
    EXPECT_EQ(r->AllDomainInfo()->Items(1)->Name, "g data");
    EXPECT_EQ(r->AllDomainInfo()->Items(1)->FromSite, 6);
    r->BuildSiteDomainMarks();
    EXPECT_EQ(r->AllSiteDomainMark()->Items(3), r->AllDomainInfo()->Items(0));
    EXPECT_EQ(r->AllSiteDomainMark()->Items(4), nullptr);
    EXPECT_EQ(r->AllSiteDomainMark()->Items(5), nullptr);
    EXPECT_EQ(r->AllSiteDomainMark()->Items(6), r->AllDomainInfo()->Items(1));
}

// Here no row has been read when the command comes, yet its domain must still start at site 0 and
// end at 2. Property=Exon counts as coding, just as Property=Coding does.
TEST_F(LexSeqTest, CommandRightAfterTheHeaderIsReadFirst) {
    auto r = Read<TLexSeq>(Dna + "!Gene=cox1 Property=Exon;\n#a ACG\n#b ACG\n");
    ASSERT_EQ(r->NoOfDomains(), 1);
    EXPECT_EQ(r->AllDomainInfo()->Items(0)->Name, "cox1 data");
    EXPECT_TRUE(r->AllDomainInfo()->Items(0)->IsCoding);
    EXPECT_EQ(r->AllDomainInfo()->Items(0)->ToSite, 2);
}

TEST_F(LexSeqTest, WithoutDomainsOneDataDomainCoversAllSites) {
    auto r = Read<TLexSeq>(Dna + "#a ACG\n#b ACG\n");
    r->BuildSiteDomainMarks();
    ASSERT_EQ(r->NoOfDomains(), 1);
    EXPECT_EQ(r->AllDomainInfo()->Items(0)->Name, "Data");
    EXPECT_EQ(r->AllSiteDomainMark()->Items(2), r->AllDomainInfo()->Items(0));
    // The store takes both lists; the reader keeps neither.
    auto domains = r->TakeAllDomainInfo();
    auto marks = r->TakeAllSiteDomainMark();
    EXPECT_EQ(r->AllDomainInfo(), nullptr);
    EXPECT_EQ(marks->Items(0), domains->Items(0));
}

// A label statement follows the rows it describes, and its characters are matched to that block's
// sites from the left. "a_b" marks site 0 with a and site 2 with b, while '_' skips site 1 and
// makes no mark. The blank in "1 2" is not a label, so 1 goes to site 4 and 2 to site 5. That
// makes four marks in all, and a site without one reads as '_'.
TEST_F(LexSeqTest, MarksLabelTheSitesOfTheirBlock) {
    const std::string text = Dna + "#a ACGT\n#b ACGT\n!Label a_b;\n#a GG\n#b GG\n!Label [c] 1 2;\n";
    auto r = Read<TLexSeq>(text);
    ASSERT_EQ(r->NoOfMarks(), 4);
    EXPECT_EQ(r->MarkSite(0), 0);
    EXPECT_EQ(r->MarkLabel(1), 'b');
    EXPECT_EQ(r->MarkSite(1), 2);
    EXPECT_EQ(r->MarkSite(2), 4);
    EXPECT_EQ(r->MarkSite(3), 5);
    r->BuildSiteDomainMarks();
    EXPECT_EQ(r->AllSiteDomainMark()->SiteLabel(0), 'a');
    EXPECT_EQ(r->AllSiteDomainMark()->SiteLabel(1), '_');
    EXPECT_EQ(r->AllSiteDomainMark()->SiteLabel(3), '_');
    EXPECT_EQ(r->AllSiteDomainMark()->SiteLabel(5), '2');
}

// The same letter can be valid or not depending on the data type, and options may come in either
// order. Missing=A is therefore refused for DNA even when it is written before DataType=DNA.
TEST_F(LexSeqTest, SymbolsChecksFollowTheDataType) {
    struct TCase {
        std::string Format;
        bool Ok;
    };
    const TCase cases[] = {
        {"DataType=DNA Missing=N", true},
        {"DataType=DNA Missing=A", false},
        {"Missing=A DataType=DNA", false}, // checked again at the end of the statement
        {"Indel=* DataType=DNA", false},
        {"DataType=Protein Missing=X", true},
        {"Missing=B DataType=Protein", false},
        {"Identical=O DataType=Protein", true},
        {"Missing=A", true}, // no data type: nothing to check against
    };
    for (const auto& c : cases) {
        // Just the header is read, so the row after it plays no part and the outcome rests on the
        // Format statement alone.
        auto r = Make<TLexSeq>("#ZELK\n!Title T;\n!Format " + c.Format + ";\n#a -\n");
        if (c.Ok) {
            EXPECT_NO_THROW(r->ReadHeader()) << c.Format;
        } else {
            try {
                r->ReadHeader();
                // ADD_FAILURE records the fault and lets the loop go on to the remaining formats,
                // whereas FAIL would leave the test at the first one.
                ADD_FAILURE() << c.Format << ": accepted";
            } catch (const EParserError& e) {
                EXPECT_EQ(e.Message(), "Invalid Property (in line 3)") << c.Format;
            }
        }
    }
}

TEST_F(LexSeqTest, FormatOptionsSetTheirFields) {
    auto r =
        Read<TLexSeq>("#ZELK\n!Title T;\n!Format DataType=rna NSeqs=2 NSites=3 "
                      "DataFormat=NonInterleaved MatchChar=I Indel=o CodeTable=Vertebrate_Mito;\n"
                      "#a ACG\n#b ioi\n");
    EXPECT_EQ(r->DataFormat(), snContinuous);
    EXPECT_EQ(r->IdenticalSym(), 'i');
    EXPECT_EQ(r->CodeTable(), "Vertebrate_Mito");
    EXPECT_EQ(Seq(*r, 1), "AoG");
    const auto& info = r->InfoList();
    EXPECT_NE(std::find(info.begin(), info.end(), "NSites=3"), info.end());
}

TEST_F(LexSeqTest, CountMismatchAsksAndYesKeepsWhatWasRead) {
    const std::string text = "#ZELK\n!Title T;\n!Format DataType=DNA NSites=100 NTaxa=2;\n"
                             "#a " +
                             std::string(98, 'A') + "\n#b " + std::string(98, 'C') + "\n";
    TScriptedReaderCallbacks yes;
    yes.Answers = {mrYes};
    auto r = Read<TLexSeq>(text, yes);
    EXPECT_EQ(r->NoOfSites(), 98);
    ASSERT_EQ(yes.Questions.size(), 1u);
    EXPECT_EQ(yes.Questions[0], "The specified number of sites in the format statement (100) does "
                                "not match the number of sites found by ZELK (98).  Ignore the "
                                "difference and proceed with what ZELK read?");
    EXPECT_EQ(yes.QuestionButtons, mbYesNo);

    TScriptedReaderCallbacks no;
    no.Answers = {mrNo};
    // A fresh reader is needed for the second answer. Make leaves the reading to the test, so just
    // ReadData, where the refusal is raised, stands inside the try block.
    auto s = Make<TLexSeq>(text, no);
    s->ReadHeader();
    try {
        s->ReadData();
        FAIL();
    } catch (const EParserError& e) {
        EXPECT_EQ(e.Message(), "The specified number of sites in the format statement (100) does "
                               "not match the number of sites found by ZELK (98).   (in line 6)");
    }
}

TEST_F(LexSeqTest, TaxaCountMismatchAsks) {
    TScriptedReaderCallbacks cb;
    cb.Answers = {mrYes};
    auto r = Read<TLexSeq>("#ZELK\n!Title T;\n!Format DataType=DNA NSeqs=3;\n#a A\n#b A\n", cb);
    EXPECT_EQ(r->NoOfOtus(), 2);
    ASSERT_EQ(cb.Questions.size(), 1u);
    // rfind with a start position of 0 can match just at the beginning, so a result of 0 means
    // that the question starts with this text.
    EXPECT_EQ(
        cb.Questions[0].rfind("The specified number of sequences in the format statement (3)", 0),
        0u);
}

TEST_F(LexSeqTest, ProgressAndCaptions) {
    TScriptedReaderCallbacks cb;
    std::string text = Dna;
    for (int i = 0; i < 50; ++i)
        text += "#t" + std::to_string(i) + " " + std::string(400, 'C') + "\n";
    auto r = Make<TLexSeq>(text, cb);
    // Progress bar and status label are switched on before ReadHeader because the expected
    // captions include the one shown while the Format statement is read.
    r->SetProgressBar();
    r->SetStatusLabel();
    r->ReadHeader();
    r->ReadData();
    // The runs taken straight from the buffer count like single characters.
    EXPECT_GE(cb.Percent, 95);
    EXPECT_LE(cb.Percent, 101);
    EXPECT_EQ(cb.Position, 100);
    EXPECT_EQ(cb.Captions, (std::vector<std::string>{"", "Reading Format statement",
                                                     "Reading sequences", "Done Reading"}));
}

TEST_F(LexSeqTest, ErrorPositionAfterARun) {
    auto r = Make<TLexSeq>(Dna + "#a AAAAJ\n");
    r->ReadHeader();
    EXPECT_THROW(r->ReadData(), EParserError);
    EXPECT_EQ(r->ErrorLine(), 3);
    EXPECT_EQ(r->ErrorColumn(), 8); // just after the J
}

TEST_F(LexSeqTest, StopDuringTheSequences) {
    TScriptedReaderCallbacks cb;
    cb.StopAfter = 5;
    std::string text = Dna;
    for (int i = 0; i < 20; ++i)
        text += "#t" + std::to_string(i) + " " + std::string(500, 'A') + "\n";
    auto r = Make<TLexSeq>(text, cb);
    r->SetProgressBar();
    r->SetStopButton();
    r->ReadHeader();
    try {
        r->ReadData();
        FAIL();
    } catch (const EParserError&) {
        FAIL() << "not a parse error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "User aborted process...");
    }
}

TEST_F(LexSeqTest, GetSequenceIndexOverrun) {
    auto r = Read<TLexSeq>(Dna + "#a A\n#b A\n");
    // With two rows the valid indices are 0 and 1, so these are the nearest values on either side.
    for (const std::int32_t i : {-1, 2}) {
        try {
            r->GetSequence(i);
            FAIL() << i;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Index overrun in TLexSeq.");
        }
    }
}

class LexSeqErrors : public ReaderTest, public ::testing::WithParamInterface<TReaderErrorCase> {};

TEST_P(LexSeqErrors, FailWithTheMessageAndLine) {
    const auto& c = GetParam();
    auto r = Make<TLexSeq>(c.Input);
    // Header and data are read in one try block, so a case may fail in either step. Each case
    // gives the bare message and the line counted from 1, and the suffix is added when comparing.
    try {
        r->ReadHeader();
        r->ReadData();
        FAIL() << "no error";
    } catch (const EParserError& e) {
        EXPECT_EQ(e.Message(), c.Message + " (in line " + std::to_string(c.Line) + ")");
        EXPECT_EQ(e.HelpContext(), 4525);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LexSeqErrors,
    ::testing::Values(
        TReaderErrorCase{"unknown command", Dna + "#a A\n!Foo=1;\n",
                         "All command statements in sequence data files must begin with gene, "
                         "domain or mark keywords.",
                         5},
        TReaderErrorCase{"domain after short block", Dna + "#a A\n#b A\n#a C\n!Domain=d;\n",
                         "Previous block did not contain enough sequences.", 7},
        TReaderErrorCase{"label after short block", Dna + "#a A\n#b A\n#a C\n!Label a;\n",
                         "Previous block did not contain enough sequences.", 7},
        TReaderErrorCase{"label without sites", Dna + "#a A\n#b A\n!Label a;\n!Label b;\n",
                         "No sequence data in the current block, so Mark statement is invalid.", 7},
        // A command right after the header is read as a gene/domain command.
        TReaderErrorCase{"label right after the header", Dna + "!Label a;\n",
                         "Label is not a valid variable. ", 4},
        TReaderErrorCase{"stray semicolon", Dna + "#a AC;\n", "Unexpected symbol : ;", 4},
        TReaderErrorCase{"stray symbol", Dna + "ACGT\n", "Unexpected symbol : ACGT", 4},
        TReaderErrorCase{"short last block", Dna + "#a A\n#b A\n#a C\n",
                         "Expecting : 2, but found only : 1 sequences in the last block.", 7},
        TReaderErrorCase{"no sequences", Dna, "No sequences found", 4},
        TReaderErrorCase{"empty sequences", Dna + "#a\n#b\n", "All Sequences are of length zero",
                         6},
        TReaderErrorCase{"duplicate name", Dna + "#a A\n#b A\n#b A\n",
                         "ZELK has detected two sequences with the same name, but the data does "
                         "not appear to be in proper interleaved format.  Check for duplicate "
                         "names.",
                         6},
        TReaderErrorCase{"blocks of different size",
                         Dna + "!Domain=x;\n#a A\n#b A\n!Domain=y;\n#c A\n#a C\n",
                         "Different blocks appear to have different number of sequences", 9},
        TReaderErrorCase{"new names after a split first block",
                         Dna + "#a A\n#b A\n!Label a;\n#c A\n#d A\n#a C\n#b C\n",
                         "Different blocks appear to have different number of sequences", 11},
        TReaderErrorCase{"other order", Dna + "#a AC\n#b AC\n#c AC\n#a GG\n#c GG\n",
                         "Expecting Sequence b, but found c.", 8},
        TReaderErrorCase{"other order later", Dna + "#a AC\n#b AC\n#a GG\n#c GG\n",
                         "Expecting Sequence b, but found c.", 7},
        TReaderErrorCase{"conflicting group", Dna + "#a AC\n#b{g1} AC\n#a GG\n#b{g2} GG\n",
                         "Conflicting Group designations [b,g2 for Sequence b.", 7},
        TReaderErrorCase{"digit in a sequence", Dna + "#a AC\n#b A1\n", "Invalid base found: 1", 5},
        TReaderErrorCase{"invalid after a long run",
                         Dna + "#a " + std::string(5000, 'A') + "\nACJ\n", "Invalid base found: J",
                         5},
        TReaderErrorCase{"protein J", Prot + "#a MKJ\n", "Invalid base found: J", 4},
        TReaderErrorCase{"no data type", "#ZELK\n!Title T;\n#a AC\n", "Invalid base found: A", 3},
        TReaderErrorCase{"identical in first", Dna + "#a A.C\n#b AAC\n",
                         "Cannot use identical symbol in the first sequence", 4},
        TReaderErrorCase{"identical in first of block", Dna + "#a AC\n#b AC\n#a .G\n#b GG\n",
                         "Cannot use identical symbol in the first sequence", 6},
        TReaderErrorCase{"unequal lengths", Dna + "#a ACG\n#b AC\n",
                         "Aligned sequences must be equal lengths.", 6},
        TReaderErrorCase{"no gene or domain name", Dna + "!Property=Coding;\n#a A\n",
                         "No Gene/Domain name given.", 4},
        TReaderErrorCase{"domain without semicolon", Dna + "#a A\n!Domain=d\n#a C\n",
                         " all command statements should end with a semicolon.", 6},
        TReaderErrorCase{"domain at end of file", Dna + "#a A\n!Domain=d", "Symbol Expected", 5},
        TReaderErrorCase{"mark without semicolon", Dna + "#a AC\n#b AC\n!Label ab\n#a C\n",
                         "All mark statements must end with a semicolon", 7},
        TReaderErrorCase{"mark at end of file", Dna + "#a AC\n#b AC\n!Label a",
                         "All mark statements must end with a semicolon", 6},
        TReaderErrorCase{"too many marks", Dna + "#a AC\n#b AC\n!Label abc;\n",
                         "Mark statements contains too many labels", 6},
        TReaderErrorCase{"invalid mark", Dna + "#a AC\n#b AC\n!Label a.;\n",
                         "Invalid site mark found.", 6},
        TReaderErrorCase{"data type distance", "#ZELK\n!Format DataType=Distance;\n",
                         "Invalid Property", 2},
        TReaderErrorCase{"layout lower-left", "#ZELK\n!Format DataFormat=LowerLeft;\n",
                         "Invalid Property", 2},
        TReaderErrorCase{"property end", Dna + "!Domain=d Property=End;\n", "Invalid Property", 4},
        TReaderErrorCase{"other keyword", "#ZELK\n!Format NLoci=3;\n",
                         "Invalid statement in the Format command.", 2},
        TReaderErrorCase{"same symbols", "#ZELK\n!Title T;\n!Format Missing=-;\n#a A\n",
                         "Gap, missing, and Identical site symbols must be different.", 4},
        TReaderErrorCase{"same symbols later", "#ZELK\n!Format Identical=? Indel=x;\n",
                         "Gap, missing, and Identical site symbols must be different.", 3},
        TReaderErrorCase{"negative sequences", "#ZELK\n!Format DataType=DNA\nNSeqs=-2;\n",
                         "The number of sequences (NSeqs=-2) must not be negative.", 3},
        TReaderErrorCase{"negative sites", "#ZELK\n!Format NSites=-1;\n",
                         "The number of sites (NSites=-1) must not be negative.", 2},
        TReaderErrorCase{"codon start at the integer minimum",
                         Dna + "!Gene=g Property=Coding CodonStart=-2147483648;\n#a ACG\n",
                         "CodonStart must be 1, 2 or 3, not -2147483648.", 4},
        TReaderErrorCase{"codon start one above the minimum",
                         Dna + "#a ACG\n!Domain=d Property=Coding\nCodonStart=-2147483647;\n",
                         "CodonStart must be 1, 2 or 3, not -2147483647.", 6},
        TReaderErrorCase{"codon start 0", Dna + "!Domain=d Property=Exon CodonStart=0;\n",
                         "CodonStart must be 1, 2 or 3, not 0.", 4},
        TReaderErrorCase{"codon start 4", Dna + "!Domain=d Property=Exon CodonStart=4;\n",
                         "CodonStart must be 1, 2 or 3, not 4.", 4}));

// The same data read in one buffer and across refills of lines near the
// buffer's size give the same result.
TEST_F(LexSeqTest, BufferRefillsDoNotChangeTheData) {
    const int taxa = 3, sites = 30000;
    std::vector<std::string> seqs;
    for (int t = 0; t < taxa; ++t) {
        std::string s;
        // The factor t + 3 makes the rows differ, and i / 7 shifts the pattern every seven sites,
        // so characters lost or doubled at a refill are likely to show. For t = 1 the product is a
        // multiple of 4 and drops out, leaving runs of seven equal letters.
        for (int i = 0; i < sites; ++i)
            s += "ACGT"[(i * (t + 3) + i / 7) % 4];
        seqs.push_back(s);
    }
    // Row 2 would have A here, as (7 * 5 + 1) % 4 is 0, while row 0 has G, as (7 * 3 + 1) % 4 is
    // 2. The last check can therefore tell a resolved dot from the original letter.
    seqs[2][7] = '.';
    // Compact: short lines, the whole file in one buffer.
    std::string compact = Dna;
    for (int t = 0; t < taxa; ++t) {
        compact += "#t" + std::to_string(t) + "\n";
        // 30000 is not a multiple of 70, so the last piece has 40 characters; substr stops at the
        // end of the string by itself.
        for (int i = 0; i < sites; i += 70)
            compact += seqs[t].substr(i, 70) + "\n";
    }
    ASSERT_LT(compact.size(), TTokenizer::BufferSize);
    // Long lines: two blocks, each sequence line padded to near the buffer's
    // size, a comment running across refills.
    std::string wide = Dna + "[a comment\n" + std::string(99990, ' ') + "\nover lines]\n";
    for (int b = 0; b < 2; ++b)
        for (int t = 0; t < taxa; ++t) {
            std::string line =
                "#t" + std::to_string(t) + " " + seqs[t].substr(b * (sites / 2), sites / 2);
            // Subtracting b * 3 + t makes each line one character shorter than the one before,
            // from 99996 down to 99991 with the line end. Line ends and buffer ends thus do not
            // keep the same distance from line to line.
            line += std::string(99995 - line.size() - (b * 3 + t), ' ') + "\n";
            wide += line;
        }
    // This guards the purpose of the test: if the buffer grew beyond a fifth of this text, the
    // wide form would no longer need several refills.
    ASSERT_GT(wide.size(), 5 * TTokenizer::BufferSize);
    auto one = Read<TLexSeq>(compact);
    auto many = Read<TLexSeq>(wide);
    ASSERT_EQ(one->NoOfSites(), sites);
    ASSERT_EQ(many->NoOfSites(), sites);
    for (int t = 0; t < taxa; ++t)
        EXPECT_EQ(Seq(*one, t), Seq(*many, t)) << t;
    EXPECT_EQ(Seq(*one, 2)[7], seqs[0][7]);
}

} // namespace

} // namespace zelk
