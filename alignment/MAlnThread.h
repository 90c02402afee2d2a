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

#include "core/ZelkUtils_Math.h"
#include "core/ZelkUtils_NV.h"
#include "trees/MTreeData.h"

namespace zelk {

enum class TDNAMatrix { iub, clustalw };
enum class TProteinMatrix { blosum, pam, gonnet, identity };
// Declared with the engine; nothing reads it.
enum TAlignMode { amMultiple, amProfile, amSequence };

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
inline constexpr std::int32_t IntScaleFactor = 100; // sequence weights sum to this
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

class TClustalWThread;

// The progress dialog as the engine sees it. Every call comes on the GUI
// thread. Positions are kept by the engine and passed on at a throttled rate.
class IClustalWProgressDlg {
public:
    virtual ~IClustalWProgressDlg() = default;
    virtual void SetThread(TClustalWThread* thread) = 0;
    virtual void SetPairwiseBar(std::int32_t max, std::int32_t position) = 0;
    virtual void SetMultipleBar(std::int32_t max, std::int32_t position) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
};

// One run's residue sequences: 1-based rows of codes, the end marker after
// the last residue.
using TCodeRow = std::vector<std::uint8_t>;

class TClustalWThread : public TZELKThread {
public:
    explicit TClustalWThread(bool createSuspended = true);
    ~TClustalWThread() override;

    // ---- settings (the component copies its properties in before the start)
    double DNAPWGapOpenPenalty = 15.0;
    double DNAPWGapExtendPenalty = 6.66;
    double ProteinPWGapOpenPenalty = 10.0;
    double ProteinPWGapExtendPenalty = 0.1;
    double DNAGapOpenPenalty = 15.0;
    double DNAGapExtendPenalty = 6.66;
    double ProteinGapOpenPenalty = 10.0;
    double ProteinGapExtendPenalty = 0.2;
    double TransitionWeight = 0.5;
    std::int32_t DivergentCutoff = 30;
    std::int32_t GapSeparationDistance = 4;
    std::string PWProteinMatrixName = "gonnet";
    std::string ProteinMatrixName = "gonnet";
    std::string PWDNAMatrixName = "iub";
    std::string DNAMatrixName = "iub";
    bool UseNegativeMatrix = false;
    bool NoHydrophilicPenalties = false;
    bool NoResidueSpecificPenalties = false;
    bool EndGapSeparation = false;
    bool NoVariablePenalties = true;
    bool EndGapPenalties = false;
    bool NoWeights = false;
    bool StructPenalties1 = false;
    bool StructPenalties2 = false;
    bool UseSecStruct1 = true;
    bool UseSecStruct2 = true;
    std::int32_t OutputOrder = 1;
    bool IsDNA = false;
    // Workers of the pairwise stage (1 runs it on this thread).
    std::int32_t PairwiseThreads = 1;

    // Rules of the reference aligner (clustalw 2.1) where it departs from
    // this engine. All are off in every run of the system; the reference
    // tests switch them on to show which rule each known difference comes from.
    struct TReferenceRules {
        // After a gap run the farthest separation mark stays set.
        bool KeepFarSeparationMark = false;
        // "gonnet" with negative matrices aligns every profile with GONNET250.
        bool GonnetNegativeFixed = false;
        // The second pass starts from the last of equally similar pairs.
        bool LastPairOnTies = false;
        // A profile's mean residue count counts the aligner's own gaps.
        bool MeanLengthCountsInsertedGaps = false;
        // First-pass weights sum to 1000; the second pass scales them back to 100.
        bool TreeWeightsPerMille = false;
        // The matrix series compares the mean similarity untruncated.
        bool UntruncatedSeriesSimilarity = false;
        // A protein step's gap coefficient takes the log of the longer mean
        // residue count and no length-difference factor.
        bool GapCoefficientFromLongerLength = false;
    };
    TReferenceRules ReferenceRules;

    void SetDNAMatrix(TDNAMatrix m);
    void SetProteinMatrix(TProteinMatrix m);
    TDNAMatrix GetDNAMatrix() const;
    TProteinMatrix GetProteinMatrix() const;

    // Loads and encodes the lines; the aligned lines are written back into
    // the same vector, which must outlive the run.
    void SetSequences(std::vector<std::string>& lines);
    void SetNames(const std::vector<std::string>& names);
    void SetProgressDialog(IClustalWProgressDlg* dialog);
    bool HasProgressDialog() const { return FProgressDialog != nullptr; }
    void SetUserTree(const TTreeData& tree);
    void GetUserTree(TTreeData& tree) const;
    bool HasUserTree() const { return GuideTree != nullptr; }

    // ---- working state (read by the phases)
    TXref AAXref{};
    TXref DNAXref{};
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
    // Working gap values of this run (set by the pipeline).
    double GapOpen = 0.0, GapExtend = 0.0, PWGapOpen = 0.0, PWGapExtend = 0.0;

    // ---- progress: steps are counted atomically; the dialog gets them at a
    // throttled rate.
    void SetupProgress();
    virtual void StepPairwiseProgress(std::int32_t steps = 1);
    virtual void StepMultipleProgress(std::int32_t steps = 1);
    // Passes the counts to the dialog when force or the throttle interval
    // has passed (called on this thread).
    void FlushProgress(bool force);
    std::int32_t PairwiseMax() const { return FPairwiseMax; }
    std::int32_t MultipleMax() const { return FMultipleMax; }
    std::int32_t PairwiseSteps() const { return FPairwiseSteps.load(); }
    std::int32_t MultipleSteps() const { return FMultipleSteps.load(); }
    void FillPairwiseProgress(); // steps the pairwise bar to its maximum

    // Runs a call in the GUI thread and waits (the phases' dialog hand-over).
    void RunInGuiThread(const std::function<void()>& call) { Synchronize(call); }
    // The run itself (Execute's body), public so tests can drive it directly.
    bool RunPipeline();

    const std::vector<std::string>* SourceLines() const { return FSourceLines; }

protected:
    void Execute() override;

private:
    void InitMatrixTables();
    void ShowInternalError();

    std::vector<std::string>* FSourceLines = nullptr;
    IClustalWProgressDlg* FProgressDialog = nullptr;
    std::int32_t FPairwiseMax = 0;
    std::int32_t FMultipleMax = 0;
    std::atomic<std::int32_t> FPairwiseSteps{0};
    std::atomic<std::int32_t> FMultipleSteps{0};
    std::chrono::steady_clock::time_point FLastFlush{};
};

} // namespace zelk
