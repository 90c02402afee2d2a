// Data sessions: the writer of sequence data, the reader of both kinds, round
// trips over the example data and a damage table over a small session.
#include <gtest/gtest.h>

#include <cstring>

#include "core/BinaryStreamIO.h"
#include "core/MD_InputDistData.h"
#include "core/MD_InputSeqData.h"
#include "core/MD_Sequences.h"
#include "core/MVS_DistDataExplorer.h"
#include "core/MVS_SeqDataExplorer.h"
#include "core/TActiveData.h"
#include "datafiles/MDataSession.h"
#include "datafiles/MOpenDataFile.h"
#include "tests/datafiles/OpenDataFixture.h"
#include "tests/support/FileBytes.h"

namespace zelk {

namespace {

std::string Example(const std::string& name) {
    return std::string(ZELK_TEST_DATA_DIR) + "/../../resources/Private/prototyper/" + name;
}
std::string Opening(const std::string& name) {
    return std::string(ZELK_TEST_DATA_DIR) + "/opening/" + name;
}

class DataSessionTest : public OpenDataTest {
protected:
    // The active data live in globals that outlast the fixture, so they are closed here; otherwise
    // one test's data would still be active when the next one starts. The base class is torn down
    // last.
    void TearDown() override {
        ActiveData().CloseAll();
        OpenDataTest::TearDown();
    }
    // Saves the active data (sequence data first) and answers the bytes.
    std::string Save(const std::string& name) {
        const std::string path = Data + name;
        if (D_InputSeqData)
            D_InputSeqData->SaveSession(path);
        else
            D_InputDistData->SaveSession(path);
        return ReadFile(path);
    }
    // Opens a file and saves it at once, giving the bytes of a first-generation session for later
    // comparison. EXPECT_TRUE is used because the ASSERT macros return without a value and cannot
    // stand in a function that returns a string.
    std::string SessionOf(const std::string& file) {
        EXPECT_TRUE(OpenDataFile(file, false, true)) << file;
        return Save("first.zdsx");
    }
};

// ---- Round trips ------------------------------------------------------------------

TEST_F(DataSessionTest, EachExampleSurvivesASessionByteForByte) {
    // The four files cover nucleotide, coding, protein and distance data. Each goes through open,
    // save, close, reopen and save again, and the two saved files must be identical. A field that
    // is written but not restored would show up as a difference in the second file.
    for (const char* name : {"nuc.zlk", "cnuc.zlk", "prot.zlk", "dist.zlk"}) {
        ActiveData().CloseAll();
        const std::string first = SessionOf(Example(name));
        ASSERT_GT(first.size(), 100u) << name;
        EXPECT_EQ(first.substr(0, 4), "#ZDS") << name;
        EXPECT_EQ(first.substr(first.size() - 4), "#ZDS") << name;
        // Closing first means the second save can draw just on what the reader restored, not on
        // data still in memory from the example file.
        ActiveData().CloseAll();
        ASSERT_TRUE(OpenDataFile(Data + "first.zdsx", false, true)) << name;
        EXPECT_EQ(Save("second.zdsx"), first) << name;
    }
    EXPECT_TRUE(UI.Dialogs.empty());
}

TEST_F(DataSessionTest, ARestoredSessionHoldsTheDataAndTheViewSettings) {
    ASSERT_TRUE(OpenDataFile(Example("cnuc.zlk"), false, true));
    // This reference points into the active data, which CloseAll ends below. Whatever is compared
    // after the reload is therefore copied into locals before that call.
    TD_InputSeqData& before = *D_InputSeqData;
    // The values are chosen to differ from one another so that swapped fields are noticed: the end
    // site 9 and the last text, A-TG, are looked up again after the reload.
    before.FSearchResults.push_back(std::make_unique<TSearchResult>(3, 1, 9, "ATG", "ATG", "A-TG"));
    before.OtuInfos->Otu(2)->IsHidden = true;
    VS_SeqDataExplorer->HighlightColour = 0x00FF00;
    // Flags 0 and 20 are the two ends of the 21 flag bytes that a session stores, the same 21 that
    // Offsets steps over. Flag 7 lies between them and is also visible through ViewFlags. Flag 1
    // stays unset, so a shift by one place would be caught.
    VS_SeqDataExplorer->SetSessionFlag(0, true);
    VS_SeqDataExplorer->SetSessionFlag(7, true); // a view flag
    VS_SeqDataExplorer->SetSessionFlag(20, true);
    VS_SeqDataExplorer->FontName = "Courier";
    VS_SeqDataExplorer->ViewTexts = {"one", "two"};
    // The first value is below the lowest one a session stores and the second is above it, so both
    // the raising to 1 and the plain copy are exercised.
    VS_SeqDataExplorer->ViewValues = {0, 7};
    const std::string expectedName = before.OtuInfos->Otu(5)->Name;
    const std::string expectedSeq = static_cast<const char*>(before.OtuInfos->Otu(5)->Data);
    const std::int32_t codons = before.Codon1stPos->Count();
    const std::string first = Save("s.zdsx");
    // Both settings below 1 are saved as 1, and the view state holds 1 after.
    EXPECT_EQ(VS_SeqDataExplorer->ViewValues[0], 1);

    ActiveData().CloseAll();
    ASSERT_TRUE(OpenDataFile(Data + "s.zdsx", false, true));
    const TD_InputSeqData& after = *D_InputSeqData;
    EXPECT_TRUE(after.IsNuc);
    EXPECT_TRUE(after.IsCoding);
    EXPECT_EQ(after.NoOfTaxa, 70);
    EXPECT_EQ(after.NoOfSites, 633);
    EXPECT_EQ(after.OtuInfos->Otu(5)->Name, expectedName);
    EXPECT_EQ(static_cast<const char*>(after.OtuInfos->Otu(5)->Data), expectedSeq);
    EXPECT_TRUE(after.OtuInfos->Otu(2)->IsHidden);
    EXPECT_EQ(after.Codon1stPos->Count(), codons);
    EXPECT_EQ(after.CodeTableName, "Standard");
    EXPECT_EQ(after.GetCodeTable().size(), 64u);
    ASSERT_EQ(after.AllDomainInfo->Count(), 1);
    EXPECT_EQ(after.AllDomainInfo->Items(0)->Name, "Data");
    ASSERT_EQ(after.FSearchResults.size(), 1u);
    EXPECT_EQ(after.FSearchResults[0]->MatchedSegment, "A-TG");
    EXPECT_EQ(after.FSearchResults[0]->EndSite, 9);
    EXPECT_EQ(VS_SeqDataExplorer->HighlightColour, 0x00FF00);
    EXPECT_TRUE(VS_SeqDataExplorer->SessionFlag(0));
    // Session flag 7 and ViewFlags[2] are the same setting seen through two interfaces: it was set
    // by session number and is read here by view index.
    EXPECT_TRUE(VS_SeqDataExplorer->ViewFlags[2]);
    EXPECT_TRUE(VS_SeqDataExplorer->SessionFlag(20));
    EXPECT_FALSE(VS_SeqDataExplorer->SessionFlag(1));
    EXPECT_EQ(VS_SeqDataExplorer->FontName, "Courier");
    EXPECT_EQ(VS_SeqDataExplorer->ViewTexts[1], "two");
    EXPECT_EQ(VS_SeqDataExplorer->ViewValues[1], 7);
    // Opening a session must also bring up the explorer and the two dialogs, not just fill the
    // data object.
    EXPECT_NE(V_SeqDataExplorer, nullptr);
    EXPECT_NE(TaxaGpsDlg, nullptr);
    EXPECT_NE(GeneDomainDlg, nullptr);
    // A final save covers the fields that are not compared one by one: if any stored byte had
    // changed on the way through the reader, this comparison would fail.
    EXPECT_EQ(Save("again.zdsx"), first);
}

// The translated state is part of the session. After the reload the data must report themselves as
// translated without another call to Translate, give the same amino acid text for sequence 3, and
// save to the same bytes.
TEST_F(DataSessionTest, ASessionSavedTranslatedIsRestoredTranslated) {
    ASSERT_TRUE(OpenDataFile(Example("cnuc.zlk"), false, true));
    ASSERT_TRUE(D_InputSeqData->Translate());
    const std::string amino = D_InputSeqData->GetSequence(3);
    const std::string first = Save("t.zdsx");
    ActiveData().CloseAll();
    ASSERT_TRUE(OpenDataFile(Data + "t.zdsx", false, true));
    EXPECT_TRUE(D_InputSeqData->IsTranslated());
    EXPECT_EQ(D_InputSeqData->GetSequence(3), amino);
    EXPECT_EQ(Save("t2.zdsx"), first);
}

// Taxon names are stored as one text joined by commas, so a name that contains a comma would come
// back as two names. The writer refuses it instead.
TEST_F(DataSessionTest, ANameWithACommaIsRefusedAndNothingIsWritten) {
    ASSERT_TRUE(OpenDataFile(Opening("nuc.zlk"), false, true));
    D_InputSeqData->OtuInfos->Otu(1)->Name = "Beta, two";
    // An earlier file of the same name is put in place first. Its text must survive, which shows
    // that the refused save did not truncate or replace it.
    WriteFile(Data + "old.zdsx", "earlier");
    D_InputSeqData->SaveSession(Data + "old.zdsx");
    ASSERT_EQ(Shown().size(), 1u);
    // rfind with position 0 can match just at the start, so a result of 0 means that the message
    // begins with this text; what follows the prefix is left open.
    EXPECT_EQ(Shown()[0].rfind("Unable to write file, please try again : The taxon name "
                               "\"Beta, two\" contains a comma",
                               0),
              0u)
        << Shown()[0];
    EXPECT_EQ(ReadFile(Data + "old.zdsx"), "earlier");
}

// A folder the session cannot be written into: the message names the file
// and the one reason the system gave, not a full disk.
TEST_F(DataSessionTest, AFolderThatCannotBeWrittenIsADiskError) {
    ASSERT_TRUE(OpenDataFile(Opening("nuc.zlk"), false, true));
    // An ordinary file, so that the second path below runs through something that is not a folder.
    WriteFile(Data + "plain", "x");
    const struct {
        std::string Path;
        std::string Reason;
    } cases[] = {{Data + "no/such/folder/s.zdsx", "the folder does not exist"},
                 {Data + "plain/s.zdsx", "a part of the path is not a folder"},
                 {"/proc/s.zdsx", "files cannot be created in this folder"}};
    // The dialogs are cleared before each save, so the count of one message belongs to this path
    // alone.
    for (const auto& c : cases) {
        UI.Dialogs.clear();
        D_InputSeqData->SaveSession(c.Path);
        ASSERT_EQ(Shown().size(), 1u) << c.Path;
        EXPECT_EQ(Shown()[0], "Unable to fully write file " + c.Path + ": " + c.Reason);
    }
}

TEST_F(DataSessionTest, AnEmptyDescriptionIsACountOfZeroAndNonCodingDataHaveNoCodonLists) {
    ASSERT_TRUE(OpenDataFile(Opening("nuc.zlk"), false, true));
    // The explicit lengths keep the zero bytes, at which a plain string literal would end. The 24
    // bytes are the 4-byte marker, two 4-byte integers for version and kind, and three 4-byte
    // zeros, one for each empty block.
    const std::string bytes = Save("s.zdsx");
    // marker, version 2, kind 1, empty title, empty description, empty reserved block
    EXPECT_EQ(bytes.substr(0, 24), std::string("#ZDS\2\0\0\0\1\0\0\0", 12) + std::string(12, '\0'));
    // Four taxa of 12 sites, the symbols, then the used list of 4 at once.
    const std::size_t names = 28;
    std::int32_t len = 0;
    std::memcpy(&len, bytes.data() + names, 4);
    // The length is read from the file itself, then that many bytes after it must be the joined
    // names: 9 + 8 + 11 + 10 letters and blanks plus 3 commas make 41.
    EXPECT_EQ(bytes.substr(names + 4, static_cast<std::size_t>(len)),
              "Alpha one,Beta two,Gamma three,Delta four");
}

// These files do not come from SaveSession, so a mistake shared by the writer and the reader,
// which a round trip would hide, can be noticed here.
TEST_F(DataSessionTest, SessionsLaidOutByHandOpen) {
    // The fuzz seeds, written field by field by tools/datafiles/make_session_seeds.py.
    const std::string seeds = std::string(ZELK_TEST_DATA_DIR) + "/../../fuzz/corpus/zdsx/";
    for (const char* name : {"nucleotide", "coding", "protein"}) {
        ActiveData().CloseAll();
        // With a null list the session becomes the active data; with a list its sequences are
        // appended there instead. The conditional keeps back() from being called on an empty
        // vector when a failure showed no message.
        ASSERT_TRUE(ReadDataSessionFile(seeds + name, nullptr))
            << name << ": " << (Shown().empty() ? "" : Shown().back());
        EXPECT_EQ(D_InputSeqData->NoOfTaxa, std::string(name) == "protein" ? 2 : 3);
    }
    // The loop ends with the protein session still active, so this search result is the one stored
    // in that seed.
    EXPECT_EQ(D_InputSeqData->FSearchResults.size(), 1u);
    ActiveData().CloseAll();
    ASSERT_TRUE(ReadDataSessionFile(seeds + "distance", nullptr));
    EXPECT_EQ(D_InputDistData->NoOfOtus(), 3);
    EXPECT_TRUE(UI.Dialogs.empty());
}

// ---- Reader messages ---------------------------------------------------------------

TEST_F(DataSessionTest, MarkersKindAndVersionAreChecked) {
    ASSERT_TRUE(OpenDataFile(Opening("nuc.zlk"), false, true));
    const std::string good = Save("s.zdsx");
    // Each row damages one thing in a good session: the opening marker in two ways, the whole
    // content, the kind at bytes 8 to 11, and the closing marker. Kind 3 is neither sequence nor
    // distance data. The marker #BAD has its own message, for a save that was not completed.
    const struct {
        std::string Bytes;
        const char* Message;
    } cases[] = {
        {"#BAD" + good.substr(4), "The file selected is a ZELK session file, but appears to have "
                                  "been not fully saved when it was created"},
        {"#zds" + good.substr(4),
         "The file selected does not appear to be a Zelk Session File, it may be corrupt"},
        {"", "The file selected does not appear to be a Zelk Session File, it may be corrupt"},
        {good.substr(0, 8) + std::string("\3\0\0\0", 4) + good.substr(12),
         "Can not identify Type of Zelk Session, please upgrade to the newest version of Zelk to "
         "open this file"},
        {good.substr(0, good.size() - 4),
         "Data integrity marker at the end of the file was not found"},
    };
    // The address is kept so that later comparisons prove the same object is still active, not
    // merely an equal one. A reader that replaced the active data before it had checked the whole
    // file would fail them.
    const TD_InputSeqData* active = D_InputSeqData.get();
    for (const auto& c : cases) {
        UI.Dialogs.clear();
        WriteFile(Data + "bad.zdsx", c.Bytes);
        EXPECT_FALSE(OpenDataFile(Data + "bad.zdsx", false, true));
        EXPECT_EQ(Shown(), std::vector<std::string>{
                               std::string("Unable to open Zelk Session file : ") + c.Message});
        EXPECT_EQ(D_InputSeqData.get(), active);
    }
}

TEST_F(DataSessionTest, AnOlderVersionIsReadAfterANoticeALaterOneSilently) {
    ASSERT_TRUE(OpenDataFile(Opening("nuc.zlk"), false, true));
    std::string bytes = Save("s.zdsx");
    // Byte 4 is the lowest byte of the little-endian version number, so changing it alone turns
    // version 2 into 1 here and into 3 further down.
    bytes[4] = 1;
    WriteFile(Data + "v1.zdsx", bytes);
    EXPECT_TRUE(OpenDataFile(Data + "v1.zdsx", false, true));
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_NE(Shown()[0].find("created with an older version"), std::string::npos);
    bytes[4] = 3;
    WriteFile(Data + "v3.zdsx", bytes);
    UI.Dialogs.clear();
    EXPECT_TRUE(OpenDataFile(Data + "v3.zdsx", false, true));
    EXPECT_TRUE(UI.Dialogs.empty());
}

// With a list given, the sequences are appended to it and no active data are created. The data are
// closed beforehand so that the null check afterwards means something.
TEST_F(DataSessionTest, TheAlignmentEntryAppendsTheSequencesOnly) {
    ASSERT_TRUE(OpenDataFile(Opening("nuc.zlk"), false, true));
    Save("s.zdsx");
    ActiveData().CloseAll();
    TSequenceList list;
    ASSERT_TRUE(ReadDataSessionFile(Data + "s.zdsx", &list));
    EXPECT_EQ(D_InputSeqData, nullptr);
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Items(1).SeqName, "Beta two");
    EXPECT_EQ(list.Items(1).GpName, "Hominids");
    EXPECT_EQ(list.Items(1).NucSeq, "ATGACTAAGGGA");
    EXPECT_TRUE(list.IsNuc);
}

TEST_F(DataSessionTest, ADistanceSessionOpenedForAlignmentSaysSoAndAddsNothing) {
    ASSERT_TRUE(OpenDataFile(Opening("dist.zlk"), false, true));
    Save("d.zdsx");
    TSequenceList list;
    // The result is true although nothing was appended: the file was read correctly, and the
    // message is a notice, not a failure.
    EXPECT_TRUE(ReadDataSessionFile(Data + "d.zdsx", &list));
    EXPECT_EQ(list.Count(), 0);
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0],
              "This is a distance file, it contains no sequences and can not be open for "
              "alignment.");
}

// ---- Damage -------------------------------------------------------------------------

TEST_F(DataSessionTest, ASessionCutAtAnyOffsetFailsAndLeavesTheActiveData) {
    ASSERT_TRUE(OpenDataFile(Opening("nuc.zlk"), false, true));
    const std::string good = Save("s.zdsx");
    const TD_InputSeqData* active = D_InputSeqData.get();
    // Tries each shorter prefix, from the empty file up to the one that lacks just the last byte.
    // So the cut falls inside counts, texts and markers alike, and each must give one message and
    // leave the active object in place.
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        UI.Dialogs.clear();
        WriteFile(Data + "cut.zdsx", good.substr(0, cut));
        EXPECT_FALSE(OpenDataFile(Data + "cut.zdsx", false, true)) << cut;
        ASSERT_EQ(Shown().size(), 1u) << cut;
        EXPECT_EQ(Shown()[0].rfind("Unable to open Zelk Session file : ", 0), 0u) << cut;
        EXPECT_EQ(D_InputSeqData.get(), active) << cut;
    }
}

// Offsets of the counts and markers of a non-coding session of taxa x sites
// with empty texts and one domain.
struct TFieldOffsets {
    std::size_t Names, Groups, MarkSites, AttrCount, UsedList, DomainCount, LabelText,
        CodeTableName, Results, ToDo, Trailer;
};

// Reads a 4-byte integer in the machine's byte order. The copy avoids an unaligned access, since
// the counts can stand at any offset after texts of varying length.
std::int32_t IntAt(const std::string& b, std::size_t at) {
    std::int32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Walks the layout from front to back, because each counted text moves what follows it. With 41
// bytes of names, for example, Groups is 28 + 4 + 41 = 73. The function relies on a well-formed
// session and checks no bounds, so it must be given undamaged bytes. A change to the session
// layout has to be repeated here.
TFieldOffsets Offsets(const std::string& b, std::int32_t taxa, std::int32_t sites) {
    TFieldOffsets f{};
    const auto t = static_cast<std::size_t>(taxa);
    const auto s = static_cast<std::size_t>(sites);
    f.Names = 28;
    f.Groups = f.Names + 4 + static_cast<std::size_t>(IntAt(b, f.Names));
    f.MarkSites = f.Groups + 4 + static_cast<std::size_t>(IntAt(b, f.Groups)) + 8;
    f.AttrCount = f.MarkSites + 4;
    // Steps over the 36 counts, one byte per taxon and site, and the three symbols. For 4 taxa and
    // 12 sites that is 4 + 144 + 48 + 3 = 199 bytes.
    f.UsedList = f.AttrCount + 4 + 36 * 4 + t * s + 3;
    // For the same 4 taxa and 12 sites this adds 4 + 16 + 8 + 48 + 4 = 80 bytes.
    f.DomainCount = f.UsedList + 4 + 4 * t + 2 * t + 4 * s + 4;
    std::size_t at = f.DomainCount + 4;
    const std::int32_t domains = IntAt(b, f.DomainCount);
    // A domain record is two counted texts and 15 fixed bytes. The second length can be negative,
    // which stands for no text, so it is raised to 0 before it is added; otherwise the offset
    // would move backwards.
    for (std::int32_t d = 0; d < domains; ++d) {
        at += 4 + static_cast<std::size_t>(IntAt(b, at));
        at += 4 + static_cast<std::size_t>(std::max(IntAt(b, at), 0));
        at += 2 + 12 + 1;
    }
    at += 4 + s + 2 + 4; // labels, two flags, labelled count
    f.LabelText = at;
    f.CodeTableName = f.LabelText + 4 + static_cast<std::size_t>(IntAt(b, f.LabelText));
    at = f.CodeTableName + 4 + static_cast<std::size_t>(IntAt(b, f.CodeTableName));
    at += 4 + static_cast<std::size_t>(IntAt(b, at)); // code table
    at += 4 + 4 + 21;                                 // current site, colour, flags
    at += 4 + static_cast<std::size_t>(IntAt(b, at)) + 16;
    f.Results = at;
    // Counted from the end, since the search results before it vary in length: 4 bytes for the
    // closing marker, 1 byte, and the 4-byte field itself.
    f.ToDo = b.size() - 4 - 1 - 4;
    f.Trailer = b.size() - 4;
    return f;
}

TEST_F(DataSessionTest, AHostileValueInEachBlockFailsAndLeavesTheActiveData) {
    ASSERT_TRUE(OpenDataFile(Opening("nuc.zlk"), false, true));
    const std::string good = Save("s.zdsx");
    const TFieldOffsets f = Offsets(good, 4, 12);
    // Known values at four of the offsets confirm that the layout walk is still right. Without
    // this, a changed format could let the damage below land on unrelated bytes and the test would
    // no longer show what its rows claim.
    ASSERT_EQ(IntAt(good, f.AttrCount), 36);
    ASSERT_EQ(IntAt(good, f.UsedList), 4);
    ASSERT_EQ(IntAt(good, f.DomainCount), 1);
    ASSERT_EQ(IntAt(good, f.ToDo), 1);
    const TD_InputSeqData* active = D_InputSeqData.get();
    // Offset + 3 is the highest byte of a little-endian count, so 0x7F there gives more than two
    // thousand million and 0x80 gives a negative number. The smaller changes matter too: one more
    // byte of group names shifts all later fields, and taxon 9 does not exist among four.
    const struct {
        const char* Block;
        std::size_t At;
        char Byte;
    } cases[] = {
        {"taxon names (long)", f.Names + 3, 0x7F},
        {"group names (one more)", f.Groups, static_cast<char>(IntAt(good, f.Groups) + 1)},
        {"site-mark sites", f.MarkSites + 3, 0x7F},
        {"site-mark sites (negative)", f.MarkSites + 3, static_cast<char>(0x80)},
        {"attribute counts", f.AttrCount + 3, 0x7F},
        {"taxa in use", f.UsedList + 3, 0x7F},
        {"a taxon in use", f.UsedList + 4, 9},
        {"domain records", f.DomainCount + 3, 0x7F},
        {"label text", f.LabelText + 3, 0x40},
        {"code-table name", f.CodeTableName + 3, 0x7F},
        {"search results", f.Results + 3, 0x7F},
        {"to-do set", f.ToDo, 2},
        {"trailing marker", f.Trailer + 1, 'X'},
    };
    for (const auto& c : cases) {
        UI.Dialogs.clear();
        // The damage is applied to a fresh copy, so each row tests one fault and not the sum of
        // those before it.
        std::string bad = good;
        ASSERT_LT(c.At, bad.size()) << c.Block;
        bad[c.At] = c.Byte;
        WriteFile(Data + "bad.zdsx", bad);
        EXPECT_FALSE(OpenDataFile(Data + "bad.zdsx", false, true)) << c.Block;
        ASSERT_EQ(Shown().size(), 1u) << c.Block;
        EXPECT_EQ(Shown()[0].rfind("Unable to open Zelk Session file : ", 0), 0u) << c.Block;
        EXPECT_EQ(D_InputSeqData.get(), active) << c.Block;
    }
}

TEST_F(DataSessionTest, AttributeCountsOfAnyLengthAreRead) {
    ASSERT_TRUE(OpenDataFile(Opening("nuc.zlk"), false, true));
    const std::string good = Save("s.zdsx");
    const TFieldOffsets f = Offsets(good, 4, 12);
    const std::size_t counts = f.AttrCount + 4;
    // Rebuilds the session with n counts in place of the 36: the bytes before the block, the new
    // number, the values 100, 101 and so on, then the rest of the good file. The old 36 * 4 = 144
    // bytes are left out so that the following blocks still line up.
    auto withCounts = [&](std::int32_t n) {
        std::string b = good.substr(0, f.AttrCount);
        std::string c(4, '\0');
        std::memcpy(c.data(), &n, 4);
        b += c;
        for (std::int32_t i = 0; i < n; ++i) {
            const std::int32_t v = 100 + i;
            std::memcpy(c.data(), &v, 4);
            b += c;
        }
        return b + good.substr(counts + 36 * 4);
    };
    WriteFile(Data + "40.zdsx", withCounts(40));
    ASSERT_TRUE(OpenDataFile(Data + "40.zdsx", false, true));
    // Of 40 stored counts, index 35 holds 100 + 35. The file opens, so the four extra values were
    // consumed and did not upset the blocks after them.
    EXPECT_EQ(D_InputSeqData->SiteCounts[35], 135);
    WriteFile(Data + "30.zdsx", withCounts(30));
    ASSERT_TRUE(OpenDataFile(Data + "30.zdsx", false, true));
    EXPECT_EQ(D_InputSeqData->SiteCounts[29], 129);
    // With 30 stored counts the remaining entries are zero, not left over from the session that
    // was active before.
    EXPECT_EQ(D_InputSeqData->SiteCounts[30], 0);
}

TEST_F(DataSessionTest, ADistanceSessionCutAtAnyOffsetFailsAndLeavesTheActiveData) {
    ASSERT_TRUE(OpenDataFile(Opening("dist.zlk"), false, true));
    const std::string good = Save("d.zdsx");
    const TD_InputDistdata* active = D_InputDistData.get();
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        UI.Dialogs.clear();
        WriteFile(Data + "cut.zdsx", good.substr(0, cut));
        EXPECT_FALSE(OpenDataFile(Data + "cut.zdsx", false, true)) << cut;
        EXPECT_EQ(Shown().size(), 1u) << cut;
        EXPECT_EQ(D_InputDistData.get(), active) << cut;
    }
}

TEST_F(DataSessionTest, ADistanceSessionWithTaxaNumberedWronglyIsRefused) {
    ASSERT_TRUE(OpenDataFile(Opening("dist.zlk"), false, true));
    const std::string good = Save("d.zdsx");
    // Four counted texts after the header, then the taxa's Ids.
    std::size_t at = 20;
    for (int i = 0; i < 4; ++i)
        at += 4 + static_cast<std::size_t>(IntAt(good, at));
    // Confirms that the walk over the four texts ended at the first taxon's Id, which is the value
    // overwritten below.
    ASSERT_EQ(IntAt(good, at), 0);
    // Changing the first Id to 1 makes it equal to another taxon's, which leaves 0 unused.
    for (const std::int32_t id : {-1, 99, 1}) { // out of range, out of range, twice
        std::string bad = good;
        std::memcpy(bad.data() + at, &id, 4);
        WriteFile(Data + "bad.zdsx", bad);
        UI.Dialogs.clear();
        EXPECT_FALSE(OpenDataFile(Data + "bad.zdsx", false, true)) << id;
        ASSERT_EQ(Shown().size(), 1u);
        EXPECT_EQ(Shown()[0], "Unable to open Zelk Session file : The taxa of the session are "
                              "numbered wrongly.");
    }
}

} // namespace

} // namespace zelk
