/*
 * Checks in which order the active data are closed, which slots each close empties, and what the
 * data questions answer. The eight slots are globals, reached through one table of names and
 * getters. The recording windows and the sequence data set write a log line as they are destroyed,
 * naming themselves and the slots still filled; the view states and the distance data set write
 * none and show up just in the lines of the others. Because the globals outlive a test, the
 * fixture closes everything after each one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/MD_InputDistData.h"
#include "core/MD_InputSeqData.h"
#include "core/MDataWindows.h"
#include "core/MVS_DistDataExplorer.h"
#include "core/MVS_SeqDataExplorer.h"
#include "core/TActiveData.h"

namespace zelk {

namespace {

// The slots of the active data, by their global names, in the close order.
struct TSlot {
    const char* Name;
    // Reads the global at the moment of the call. The table is built once, so a stored pointer
    // would go stale as soon as a slot is filled or emptied. The plain pointer type lets slots of
    // different classes be compared alike.
    std::function<const void*()> Get;
};

const std::vector<TSlot>& Slots() {
    // The order here fixes the order of the names in each log line and the index of each slot in
    // Pointers(), so the expected texts below depend on it.
    static const std::vector<TSlot> slots{
        {"GeneDomainDlg", [] { return static_cast<const void*>(GeneDomainDlg.get()); }},
        {"TaxaGpsDlg", [] { return static_cast<const void*>(TaxaGpsDlg.get()); }},
        {"V_SeqDataExplorer", [] { return static_cast<const void*>(V_SeqDataExplorer.get()); }},
        {"VS_SeqDataExplorer", [] { return static_cast<const void*>(VS_SeqDataExplorer.get()); }},
        {"D_InputSeqData", [] { return static_cast<const void*>(D_InputSeqData.get()); }},
        {"V_DistDataExplorer", [] { return static_cast<const void*>(V_DistDataExplorer.get()); }},
        {"VS_DistDataExplorer", [] { return static_cast<const void*>(VS_DistDataExplorer.get()); }},
        {"D_InputDistData", [] { return static_cast<const void*>(D_InputDistData.get()); }},
    };
    return slots;
}

// What is going and what is still there at that moment.
using TCloseLog = std::vector<std::string>;

// Called from a destructor or deleter. The slot of the object that is going must be null by then,
// or its name would turn up among those left in its own line. When the distance window goes last
// in CloseAll, the line reads "V_DistDataExplorer | left: VS_DistDataExplorer D_InputDistData".
void RecordGoing(TCloseLog& log, const char* going) {
    std::string line = std::string(going) + " | left:";
    for (const TSlot& slot : Slots())
        if (slot.Get() != nullptr)
            line += std::string(" ") + slot.Name;
    log.push_back(line);
}

class TRecordingTaxaGpsDlg final : public ITaxaGpsDlg {
public:
    // Keeps a reference to the log of the fixture, so the window must be destroyed before the
    // fixture is.
    explicit TRecordingTaxaGpsDlg(TCloseLog& log) : FLog(log) {}
    ~TRecordingTaxaGpsDlg() override { RecordGoing(FLog, "TaxaGpsDlg"); }
    void SetSelectionMode(bool) override {}
    TModalResult ShowModal() override { return mrCancel; }
    void TakeNewData() override {}

private:
    TCloseLog& FLog;
};

class TRecordingGeneDomainDlg final : public IGeneDomainDlg {
public:
    explicit TRecordingGeneDomainDlg(TCloseLog& log) : FLog(log) {}
    ~TRecordingGeneDomainDlg() override { RecordGoing(FLog, "GeneDomainDlg"); }
    void TakeNewData() override {}

private:
    TCloseLog& FLog;
};

class TRecordingSeqExplorer final : public ISeqDataExplorer {
public:
    explicit TRecordingSeqExplorer(TCloseLog& log) : FLog(log) {}
    ~TRecordingSeqExplorer() override { RecordGoing(FLog, "V_SeqDataExplorer"); }
    void RefreshColumns() override {}
    void SetTopRow(std::int32_t) override {}
    void SetPosition(std::int32_t, std::int32_t) override {}
    void ApplyViewState() override {}
    void TakeNewData() override {}
    void ViewLinesChanged() override {}
    void SetEnabled(bool) override {}

private:
    TCloseLog& FLog;
};

class TRecordingDistExplorer final : public IDistDataExplorer {
public:
    explicit TRecordingDistExplorer(TCloseLog& log) : FLog(log) {}
    ~TRecordingDistExplorer() override { RecordGoing(FLog, "V_DistDataExplorer"); }
    void TakeNewData() override {}
    void ShowGroupMeans() override {}

private:
    TCloseLog& FLog;
};

class ActiveDataTest : public ::testing::Test {
protected:
    // Runs while Log still exists. Windows left in the globals would otherwise write to a dead log
    // when a later test replaced or closed them.
    void TearDown() override { ActiveData().CloseAll(); }

    // Fills all eight slots; the windows and the sequence data set record
    // their going (the data set through the deleter of its NEXUS file handle,
    // which runs when the data set is freed).
    void OpenEverything() {
        GeneDomainDlg = std::make_unique<TRecordingGeneDomainDlg>(Log);
        TaxaGpsDlg = std::make_unique<TRecordingTaxaGpsDlg>(Log);
        V_SeqDataExplorer = std::make_unique<TRecordingSeqExplorer>(Log);
        VS_SeqDataExplorer = std::make_unique<TVS_SeqDataExplorer>();
        D_InputSeqData = std::make_unique<TD_InputSeqData>();
        // A local reference lets the deleter capture the log itself and not the fixture; it stays
        // valid after this method returns because it refers to the member.
        TCloseLog& log = Log;
        // A shared pointer made with a deleter runs it even when the pointer it holds is null, so
        // no real file handle is needed to notice the end of the data set. A unique pointer would
        // skip its deleter here.
        D_InputSeqData->SetNexusFile(std::shared_ptr<TNexusFile>(
            nullptr, [&log](TNexusFile*) { RecordGoing(log, "D_InputSeqData"); }));
        V_DistDataExplorer = std::make_unique<TRecordingDistExplorer>(Log);
        VS_DistDataExplorer = std::make_unique<TVS_DistDataExplorer>();
        D_InputDistData = std::make_unique<TD_InputDistdata>();
    }

    // One entry per slot in the order of Slots(), null for an empty one, so two calls can be
    // compared index by index.
    static std::vector<const void*> Pointers() {
        std::vector<const void*> pointers;
        for (const TSlot& slot : Slots())
            pointers.push_back(slot.Get());
        return pointers;
    }

    TCloseLog Log;
};

TEST_F(ActiveDataTest, CloseAllGoesWindowsViewStateDataSetSequenceDataFirst) {
    OpenEverything();
    ActiveData().CloseAll();
    // Eight slots give five lines. The sequence view state is still listed in the third line and
    // missing from the fourth, which shows that it went between the window and the data set. The
    // distance view state and data set both remain in the last line, so the log does not tell
    // which of them goes first.
    EXPECT_EQ(Log, (TCloseLog{
                       "GeneDomainDlg | left: TaxaGpsDlg V_SeqDataExplorer VS_SeqDataExplorer "
                       "D_InputSeqData V_DistDataExplorer VS_DistDataExplorer D_InputDistData",
                       "TaxaGpsDlg | left: V_SeqDataExplorer VS_SeqDataExplorer D_InputSeqData "
                       "V_DistDataExplorer VS_DistDataExplorer D_InputDistData",
                       "V_SeqDataExplorer | left: VS_SeqDataExplorer D_InputSeqData "
                       "V_DistDataExplorer VS_DistDataExplorer D_InputDistData",
                       // the view state went before the data set
                       "D_InputSeqData | left: V_DistDataExplorer VS_DistDataExplorer "
                       "D_InputDistData",
                       "V_DistDataExplorer | left: VS_DistDataExplorer D_InputDistData",
                   }));
}

struct TCloseCase {
    const char* Name;
    // A pointer to a method, so one test body can run each of the closes.
    void (TActiveData::*Close)();
    std::vector<std::string> Closed; // slots that end null
};

// Found by GoogleTest through the argument's namespace; a failure then prints the case name
// instead of the raw bytes of the struct.
void PrintTo(const TCloseCase& c, std::ostream* os) {
    *os << c.Name;
}

// The fixture already derives from Test, so the parameter comes in through the separate interface
// class.
class ActiveDataClose : public ActiveDataTest, public ::testing::WithParamInterface<TCloseCase> {};

// Each close frees exactly its slots, in the close order, and leaves the
// others as they were; a second close changes nothing.
TEST_P(ActiveDataClose, FreesItsSlotsOnlyAndIsHarmlessTwice) {
    const TCloseCase& c = GetParam();
    OpenEverything();
    // The addresses are kept, not just whether a slot is filled, so a close that replaced an
    // object with a new one would be noticed.
    const std::vector<const void*> before = Pointers();
    (ActiveData().*c.Close)();
    const std::vector<const void*> after = Pointers();
    for (std::size_t i = 0; i < Slots().size(); ++i) {
        const std::string name = Slots()[i].Name;
        SCOPED_TRACE(name);
        const bool closed = std::find(c.Closed.begin(), c.Closed.end(), name) != c.Closed.end();
        EXPECT_EQ(after[i], closed ? nullptr : before[i]);
    }
    // Closing again must neither change a slot nor destroy anything more, which would add a line
    // to the log.
    const TCloseLog firstLog = Log;
    (ActiveData().*c.Close)();
    EXPECT_EQ(Pointers(), after);
    EXPECT_EQ(Log, firstLog);
}

// The taxa groups dialog is in each list, since it goes with either kind of data, while the gene
// domain dialog stays open when just the distance data are closed. CloseWindows leaves both view
// states and both data sets. The last argument names the test after its case, so the case names
// must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Closes, ActiveDataClose,
    ::testing::Values(
        TCloseCase{"CloseSeqData",
                   &TActiveData::CloseSeqData,
                   {"GeneDomainDlg", "TaxaGpsDlg", "V_SeqDataExplorer", "VS_SeqDataExplorer",
                    "D_InputSeqData"}},
        TCloseCase{"CloseDistData",
                   &TActiveData::CloseDistData,
                   {"TaxaGpsDlg", "V_DistDataExplorer", "VS_DistDataExplorer", "D_InputDistData"}},
        TCloseCase{"CloseWindows",
                   &TActiveData::CloseWindows,
                   {"GeneDomainDlg", "TaxaGpsDlg", "V_SeqDataExplorer", "V_DistDataExplorer"}},
        TCloseCase{"CloseAll",
                   &TActiveData::CloseAll,
                   {"GeneDomainDlg", "TaxaGpsDlg", "V_SeqDataExplorer", "VS_SeqDataExplorer",
                    "D_InputSeqData", "V_DistDataExplorer", "VS_DistDataExplorer",
                    "D_InputDistData"}}),
    [](const ::testing::TestParamInfo<TCloseCase>& info) { return info.param.Name; });

TEST_F(ActiveDataTest, CloseWindowsKeepsTheWindowOrder) {
    OpenEverything();
    ActiveData().CloseWindows();
    // Unlike in CloseAll, the last line still lists the sequence view state and data set: the
    // distance window goes right after the sequence window, with nothing freed between them.
    EXPECT_EQ(Log, (TCloseLog{
                       "GeneDomainDlg | left: TaxaGpsDlg V_SeqDataExplorer VS_SeqDataExplorer "
                       "D_InputSeqData V_DistDataExplorer VS_DistDataExplorer D_InputDistData",
                       "TaxaGpsDlg | left: V_SeqDataExplorer VS_SeqDataExplorer D_InputSeqData "
                       "V_DistDataExplorer VS_DistDataExplorer D_InputDistData",
                       "V_SeqDataExplorer | left: VS_SeqDataExplorer D_InputSeqData "
                       "V_DistDataExplorer VS_DistDataExplorer D_InputDistData",
                       "V_DistDataExplorer | left: VS_SeqDataExplorer D_InputSeqData "
                       "VS_DistDataExplorer D_InputDistData",
                   }));
}

// The data tests read the data sets: the flags of the sequence data set, and
// whether each data set exists.
TEST_F(ActiveDataTest, DataTestsReadTheDataSets) {
    struct TCase {
        const char* Name;
        bool Seq, Nuc, Amino, Coding, Dist;
        // The answers expected from the five questions, while the flags above say which data sets
        // to build and how.
        bool HasSeq, IsNuc, IsAmino, IsCoding, HasDist;
    };
    const TCase cases[] = {
        {"none", false, false, false, false, false, false, false, false, false, false},
        {"nucleotide", true, true, false, false, false, true, true, false, false, false},
        {"coding nucleotide", true, true, false, true, false, true, true, false, true, false},
        {"protein", true, false, true, false, false, true, false, true, false, false},
        // a coding flag on data that are not nucleotide data does not make them coding
        {"protein with coding flag", true, false, true, true, false, true, false, true, false,
         false},
        {"distances", false, false, false, false, true, false, false, false, false, true},
        {"both", true, true, false, false, true, true, true, false, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Drops the data sets of the case before, so a case without sequence or distance data
        // really starts with null slots.
        ActiveData().CloseAll();
        if (c.Seq) {
            D_InputSeqData = std::make_unique<TD_InputSeqData>();
            // Each flag is written, false ones too, so the result does not rest on the defaults of
            // a new data set.
            D_InputSeqData->IsNuc = c.Nuc;
            D_InputSeqData->IsAmino = c.Amino;
            D_InputSeqData->IsCoding = c.Coding;
        }
        if (c.Dist)
            D_InputDistData = std::make_unique<TD_InputDistdata>();
        const TActiveData& data = ActiveData();
        EXPECT_EQ(data.HasSequenceData(), c.HasSeq);
        // For "none" and "distances" there is no sequence data set to read, and the answer must
        // still be false.
        EXPECT_EQ(data.IsNucleotideData(), c.IsNuc);
        EXPECT_EQ(data.IsAminoAcidData(), c.IsAmino);
        EXPECT_EQ(data.IsCodingData(), c.IsCoding);
        EXPECT_EQ(data.HasDistanceData(), c.HasDist);
    }
}

} // namespace

} // namespace zelk
