/*
 * Runs MUSCLE as an external program, on an editor window's data or on the current sequence list,
 * and builds the query drivers' lists of aligned pairs from its results. A list run goes out as
 * FASTA with names made from positions; the completion handler maps those names back and leaves
 * the aligned text in FLastAligned, where the drivers pick it up as soon as the run call returns.
 * FLastAligned, FListCount and SeqList are shared by these steps, so list runs must follow one
 * another, and each result has to be taken before the next run clears it. Failures reach the user
 * as messages and the drivers as an empty FLastAligned.
 */
#include "alignment/MD_Align.h"

#include <filesystem>
#include <fstream>

#include "core/IZelkUI.h"
#include "core/MD_Sequences.h"
#include "core/ZelkConsts.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"

namespace zelk {

namespace {

const TUsageEvent& NoUsageEvents() {
    // The default recorder does nothing but can be called, so RunMuscle needs no test for a
    // missing one.
    static const TUsageEvent none = [](const std::string&, const std::string&) {};
    return none;
}

// Splits at blanks and tabs, and runs of them give no empty words: "-maxiters  2" gives
// "-maxiters" and "2". Quotes have no special meaning, so a value with a blank in it becomes two
// words.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    // The added blank ends the last word, which would otherwise never be pushed.
    for (const char c : text + " ") {
        if (c == ' ' || c == '\t') {
            if (!word.empty())
                words.push_back(std::move(word));
            // A moved-from string has no guaranteed content, so it is cleared before it collects
            // the next word.
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

void RemoveFile(const std::string& path) {
    // With an error code, remove does not throw for a file it cannot delete, and a file already
    // gone is no error; MuscleDone may delete the same paths twice.
    std::error_code ec;
    if (!path.empty())
        std::filesystem::remove(path, ec);
}

std::unique_ptr<TSequence> SequenceOf(const std::string& name, const std::string& data) {
    auto seq = std::make_unique<TSequence>();
    seq->SeqName = name;
    seq->NucSeq = data;
    return seq;
}

} // namespace

TPort<const TUsageEvent>& UsageEventPort() {
    static TPort<const TUsageEvent> port(&NoUsageEvents);
    return port;
}

std::unique_ptr<TD_Align>& CurrentAlign() {
    static std::unique_ptr<TD_Align> current;
    return current;
}

TD_Align::TD_Align(IZelkUI& ui, TAlnUserSeam seam, ISyncDispatcher* dispatcher)
    : ClustalW(std::move(seam)), FUI(ui), FDispatcher(dispatcher) {}
// Defined here because the header only forward-declares TSequenceList, and destroying FOwnList
// needs the complete type.
TD_Align::~TD_Align() = default;

TLinkSetup TD_Align::LinkSetup(IAlignEditor* editor) const {
    TLinkSetup setup(FUI);
    setup.Dispatcher = FDispatcher;
    setup.Editor = editor;
    return setup;
}

void TD_Align::Status(ILinkAnalysis* analysis, const std::string& text) {
    if (analysis)
        analysis->Report().UpdateRunStatusInfo("status", text);
}

void TD_Align::RunMuscle(IAlignEditor* owner, bool coding, bool dna,
                         const std::string& optionText) {
    // The editor window is kept as the run's owner; without it the run
    // aligns the current list.
    IAlignEditor* const editor = owner;
    // Cleared before anything can fail, so that a run that stops early cannot leave the previous
    // run's sequences for a driver to take as its own.
    FLastAligned.clear();
    try {
        const std::optional<TProgramInfo> program =
            FindAndProbe("muscle", MusclePath, {"-version"});
        if (!program)
            throw Exception("ZELK installation appears to be corrupted, as critical MUSCLE files "
                            "are missing.  Please reinstall ZELK.");
        // Only a list run needs the list; with an editor SeqList is not looked at and may be null.
        if (!editor && (!SeqList || SeqList->Count() < 2))
            throw Exception("At least two sequences need to be provided for alignment.");
        // The link is local and MuscleDone gets it by reference, so the completion must be over
        // before this function returns.
        TMuscleLink link(LinkSetup(editor), *program);
        link.AnalysisInfo->Report().SetShowCommandLineOutput(true);
        link.OwnerForm = editor;
        link.OnFinished = [this](TAppLink& l) { MuscleDone(l); };
        link.SetUseStatusUpdateTimer(true);
        // The switch and its value stay two neighbouring words, since the memory re-run replaces
        // the word that follows "-maxmb".
        link.ExtraArgs = {"-maxmb", MuscleMemoryLimit};
        for (std::string& word : Words(optionText))
            link.ExtraArgs.push_back(std::move(word));
        if (link.OptionsForm)
            link.OptionsForm->OptionText() =
                std::string("-maxmb ") + MuscleMemoryLimit + " " + optionText;
        // Coding counts only together with dna: coding without dna runs as plain protein, with
        // IscDNA false, so nothing is translated back to codons afterwards.
        if (coding && dna) {
            link.SetIsDNA(true);
            link.IscDNA = true;
            link.IsProtein = false;
        } else {
            link.SetIsDNA(dna);
            link.IscDNA = false;
            link.IsProtein = !dna;
        }
        link.OutFile = link.TempDir + TempFastaFileName2();
        if (!editor)
            link.InFile = link.TempDir + TempFastaFileName();
        link.Command = "\"" + link.ExecutablePath + "\"  -in \"" + link.InFile + "\" -out \"" +
                       link.OutFile + "\"";
        link.XMLFile = GetPrivateFile(link.IsDNA() ? "Private/MUSCLE/Muscle_dna.txt"
                                                   : "Private/MUSCLE/Muscle_protein.txt");
        // Usage counting is optional: a recorder that throws must not stop the alignment.
        try {
            UsageEventPort().Get()("MuscleAlign", link.IsProtein ? "aminoAcids"
                                                  : link.IscDNA  ? "codingDna"
                                                                 : "dna");
        } catch (const std::exception&) {
        }
        if (!editor) {
            // The current list, named by position so that MUSCLE's order
            // and any name do not matter.
            std::string fasta;
            // Three sequences go out as s0, s1 and s2; MuscleDone turns "s2" back into index 2.
            // Changing the prefix here means changing it there.
            for (std::int32_t i = 0; i < SeqList->Count(); ++i)
                fasta += ">s" + std::to_string(i) + "\n" + SeqList->Items(i).SeqData() + "\n";
            WriteFileReplacing(link.InFile, fasta);
            // MuscleDone sizes its result by this count, not by SeqList.
            FListCount = SeqList->Count();
            link.LogFile = link.TempDir + std::string(MuscleRunLogFileName);
            link.CommandLine = link.Command;
        }
        link.Run();
        if (link.Cancelled && editor)
            editor->SetEnabled(true);
    } catch (const std::exception& e) {
        if (editor)
            editor->SetEnabled(true);
        FUI.ShowMessage(e.what());
    }
}

std::string TD_Align::RetryCommandLine(const std::string& old, const std::string& megabytes) {
    // Example with 900: "muscle -in a -maxmb 500 -out b" splits into the head "muscle -in a " and
    // the tail "500 -out b ". The tail is cut at index 4, its first dash, which drops the old
    // value, and "-maxmb 900" goes to the end. Without an old limit the new one is simply
    // appended.
    const std::size_t p = old.find("-maxmb ");
    if (p == std::string::npos)
        return old + " -maxmb " + megabytes;
    const std::string head = old.substr(0, p);
    std::string tail = old.substr(p + 7, 500) + " ";
    const std::size_t dash = tail.find('-'), blank = tail.find(' ');
    // The blank added to the tail makes sure that one is found. A missing dash is tested apart
    // because npos is the largest value: max would choose it and substr would throw.
    const std::size_t cut = dash == std::string::npos ? blank : std::max(dash, blank);
    tail = tail.substr(cut, 500);
    return head + " " + tail + " -maxmb " + megabytes;
}

void TD_Align::MuscleDone(TAppLink& appLink) {
    // The cast is unchecked; it holds because this handler is installed on TMuscleLink objects, in
    // RunMuscle and in the re-run below.
    auto& link = static_cast<TMuscleLink&>(appLink);
    IAlignEditor* owner = link.OwnerForm;
    link.CheckMuscleLog();
    switch (link.ErrorCode) {
    case noOutput:
        FUI.ShowMessage("Error: MUSCLE application did not produce any output!");
        break;
    case notAbleToSave:
        FUI.ShowMessage("Error: An error has occurred during the Alignment Process.");
        break;
    case notFinished:
        FUI.ShowMessage(
            "Error: MUSCLE Log file did not end properly, suggesting an unhandled exception.");
        break;
    case notEnoughMemory:
        FUI.ShowMessage("Error: Computer reported lack of enough memory (RAM). Try freeing up "
                        "memory by closing other programs and starting over.");
        break;
    case noLogFile:
        FUI.ShowMessage("Error: No alignment log file was found.");
        break;
    case FatalException:
        FUI.ShowMessage("Error: MUSCLE has encountered a Fatal Exception.");
        break;
    case notEnoughMemorySpecified: {
        if (FUI.MessageDlg("Retry Analysis?",
                           "MUSCLE needs more memory than you specified. Would you like to use "
                           "more memory and re-run the analysis?",
                           mtConfirmation, mbYesNo, 0) != mrYes)
            break;
        // Without an AskValue handler the answer is nullopt, the same as a cancelled question: no
        // re-run, only the clean-up below.
        const std::optional<std::string> answer =
            AskValue ? AskValue("Re-run Analysis Settings",
                                "How many MegaBytes of memory should MUSCLE be allowed to use?")
                     : std::nullopt;
        if (!answer || answer->empty())
            break;
        // The re-run happens inside the first run's completion, on a link of its own, and ends in
        // this same handler, so a further shortage of memory can ask again.
        TMuscleLink again(LinkSetup(owner), *link.Program);
        // The old log and output go first, so that they cannot be taken for the second run's. The
        // input stays: it is used again, and its position names still match FListCount.
        RemoveFile(link.LogFile);
        RemoveFile(link.OutFile);
        again.CommandLine = RetryCommandLine(link.CommandLine, *answer);
        again.ExtraArgs = link.ExtraArgs;
        // Testing k + 1 keeps the write inside the list when "-maxmb" is the last word, and does
        // not wrap around when the list is empty.
        for (std::size_t k = 0; k + 1 < again.ExtraArgs.size(); ++k)
            if (again.ExtraArgs[k] == "-maxmb")
                again.ExtraArgs[k + 1] = *answer;
        again.Options = link.Options;
        again.XMLFile = link.XMLFile;
        again.SetIsDNA(link.IsDNA());
        again.IscDNA = link.IscDNA;
        again.IsProtein = link.IsProtein;
        again.InFile = link.InFile;
        again.OutFile = link.OutFile;
        again.LogFile = link.LogFile;
        again.ExportedFile = link.ExportedFile;
        again.OwnerForm = owner;
        again.OnFinished = [this](TAppLink& l) { MuscleDone(l); };
        again.Run();
        break;
    }
    // These two show no message here but still pass through the clean-up after the switch.
    case UnknownErr:
    case UnknownOption:
        break;
    case noError: {
        if (link.AnalysisInfo && !link.AnalysisInfo->IsQuorix()) {
            link.AnalysisInfo->Report().UpdateRunStatusInfo("Status",
                                                            "Reading in MUSCLE Results...");
            link.AnalysisInfo->Report().SetPosition(10);
        }
        if (owner) {
            // The import comes first, because the translation back to codons works on the imported
            // result.
            owner->ImportAlignedResult(link.OutFile, link.GetExportedFile());
            if (link.IscDNA)
                owner->TranslateResultBackToCodons();
        } else {
            // The current list's run: its sequences by position.
            std::vector<std::string> aligned(static_cast<std::size_t>(FListCount));
            bool complete = true;
            try {
                // Marks which positions came back, so that a missing sequence is told apart from
                // one with empty data.
                std::vector<char> seen(aligned.size(), 0);
                for (auto& [name, data] : ReadFastaPairs(link.OutFile)) {
                    // "s12" gives 12; a name without the prefix or a number gives -1 and is
                    // skipped, as is an index outside the list. If a name comes twice, the later
                    // data win.
                    const std::int32_t k = name.size() > 1 && name[0] == 's'
                                               ? StrToIntWithDefault(name.substr(1), -1)
                                               : -1;
                    if (k >= 0 && k < FListCount) {
                        aligned[static_cast<std::size_t>(k)] = std::move(data);
                        seen[static_cast<std::size_t>(k)] = 1;
                    }
                }
                // One missing position discards the whole result: the drivers get every sequence
                // or none.
                for (const char s : seen)
                    complete = complete && s;
            } catch (const std::exception&) {
                complete = false;
            }
            if (complete)
                FLastAligned = std::move(aligned);
        }
        break;
    }
    }
    // Reached from every case, declined re-runs and errors included, and only after the output has
    // been read.
    RemoveFile(link.OutFile);
    RemoveFile(link.InFile);
    RemoveFile(link.LogFile);
    if (owner)
        owner->SetEnabled(true);
    if (link.AnalysisInfo)
        link.AnalysisInfo->Report().Hide();
}

std::unique_ptr<TSequenceList> TD_Align::MuscleProfileAlign(IAlignEditor* owner, bool coding,
                                                            bool dna, const std::string& optionText,
                                                            ILinkAnalysis* analysis) {
    (void)owner;
    Status(analysis, "Waiting for MUSCLE to perform profile alignment");
    // Taken before the run, to compare with the number of sequences that came back.
    const std::int32_t n = SeqList ? SeqList->Count() : 0;
    RunMuscle(nullptr, coding, dna, optionText);
    Status(analysis, "Reading profile alignment");
    auto result = std::make_unique<TSequenceList>();
    // A failed run gives a list with no sequences at all, not even the closing empty pair.
    if (n < 2 || static_cast<std::int32_t>(FLastAligned.size()) != n)
        return result;
    // The query is last in the list, so its aligned text is FLastAligned.back(). With n = 4 the
    // pairs are (3,0), (3,1) and (3,2), then the empty pair: eight entries, 2n.
    const TSequence& query = SeqList->Items(n - 1);
    for (std::int32_t i = 0; i + 1 < n; ++i) {
        result->Add(SequenceOf(query.SeqName, FLastAligned.back()));
        result->Add(
            SequenceOf(SeqList->Items(i).SeqName, FLastAligned[static_cast<std::size_t>(i)]));
    }
    result->Add(std::make_unique<TSequence>());
    result->Add(std::make_unique<TSequence>());
    result->IsNuc = SeqList->IsNuc;
    result->IsCoding = SeqList->IsCoding;
    result->Title = SeqList->Title;
    return result;
}

std::unique_ptr<TSequenceList> TD_Align::AlignPairs(const std::string& queryName,
                                                    const std::string& queryData,
                                                    const TPairAligner& alignPair) {
    auto result = std::make_unique<TSequenceList>();
    if (!SeqList)
        return result;
    TSequenceList* const others = SeqList;
    // Each pair in a list of its own: the caller's list stays as it was.
    struct TRestore {
        // A reference to the member itself, so the destructor puts the caller's list back even
        // when alignPair throws while SeqList points at the local pair.
        TSequenceList*& Target;
        TSequenceList* Value;
        ~TRestore() { Target = Value; }
    } restore{SeqList, others};
    TSequenceList pair;
    for (std::int32_t i = 0; i < others->Count(); ++i) {
        pair.Clear();
        pair.IsNuc = others->IsNuc;
        pair.IsCoding = others->IsCoding;
        pair.CodeTable = others->CodeTable;
        pair.Add(SequenceOf(queryName, queryData));
        pair.Add(SequenceOf(others->Items(i).SeqName, others->Items(i).SeqData()));
        // The callback takes no list: the aligner it starts reads SeqList, which must be this pair
        // for the length of the call.
        SeqList = &pair;
        const std::optional<std::pair<std::string, std::string>> aligned = alignPair(i);
        SeqList = others;
        // A pair that was not aligned comes back empty, never unaligned.
        result->Add(SequenceOf(queryName, aligned ? aligned->first : std::string()));
        // Added for a failed pair too, so that sequence i is found at 2i + 1 and its query at 2i:
        // for i = 3, entries 7 and 6.
        result->Add(
            SequenceOf(others->Items(i).SeqName, aligned ? aligned->second : std::string()));
    }
    result->IsNuc = others->IsNuc;
    result->IsCoding = others->IsCoding;
    result->Title = others->Title;
    return result;
}

std::unique_ptr<TSequenceList>
TD_Align::MusclePairwiseAlign(IAlignEditor* owner, bool coding, bool dna,
                              const std::string& optionText, ILinkAnalysis* analysis,
                              const std::string& queryName, const std::string& queryData) {
    (void)owner;
    Status(analysis, "Performing pairwise alignments using MUSCLE");
    auto result =
        AlignPairs(queryName, queryData,
                   [&](std::int32_t) -> std::optional<std::pair<std::string, std::string>> {
                       if (analysis)
                           analysis->Report().AddStdOutLine(".");
                       RunMuscle(nullptr, coding, dna, optionText);
                       // Anything but two sequences means that the run failed; the pair is then
                       // reported as not aligned and the loop goes on with the next.
                       if (FLastAligned.size() != 2)
                           return std::nullopt;
                       // The strings are copied out, because the next pair's run clears
                       // FLastAligned.
                       return std::make_pair(FLastAligned[0], FLastAligned[1]);
                   });
    Status(analysis, " ");
    return result;
}

} // namespace zelk
