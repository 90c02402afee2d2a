/*
 * Runs sequence data through the two store entry points, one for alignment sessions and one for
 * FASTA readers, and inspects the global data set they build. Successful stores are checked for
 * copied residues, coding state, code table and the questions put to the user. Refused ones must
 * show exactly one dialog and leave the globals null. The scripted answers have to be set before a
 * store is called, since the questions come up during the call.
 */
#include <gtest/gtest.h>

#include "core/CodeTables.h"
#include "core/MD_InputSeqData.h"
#include "core/MD_Sequences.h"
#include "core/MVS_SeqDataExplorer.h"
#include "core/TActiveData.h"
#include "datafiles/MDataFileInfo.h"
#include "datafiles/MStoreActiveData.h"
#include "tests/datafiles/OpenDataFixture.h"

namespace zelk {

namespace {

class StoreSeqDataTest : public OpenDataTest {
protected:
    // A successful store leaves its data set in globals, so it is closed here before the base
    // fixture goes; otherwise the next test would start with it.
    void TearDown() override {
        ActiveData().CloseSeqData();
        OpenDataTest::TearDown();
    }
    // Reads the taxon's data as NUL-terminated text. A store must have succeeded first, because
    // the global data set is dereferenced unchecked.
    static std::string Sequence(std::int32_t taxon) {
        return static_cast<const char*>(D_InputSeqData->OtuInfos->Otu(taxon)->Data);
    }
    TRuntimeProgress Progress;
};

// Builds three sequences of nine sites each, matching the counts 3 and 9 that the tests pass to
// the store.
std::unique_ptr<TSequenceList> Session(bool coding) {
    auto list = std::make_unique<TSequenceList>();
    list->IsCoding = coding;
    for (const char* name : {"a", "b", "c"}) {
        auto seq = std::make_unique<TSequence>();
        seq->SeqName = name;
        seq->SetSeqData("ATGAAACCC");
        list->Add(std::move(seq));
    }
    return list;
}

TEST_F(StoreSeqDataTest, AlignmentSessionDataOutliveTheSessionList) {
    auto list = Session(false);
    ASSERT_TRUE(StoreAlignSessionData("s.zas", 3, 9, true, *list, "", "", Progress));
    list.reset(); // the data set keeps its own copies
    EXPECT_EQ(Sequence(2), "ATGAAACCC");
    EXPECT_EQ(D_InputSeqData->OtuInfos->Otu(1)->Name, "b");
    EXPECT_FALSE(D_InputSeqData->IsCoding);
    EXPECT_NE(V_SeqDataExplorer, nullptr); // always with views
    EXPECT_EQ(State.Told, std::vector<std::string>{"s.zas|fasta file||snNucleotide"});
    EXPECT_TRUE(UI.Dialogs.empty());
}

TEST_F(StoreSeqDataTest, CodingAlignmentSessionUsesItsOwnCodeTable) {
    const auto list = Session(true);
    // The session already states that it is coding and brings its table, so neither the coding
    // question nor the genetic code dialog may appear.
    ASSERT_TRUE(StoreAlignSessionData("s.zas", 3, 9, true, *list, "Vertebrate Mitochondrial",
                                      GetCodeTable(1), Progress));
    EXPECT_TRUE(D_InputSeqData->IsCoding);
    EXPECT_EQ(D_InputSeqData->CodeTableName, "Vertebrate Mitochondrial");
    EXPECT_EQ(D_InputSeqData->GetCodeTable(), GetCodeTable(1));
    EXPECT_EQ(Windows.GeneticCodeDialogs, 0);
    EXPECT_TRUE(UI.Dialogs.empty());
}

TEST_F(StoreSeqDataTest, AShortSequenceFailsTheStoreAndLeavesNothing) {
    auto list = Session(false);
    // Sequence b now has 3 sites while the call declares 9. The message must name the length
    // found, and everything built up to that point must be gone.
    list->Items(1).SetSeqData("ATG");
    EXPECT_FALSE(StoreAlignSessionData("s.zas", 3, 9, true, *list, "", "", Progress));
    EXPECT_EQ(D_InputSeqData, nullptr);
    EXPECT_EQ(VS_SeqDataExplorer, nullptr);
    EXPECT_EQ(V_SeqDataExplorer, nullptr);
    EXPECT_EQ(TaxaGpsDlg, nullptr);
    EXPECT_EQ(GeneDomainDlg, nullptr);
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_NE(UI.Dialogs[0].Text.find("3 sites"), std::string::npos);
}

TEST_F(StoreSeqDataTest, FastaNucleotidesAskOnceAndNoLeavesThemNonCoding) {
    TDataFileInfo info("f.fas");
    info.SetDataType(snNucleotide);
    info.SetGapSymbol('-');
    info.SetMissingSymbol('?');
    info.SetIdenticalSymbol('.');
    const std::vector<std::string> names{"x", "y", "z"};
    const std::vector<std::string> seqs{"ATGAAA", "ATGAAG", "ATGCAA"};
    // With mrNo the store stops asking: one question is recorded and the genetic code dialog stays
    // unopened.
    UI.Answers = {mrNo};
    ASSERT_TRUE(StoreFastaSeqData(info, 3, 6, names, seqs, Progress, true));
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Text, "Protein-coding nucleotide sequence data?");
    EXPECT_FALSE(D_InputSeqData->IsCoding);
    EXPECT_EQ(D_InputSeqData->AllDomainInfo->Items(0)->Name, "Data");
    EXPECT_EQ(Windows.GeneticCodeDialogs, 0);

    // The recorder is emptied and the same data are stored again while the first data set is still
    // open. The second store must replace it, and mrYes now leads on to the genetic code dialog.
    UI.Dialogs.clear();
    UI.Answers = {mrYes};
    Windows.GeneticCodeAnswer = mrOK;
    ASSERT_TRUE(StoreFastaSeqData(info, 3, 6, names, seqs, Progress, true));
    EXPECT_EQ(Windows.GeneticCodeDialogs, 1);
    EXPECT_TRUE(D_InputSeqData->IsCoding);
    EXPECT_EQ(D_InputSeqData->CodeTableName, "Standard");
}

// Whatever a reader hands over, the store holds only what every reader
// allows: residues of the data type, named sequences, each name once.
TEST_F(StoreSeqDataTest, RefusesWhatNoReaderMayHandOver) {
    // Sites in the messages count from 1, so the 5 in AC5T is at site 3. Names are compared
    // without regard to case, which makes a and A duplicates, and a name of blanks counts as
    // empty. The control byte row gives its length explicitly, because a plain literal would end
    // at the NUL.
    const struct {
        const char* What;
        std::vector<std::string> Names, Rows;
        std::string Message;
    } cases[] = {
        {"a digit",
         {"a", "b"},
         {"ACGT", "AC5T"},
         "Invalid base found.  Expecting a nucleotide base, but found '5' at site 3 of sequence "
         "b."},
        {"a control byte",
         {"a", "b"},
         {"ACGT", std::string("AC\0T", 4)},
         "Invalid base found.  Expecting a nucleotide base, but found the byte 0x00 at site 3 of "
         "sequence b."},
        {"the identical symbol",
         {"a", "b"},
         {"ACGT", "AC.T"},
         "Invalid base found.  Expecting a nucleotide base, but found '.' at site 3 of sequence "
         "b."},
        {"a name given twice",
         {"a", "A"},
         {"ACGT", "ACGT"},
         "The name 'A' is given to more than one sequence; every sequence needs its own name."},
        {"a control character in a name",
         {"a", "b\x1b"},
         {"ACGT", "ACGT"},
         "The name of a sequence holds a control character."},
        {"an empty name",
         {"a", " "},
         {"ACGT", "ACGT"},
         "A sequence has no name; every sequence needs its own name."},
        {"no sequences", {}, {}, "The file holds no sequences."},
    };
    TDataFileInfo info("f.fas");
    info.SetDataType(snNucleotide);
    info.SetGapSymbol('-');
    info.SetMissingSymbol('?');
    // The symbol is declared here and yet refused in the rows: a reader has to replace it by the
    // residue it stands for before the hand-over.
    info.SetIdenticalSymbol('.');
    for (const auto& c : cases) {
        // Emptying the recorder lets each case demand exactly one dialog of its own.
        UI.Dialogs.clear();
        EXPECT_FALSE(StoreFastaSeqData(info, static_cast<std::int32_t>(c.Names.size()), 4, c.Names,
                                       c.Rows, Progress, true))
            << c.What;
        ASSERT_EQ(UI.Dialogs.size(), 1u) << c.What;
        EXPECT_EQ(UI.Dialogs[0].Text, c.Message) << c.What;
        EXPECT_EQ(D_InputSeqData, nullptr) << c.What;
    }
}

TEST_F(StoreSeqDataTest, ADataTypeTheStoresCannotHoldIsRefused) {
    TDataFileInfo info("f.fas");
    // Distances are a valid type for a file but not for a sequence store, so the call fails even
    // though the single name and residue would pass.
    info.SetDataType(snDistance);
    EXPECT_FALSE(StoreFastaSeqData(info, 1, 1, {"x"}, {"A"}, Progress, true));
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_NE(UI.Dialogs[0].Text.find("must be nucleotide or protein"), std::string::npos);
    EXPECT_EQ(D_InputSeqData, nullptr);
}

} // namespace

} // namespace zelk
