// Alignment sessions opened as data: the integrity check, the sequences and
// the damaged files that are refused before anything is stored.
#include <gtest/gtest.h>

#include "core/MD_InputSeqData.h"
#include "core/MRuntimeProgressDlg.h"
#include "core/TActiveData.h"
#include "datafiles/MAlignSession.h"
#include "datafiles/MOpenDataFile.h"
#include "tests/datafiles/OpenDataFixture.h"
#include "tests/datafiles/ZasFile.h"
#include "tests/support/FileBytes.h"

namespace zelk {

namespace {

using zas::Build;

// The third sequence has a gap, and the second has the only ATGAAG, which the CRC test searches
// for.
const std::vector<zas::TZasSeq> Three = {
    {"one", "ATGAAACCC"}, {"two", "ATGAAGCCC"}, {"three", "ATG---CCA"}};

class AlignSessionTest : public OpenDataTest {
protected:
    // The active data is global, so it is closed here to keep one test's data out of the next.
    void TearDown() override {
        ActiveData().CloseAll();
        OpenDataTest::TearDown();
    }
    // Each call overwrites the same a.zas, so only the bytes written last can be opened.
    std::string Zas(const std::string& bytes) {
        WriteFile(Data + "a.zas", bytes);
        return Data + "a.zas";
    }
    static std::string Opening() { return std::string(ZELK_TEST_DATA_DIR) + "/opening/nuc.zlk"; }
    // Reads the residues up to their terminating zero, so a comparison checks the length as well.
    // It needs active sequence data.
    static std::string Seq(std::int32_t i) {
        return static_cast<const char*>(D_InputSeqData->OtuInfos->Otu(i)->Data);
    }
};

TEST_F(AlignSessionTest, AFileWithACorrectCrcOpensWithoutAQuestion) {
    ASSERT_TRUE(OpenDataFile(Zas(Build(Three)), false, true));
    ASSERT_NE(D_InputSeqData, nullptr);
    EXPECT_EQ(D_InputSeqData->NoOfTaxa, 3);
    EXPECT_EQ(D_InputSeqData->NoOfSites, 9);
    EXPECT_TRUE(D_InputSeqData->IsNuc);
    EXPECT_EQ(D_InputSeqData->OtuInfos->Otu(2)->Name, "three");
    EXPECT_EQ(Seq(2), "ATG---CCA");
    // An empty list shows that the CRC matched: a mismatch would have put up a question.
    EXPECT_TRUE(UI.Dialogs.empty());
    EXPECT_EQ(State.DataFileName(), Data + "a.zas");
}

TEST_F(AlignSessionTest, CodingProteinAndOlderLayoutsAreRead) {
    // The second flag of Build asks for coding data, which brings a named code table with it. The
    // first, when false, gives protein data.
    ASSERT_TRUE(OpenDataFile(Zas(Build(Three, true, true)), false, true));
    EXPECT_TRUE(D_InputSeqData->IsCoding);
    EXPECT_EQ(D_InputSeqData->CodeTableName, "Standard");
    ActiveData().CloseAll();
    ASSERT_TRUE(OpenDataFile(Zas(Build({{"p", "MKV"}, {"q", "MRV"}}, false)), false, true));
    EXPECT_TRUE(D_InputSeqData->IsAmino);
    ActiveData().CloseAll();
    // Version 110 has no CRC; a body below 110 lacks row 16.
    ASSERT_TRUE(OpenDataFile(Zas(Build(Three, true, false, 110, 109)), false, true));
    EXPECT_EQ(D_InputSeqData->NoOfTaxa, 3);
    ActiveData().CloseAll();
    ASSERT_TRUE(OpenDataFile(Zas(Build({{"solo", "ACGT"}})), false, true));
    EXPECT_EQ(D_InputSeqData->NoOfTaxa, 1);
    EXPECT_TRUE(UI.Dialogs.empty());
}

TEST_F(AlignSessionTest, AChangedByteAsksAboutTheCrcAndYesReadsAnyway) {
    std::string bytes = Build(Three);
    // Finds the second sequence and steps to its sixth base. Turning that G into T makes ATGAAGCCC
    // into ATGAATCCC, still valid DNA, so only the CRC can tell that the file changed.
    const std::size_t at = bytes.find("ATGAAG") + 5;
    bytes[at] = 'T';
    UI.Answers = {mrNo};
    EXPECT_FALSE(OpenDataFile(Zas(bytes), false, true));
    EXPECT_EQ(D_InputSeqData, nullptr);
    ASSERT_EQ(Shown().size(), 1u);
    // A search with rfind from position 0 can match only there, so this checks how the message
    // begins.
    EXPECT_EQ(Shown()[0].rfind("Cyclic Redundancy Check (CRC) has failed", 0), 0u);
    UI.Dialogs.clear();
    UI.Answers = {mrYes};
    ASSERT_TRUE(OpenDataFile(Zas(bytes), false, true));
    // The changed base is read as it stands: answering Yes accepts the data and does not repair
    // it.
    EXPECT_EQ(Seq(1), "ATGAATCCC");
}

// A file that is not an alignment session, or one without sequences, is
// refused with a message saying so: a failed open is never silent.
TEST_F(AlignSessionTest, NoMagicOrNoSequencesIsRefusedWithAMessage) {
    // Only the four signature bytes are replaced; the rest of the file is as Build made it.
    const std::string noMagic = Zas("#ZAT" + Build(Three).substr(4));
    EXPECT_FALSE(OpenDataFile(noMagic, false, true));
    EXPECT_EQ(Shown(), std::vector<std::string>{"The file " + noMagic +
                                                " is not an alignment session file, or it is "
                                                "damaged: it does not begin with the signature "
                                                "of one."});
    UI.Dialogs.clear();
    const std::string none = Zas(Build({}));
    EXPECT_FALSE(OpenDataFile(none, false, true));
    EXPECT_EQ(Shown(), std::vector<std::string>{"The alignment session file " + none +
                                                " holds no sequences."});
    EXPECT_EQ(D_InputSeqData, nullptr);
}

TEST_F(AlignSessionTest, DamagedFilesAreRefusedAndLeaveTheActiveData) {
    ASSERT_TRUE(OpenDataFile(Opening(), false, true));
    // Kept as a bare address so that each case can check that the very same object is still
    // active, not an equal copy read again.
    const TD_InputSeqData* active = D_InputSeqData.get();
    // Version 110 has no CRC, so the cut case below reaches the reader's own length checks and no
    // question comes first.
    const std::string good = Build(Three, true, false, 110);
    // Sequences are numbered from 0 in the messages, so "sequence 1" is the second one. The zero
    // byte case passes its length of 4, because the literal alone would end at the zero and give
    // just "AC".
    const struct {
        const char* Case;
        std::string Bytes;
        const char* Message;
    } cases[] = {
        {"unequal", Build({{"a", "ACGT"}, {"b", "ACG"}}),
         "Aligned sequences must be of equal lengths. (sequence 1 length is different)"},
        {"negative count", Build(Three, true, false, 112, 110, 3, std::string(64, 'A'), -5),
         "number of sequences (-5)"},
        {"absurd count", Build(Three, true, false, 112, 110, 3, std::string(64, 'A'), 1 << 30),
         "number of sequences (1073741824)"},
        {"editor text", Build(Three, true, false, 112, 110, 4096), "editor text is longer"},
        {"empty sequence", Build({{"a", ""}}), "sequence 0 is empty"},
        {"zero byte", Build({{"a", std::string("AC\0T", 4)}}), "sequence 0 holds a zero byte"},
        {"code table", Build(Three, true, false, 112, 110, 3, "ACGT"), "code table"},
        {"short header", "#ZAS\1\0", "shorter than its header"},
        {"cut", good.substr(0, good.size() - 10), "The file is damaged"},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that the count of one below means this file gave exactly one
        // message.
        UI.Dialogs.clear();
        EXPECT_FALSE(OpenDataFile(Zas(c.Bytes), false, true)) << c.Case;
        ASSERT_EQ(Shown().size(), 1u) << c.Case;
        EXPECT_NE(Shown()[0].find(c.Message), std::string::npos) << c.Case << ": " << Shown()[0];
        // The refusal must come before the old data is closed or replaced.
        EXPECT_EQ(D_InputSeqData.get(), active) << c.Case;
    }
    // The editor hook is told the file, with no line.
    ASSERT_FALSE(Windows.EditorCalls.empty());
    EXPECT_EQ(Windows.EditorCalls.back().Line, 0);
}

TEST_F(AlignSessionTest, SessionsLaidOutByHandOpen) {
    const std::string seeds = std::string(ZELK_TEST_DATA_DIR) + "/../../fuzz/corpus/zas/";
    for (const char* name : {"v112", "v110_coding", "v109_protein"}) {
        ActiveData().CloseAll();
        // This test calls the session reader directly, without OpenDataFile, so it supplies the
        // progress object itself.
        TRuntimeProgress progress;
        EXPECT_TRUE(ReadAlignSessionFile(seeds + name, progress)) << name;
    }
    EXPECT_TRUE(UI.Dialogs.empty());
}

TEST_F(AlignSessionTest, AFileCutAtAnyOffsetNeverOpens) {
    // The version without a CRC is used so that every cut must be caught by the reader itself.
    // With a CRC, a cut file could be stopped by the question alone.
    const std::string good = Build(Three, true, false, 110);
    // The bound leaves out the full length, since the whole file is good and would open. The first
    // round, with a cut at 0, tries an empty file.
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        EXPECT_FALSE(OpenDataFile(Zas(good.substr(0, cut)), false, true)) << cut;
        // Nothing was opened earlier in this test, so any data found here would have come from a
        // cut file.
        EXPECT_EQ(D_InputSeqData, nullptr) << cut;
    }
}

} // namespace

} // namespace zelk
