// The alignment drivers (TD_Align): align a sequence list with the built-in
// aligner or with MUSCLE through its link, and the query drivers that align
// a query against each sequence of the list, pair by pair or as one profile,
// returning the aligned pairs.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "alignment/MClustalW.h"
#include "links/TMuscleLink.h"

namespace zelk {

class ISyncDispatcher;
class IZelkUI;
class TSequenceList;

// Asks the user for a value (caption, prompt); nullopt when cancelled.
using TAskValue = std::function<std::optional<std::string>(const std::string& caption,
                                                           const std::string& prompt)>;

// An event for the usage statistics (name, value); the application shell
// installs its recorder, headless nothing is counted.
using TUsageEvent = std::function<void(const std::string& name, const std::string& value)>;
TPort<const TUsageEvent>& UsageEventPort();

// The built-in aligner's options as an analysis' settings hold them: option
// name -> value text. Names are matched without regard to case and keep
// their historical spellings ("GapSeperationDistance"); values are trimmed.
using TAlignerOptions = std::map<std::string, std::string>;

class TD_Align {
public:
    // seam: how the built-in aligner asks and tells the user and how its runs
    // are waited for (the program's comes from alignment/gui/). dispatcher:
    // the GUI thread's, where the MUSCLE runs' output and ends are handled
    // and through which they are waited for; null: no GUI thread (they are
    // handled on the program's own worker).
    explicit TD_Align(IZelkUI& ui, TAlnUserSeam seam = {}, ISyncDispatcher* dispatcher = nullptr);
    ~TD_Align();
    TD_Align(const TD_Align&) = delete;
    TD_Align& operator=(const TD_Align&) = delete;

    TClustalW ClustalW;
    bool WriteAlignmentsToFile = true;
    // The current sequence list (not owned).
    TSequenceList* SeqList = nullptr;
    // The MUSCLE program when configured (else "muscle" on PATH).
    std::string MusclePath;
    // Asks the memory limit of a re-run; headless nothing is asked.
    TAskValue AskValue;

    // Aligns the current list with the built-in aligner: raises for fewer
    // than two sequences and for an option value that is not a number; a
    // failure to start is shown. The run goes on on the aligner's thread;
    // when it succeeds, its completion writes the aligned sequences back into
    // the list (translated codon data back to codons), which must outlive it.
    void RunClustalW(const TAlignerOptions& options);
    // Copies the option values into the aligner's settings: the protein
    // branch for data types other than "DNA" and "snNucleotide" and for
    // coding data (translating coding nucleotides with "GeneticCodeTable",
    // a code table or its name), else the DNA branch; the switches that
    // apply always. Enumeration names ignore case ("ClustalW (1.6)" is
    // clustalw; an unknown name keeps the matrix). A value that is not a
    // number raises and changes nothing; a missing option keeps its setting.
    void ApplyClustalOptions(const TAlignerOptions& options);

    // Aligns with MUSCLE: with the editor window as owner its data and the
    // options dialog, else (owner null) the current list (the query drivers).
    // Errors are shown, never passed on.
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

    // The query against each sequence of the list, one built-in aligner run
    // a pair, each waited for; a pair the aligner did not align comes back
    // empty. The caller's list stays as it was.
    std::unique_ptr<TSequenceList> ClustalWPairwiseAlign(const TAlignerOptions& options,
                                                         ILinkAnalysis* analysis,
                                                         const std::string& queryName,
                                                         const std::string& queryData);

    // ---- Input files (no caller in this edition) ----
    // Stores the list as the current list (not owned).
    void SetSequenceList(TSequenceList* list) { SeqList = list; }
    // Reads a text data file, or a FASTA file, with the data files' readers
    // (the data-type question asked where the file declares no data type)
    // into a list the driver owns, which becomes the current list; the active
    // data are not touched. A file that cannot be read shows the reader's
    // reason, then "Failed to parse input ZELK file" ("Failed to parse input
    // Fasta file"), and changes nothing; so does a declined question, quietly.
    bool LoadZelkFile(const std::string& fileName);
    bool LoadFastaFile(const std::string& fileName);
    // A file of another program's format (Clustal, NEXUS, PHYLIP, ..., by its
    // extension), converted into a list the driver owns, which becomes the
    // current list. The list holds nucleotides for the data-type hint
    // snNucleotide or snCoding (coding for snCoding only), amino acids for
    // any other hint, and without a hint (0) when the residues are more than
    // nine times as often nucleotide letters as other amino-acid letters
    // (coding then too). False, changing nothing, when the file gives no
    // sequence: a converter's failure is shown by the converter, a file that
    // cannot be read here.
    bool LoadForeignFile(const std::string& fileName, std::int32_t dataTypeHint);
    // The list in the text data format: the header of the grid's export
    // (coding for coding nucleotide lists, codeTableName in its Format line),
    // then per sequence "#" and the name (blanks as '_'; its second name in
    // double quotes after a blank), the data with N or X as '?' in lines of
    // 60 and a line of '-' padding it to the longest sequence. Raises when
    // the file cannot be written.
    static void WriteZelkTextFile(const TSequenceList& list, const std::string& fileName,
                                  const std::string& codeTableName = {});
    // The list as FASTA: ">" and the name, the data in lines of 60 and the
    // padding line.
    static void WriteFastaFile(const TSequenceList& list, const std::string& fileName);

    // The command line of the memory re-run: the old "-maxmb" and its value
    // moved to the end with the new value.
    static std::string RetryCommandLine(const std::string& old, const std::string& megabytes);
    // The aligned sequences of the last MUSCLE run of the current list (the
    // query drivers), in list order; empty when it failed.
    const std::vector<std::string>& LastAligned() const { return FLastAligned; }

    static constexpr const char* MuscleMemoryLimit = "524288000";

private:
    // What the driver's MUSCLE links are given.
    TLinkSetup LinkSetup(IAlignEditor* editor) const;
    void Status(ILinkAnalysis* analysis, const std::string& text);
    // The query against each sequence of the list, each pair in a list of
    // the driver's own that is SeqList while alignPair(i) runs; alignPair
    // answers the aligned pair, or nullopt for none.
    using TPairAligner =
        std::function<std::optional<std::pair<std::string, std::string>>(std::int32_t i)>;
    std::unique_ptr<TSequenceList> AlignPairs(const std::string& queryName,
                                              const std::string& queryData,
                                              const TPairAligner& alignPair);
    // The aligner's completions: the aligned lines into the list, as they
    // are or (codon data aligned as amino acids) back to codons.
    void ClustalWDone(bool codons);

    // Reads a list with read; on success the driver keeps it as the current
    // list, else it shows why and then failure (nothing on a declined
    // question).
    bool LoadList(const std::string& fileName, const std::string& failure,
                  std::unique_ptr<TSequenceList> (*read)(const std::string&));
    void KeepList(std::unique_ptr<TSequenceList> list);

    IZelkUI& FUI;
    ISyncDispatcher* FDispatcher;
    // A list read by the driver itself.
    std::unique_ptr<TSequenceList> FOwnList;
    std::vector<std::string> FLastAligned;
    std::int32_t FListCount = 0; // the sequences the last run of the list was given
};

// The program's one driver (null until made).
std::unique_ptr<TD_Align>& CurrentAlign();

// The program's driver; made (with ui, and given list as its current list)
// when there is none yet.
TD_Align& GetCurrentAlign(IZelkUI& ui, TSequenceList* list);
// Makes the program's driver from an alignment input file when there is
// none yet: a text data file (".zlk") through LoadZelkFile, any other file
// through LoadForeignFile with the hint. The driver is kept only when the
// file was read; false when it was not, or a driver exists already. An
// alignment session (".zas") is a programming error: raised.
bool OpenAlignmentInput(IZelkUI& ui, const std::string& fileName, std::int32_t dataTypeHint);

} // namespace zelk
