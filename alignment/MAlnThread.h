// The progressive multiple-sequence aligner's worker thread: its settings, the
// residue codes and score matrices, the loading and encoding of the sequences,
// the run and cancel protocol, progress, and the top-level pipeline. The
// phases live in MAlnPairwise, MAlnProgressive and MAlnProfile.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "alignment/TAlnSettings.h"
#include "alignment/TAlnUserSeam.h"
#include "core/TProgressFunc.h"
#include "core/ZelkUtils_Math.h"
#include "core/ZelkUtils_NV.h"
#include "trees/MTreeData.h"

namespace zelk {

// Residue letters: a residue's code is the position of its letter here.
inline constexpr const char* ResidueLetters = "ABCDEFGHIKLMNPQRSTUVWXYZ-";
inline constexpr std::int32_t MaxResidueCode = 23;        // codes 0..23 are residues
inline constexpr std::int32_t NumResidues = 32;           // the score matrix is 32 x 32
inline constexpr std::int32_t GapCode1 = NumResidues - 2; // gaps inserted by the aligner
inline constexpr std::int32_t GapCode2 = NumResidues - 1; // '-' of the input
inline constexpr std::uint8_t EndOfSequence = 253;        // after an encoded input sequence
inline constexpr std::uint8_t EndOfRow = 127;             // after a row of a profile
inline constexpr std::uint8_t UnknownResidue = 255;       // a character not in ResidueLetters
// The letter orders in which the built-in matrices are stored.
inline constexpr const char* AminoAcidMatrixOrder = "ABCDEFGHIKLMNPQRSTVWXYZ";
inline constexpr const char* NucleotideMatrixOrder = "ABCDGHKMNRSTUVWXY";
inline constexpr const char* HydrophilicResidues = "GPSNDQEKR";
inline constexpr const char* ResidueSpecificGapLetters = "ACDEFGHKILMNPQRSTVYW";
inline constexpr std::array<std::int32_t, 20> ResidueSpecificGapValues = {
    87, 87, 104, 69, 80, 139, 100, 104, 68, 79, 71, 137, 126, 93, 128, 124, 111, 75, 100, 77};
inline constexpr std::int32_t IntScaleFactor = 100; // a run's weights sum to 10 x this
inline constexpr const char* DNALetters = "ACGTUN";

using TXref = std::array<std::int32_t, NumResidues>;
using TScoreMatrix = std::array<std::array<std::int32_t, NumResidues>, NumResidues>;

// The residue code of a character (case-insensitive, the last matching
// letter); UnknownResidue when it is none of the residue letters.
std::uint8_t ResidueCode(char c);

// Builds the working matrix M from a packed lower triangle and a cross
// reference (matrix-order position -> residue code); meanMismatch receives the
// negated mean off-diagonal score by integer division. Returns the number of
// diagonal entries found + 1.
std::int32_t BuildScoreMatrix(std::span<const std::int32_t> packed, const TXref& xref,
                              TScoreMatrix& M, bool keepNegative, std::int32_t scale,
                              std::int32_t& meanMismatch);

// One run's residue sequences: 1-based rows of codes, the end marker after
// the last residue.
using TCodeRow = std::vector<std::uint8_t>;

// The status texts of the two phases' progress reports.
inline constexpr const char* AlnPairwiseStatus = "Pairwise alignment";
inline constexpr const char* AlnMultipleStatus = "Multiple alignment";

// The cross reference of a user matrix (matrix position -> residue code);
// raises an Exception naming the fault when the letters or the number of
// values do not make a lower triangle of residue letters.
TXref UserMatrixXref(const TUserMatrix& matrix);

class TClustalWThread : public TZELKThread {
public:
    // The thread is created suspended; Start runs it.
    explicit TClustalWThread(TAlnSettings settings = {}, TAlnUserSeam seam = {});
    ~TClustalWThread() override;

    const TAlnSettings& Settings() const { return FSettings; }
    TDNAMatrix GetDNAMatrix() const { return FSettings.DNAMatrix; }
    TProteinMatrix GetProteinMatrix() const { return FSettings.ProteinMatrix; }

    // Loads and encodes the lines; the aligned lines are written back into
    // the same vector, which must outlive the run.
    void SetSequences(std::vector<std::string>& lines);
    void SetNames(const std::vector<std::string>& names);
    // Progress goes out as the percent of the current phase with its status
    // text (AlnPairwiseStatus, AlnMultipleStatus), from this thread, at most
    // every 50 ms; true back stops the run, as Terminate does.
    void SetProgress(TProgressFunc progress) { FProgress = std::move(progress); }
    void SetUserTree(const TTreeData& tree);
    void GetUserTree(TTreeData& tree) const;
    bool HasUserTree() const { return GuideTree != nullptr; }

    // ---- working state (read and written by the phases)
    TXref AAXref{};
    TXref DNAXref{};
    // The cross references of the user matrices that are set.
    TXref UserProteinXref{}, UserPWProteinXref{}, UserDNAXref{}, UserPWDNAXref{};
    // This run aligns nucleotides: the setting, re-tested on the first sequence.
    bool IsDNA = false;
    std::int32_t NumSeqs = 0;
    std::vector<TCodeRow> Sequences;      // 1-based, NumSeqs + 2 entries
    std::vector<std::int32_t> SeqLengths; // 1-based
    std::int32_t MaxAlnLength = 0;
    TSquareMatrix DistMatrix; // 0-based, NumSeqs + 2 rows and columns
    std::vector<std::int32_t> SeqWeights;
    std::vector<std::int32_t> OutputIndex;
    std::unique_ptr<TTreeData> GuideTree;
    std::vector<std::string> NamesList;
    std::int32_t MeanMismatch = 0;
    bool Canceled = false;
    double PairwiseTime = 0.0; // days
    double MultipleTime = 0.0;
    std::int32_t AlignScore = 0;
    bool DistanceTree = false;
    std::int32_t ProgressDivisor = 1;
    bool AbortRequested = false;
    std::string WarningText;
    // The gap-penalty templates as this run's joins have grown them.
    std::string Template1, Template2;
    // Working gap values of this run (set by the pipeline), in single
    // precision as clustalw holds them: an extension of 6.66 is 6.6599998,
    // so its scaled value is 665, not 666.
    float GapOpen = 0.0f, GapExtend = 0.0f, PWGapOpen = 0.0f, PWGapExtend = 0.0f;

    // ---- progress: steps are counted atomically and reported at a
    // throttled rate.
    void SetupProgress();
    virtual void StepPairwiseProgress(std::int32_t steps = 1);
    virtual void StepMultipleProgress(std::int32_t steps = 1);
    // Reports the current phase's percent when force or the throttle
    // interval has passed (called on this thread).
    void FlushProgress(bool force);
    std::int32_t PairwiseMax() const { return FPairwiseMax; }
    std::int32_t MultipleMax() const { return FMultipleMax; }
    std::int32_t PairwiseSteps() const { return FPairwiseSteps.load(); }
    std::int32_t MultipleSteps() const { return FMultipleSteps.load(); }
    void FillPairwiseProgress(); // steps the pairwise bar to its maximum

    // Asks the too-divergent question on the GUI thread; true for Ignore.
    bool AskIgnore(const std::string& text);
    // The run itself (Execute's body), public so tests can drive it directly.
    bool RunPipeline();

    const std::vector<std::string>* SourceLines() const { return FSourceLines; }

protected:
    void Execute() override;

private:
    void InitMatrixTables();
    void ShowInternalError();

    const TAlnSettings FSettings;
    const TAlnUserSeam FSeam;
    TProgressFunc FProgress;
    std::vector<std::string>* FSourceLines = nullptr;
    bool FInMultiple = false; // the phase being reported
    std::int32_t FPairwiseMax = 0;
    std::int32_t FMultipleMax = 0;
    std::atomic<std::int32_t> FPairwiseSteps{0};
    std::atomic<std::int32_t> FMultipleSteps{0};
    std::chrono::steady_clock::time_point FLastFlush{};
};

} // namespace zelk
