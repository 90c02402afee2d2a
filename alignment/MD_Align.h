// The alignment drivers (TD_Align): align a sequence list with MUSCLE through
// its link, and the query drivers that align a query against each sequence
// of the list, pair by pair or as one profile, returning the aligned pairs.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "alignment/TMuscleLink.h"

namespace zelk {

class IZelkUI;
class TSequenceList;

// Asks the user for a value (caption, prompt); nullopt when cancelled.
using TAskValue = std::function<std::optional<std::string>(const std::string& caption,
                                                           const std::string& prompt)>;

// An event for the usage statistics (name, value); the application shell
// installs its recorder, headless nothing is counted.
using TUsageEvent = std::function<void(const std::string& name, const std::string& value)>;
TPort<const TUsageEvent>& UsageEventPort();

class TD_Align {
public:
    explicit TD_Align(IZelkUI& ui);
    ~TD_Align();
    TD_Align(const TD_Align&) = delete;
    TD_Align& operator=(const TD_Align&) = delete;

    bool WriteAlignmentsToFile = true;
    // The current sequence list (not owned).
    TSequenceList* SeqList = nullptr;
    // The MUSCLE program when configured (else "muscle" on PATH).
    std::string MusclePath;
    // Asks the memory limit of a re-run; headless nothing is asked.
    TAskValue AskValue;

    // Aligns with MUSCLE: with the editor window as owner its data and the
    // options dialog, else the current list (the query drivers). Errors are
    // shown, never passed on.
    void RunMuscle(IAlignEditor* owner, bool coding, bool dna, const std::string& optionText);
    // The completion of a MUSCLE run.
    void MuscleDone(TAppLink& link);

    // The query (the list's last sequence) against each other sequence, as
    // one MUSCLE profile alignment; pairs of (query, sequence i), the last
    // pair empty.
    std::unique_ptr<TSequenceList> MuscleProfileAlign(IAlignEditor* owner, bool coding, bool dna,
                                                      const std::string& optionText,
                                                      ILinkAnalysis* analysis);
    // The query against each sequence of the list, one MUSCLE run a pair.
    std::unique_ptr<TSequenceList> MusclePairwiseAlign(IAlignEditor* owner, bool coding, bool dna,
                                                       const std::string& optionText,
                                                       ILinkAnalysis* analysis,
                                                       const std::string& queryName,
                                                       const std::string& queryData);

    // The command line of the memory re-run: the old "-maxmb" and its value
    // moved to the end with the new value.
    static std::string RetryCommandLine(const std::string& old, const std::string& megabytes);
    // The aligned sequences of the last MUSCLE run of the current list (the
    // query drivers), in list order; empty when it failed.
    const std::vector<std::string>& LastAligned() const { return FLastAligned; }

    static constexpr const char* MuscleMemoryLimit = "524288000";

private:
    void Status(ILinkAnalysis* analysis, const std::string& text);
    std::unique_ptr<TMuscleLink> NewLink(IAlignEditor* owner);

    IZelkUI& FUI;
    std::vector<std::string> FLastAligned;
    std::int32_t FListCount = 0; // the sequences the last run of the list was given
};

// The program's one driver (null until made).
std::unique_ptr<TD_Align>& CurrentAlign();

} // namespace zelk
