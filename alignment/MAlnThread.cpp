/*
 * Runs a multiple alignment on a worker thread, from text lines to aligned text lines.
 * SetSequences turns the caller's lines into 1-based rows of residue codes, and RunPipeline
 * computes pairwise distances and a guide tree, unless a tree is present, before ProgressiveAlign
 * joins the rows. The result is decoded into the same vector the caller passed in. SetSequences
 * must come before SetUserTree, which checks the tree against the sequence count. A run that stops
 * or fails under Execute ends with Canceled set.
 */
#include "alignment/MAlnThread.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "alignment/MAlnGuideTree.h"
#include "alignment/MAlnPairwise.h"
#include "alignment/MAlnProgressive.h"
#include "core/RoundHalfEven.h"
#include "core/ZelkUtils_Text.h"

namespace zelk {

namespace {

constexpr std::int32_t ResidueLetterCount = 25;
constexpr auto ProgressFlushInterval = std::chrono::milliseconds(50);

// Wall-clock time in days, the unit of PairwiseTime and MultipleTime: a difference of 4.32 seconds
// is 0.00005.
double NowInDays() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count() / 86400.0;
}

} // namespace

// 'k' and 'K' both give 9, while 'J' and 'O' are not in the list and give UnknownResidue. '-'
// gives 24, just above MaxResidueCode, so callers that accept gaps test for it first.
std::uint8_t ResidueCode(char c) {
    const char upper = UpperChar(c);
    for (std::int32_t k = ResidueLetterCount - 1; k >= 0; --k)
        if (ResidueLetters[k] == upper)
            return static_cast<std::uint8_t>(k);
    return UnknownResidue;
}

std::int32_t BuildScoreMatrix(std::span<const std::int32_t> packed, const TXref& xref,
                              TScoreMatrix& M, bool keepNegative, std::int32_t scale,
                              std::int32_t& meanMismatch) {
    for (auto& row : M)
        row.fill(0);
    std::size_t next = 0;
    std::int32_t hits = 0;
    for (std::int32_t i = 0; i <= MaxResidueCode; ++i)
        for (std::int32_t j = 0; j <= i; ++j) {
            const std::int32_t xi = xref[static_cast<std::size_t>(i)];
            const std::int32_t xj = xref[static_cast<std::size_t>(j)];
            // A skipped position uses up no packed value, so the table must hold values just for
            // the mapped positions, row by row. Cells beyond a short table stay 0.
            if (xi < 0 || xj < 0 || next >= packed.size())
                continue;
            const std::int32_t v = packed[next++] * scale;
            if (xi == xj) {
                M[xi][xi] = v;
                ++hits;
            } else {
                M[xi][xj] = v;
                M[xj][xi] = v;
            }
        }
    // Taken before the shift below, so the mean is that of the unshifted scores. With 23 diagonal
    // entries m is 22 and the divisor 231; a sum of -500 then gives -2, stored as 2. One or two
    // entries make the divisor 0, hence the test.
    const std::int32_t m = hits - 1;
    std::int32_t sum = 0;
    for (std::int32_t i = 0; i <= MaxResidueCode; ++i)
        for (std::int32_t j = 0; j < i; ++j)
            sum += M[i][j];
    const std::int32_t pairs = (m * m - m) / 2;
    meanMismatch = pairs != 0 ? -(sum / pairs) : 0;

    std::int32_t minimum = M[0][0];
    for (std::int32_t i = 0; i <= MaxResidueCode; ++i)
        for (std::int32_t j = 1; j <= i; ++j)
            minimum = std::min(minimum, M[i][j]);
    // A minimum of -400 turns a score of 500 into 900. The codes in xref must be distinct, or a
    // cell would be shifted twice.
    if (!keepNegative && minimum < 0)
        for (std::int32_t i = 0; i <= MaxResidueCode; ++i)
            for (std::int32_t j = 0; j <= MaxResidueCode; ++j) {
                const std::int32_t xi = xref[static_cast<std::size_t>(i)];
                const std::int32_t xj = xref[static_cast<std::size_t>(j)];
                if (xi >= 0 && xj >= 0)
                    M[xi][xj] -= minimum;
            }
    // Whatever the scale, a gap scores 0 against the codes below GapCode1 and 1 against another
    // gap.
    for (std::int32_t i = 0; i < GapCode1; ++i) {
        M[i][GapCode1] = M[GapCode1][i] = 0;
        M[i][GapCode2] = M[GapCode2][i] = 0;
    }
    M[GapCode1][GapCode1] = M[GapCode2][GapCode2] = 1;
    M[GapCode1][GapCode2] = M[GapCode2][GapCode1] = 1;
    return hits + 1;
}

TXref UserMatrixXref(const TUserMatrix& matrix) {
    const std::string& letters = matrix.Letters;
    if (letters.empty() || letters.size() > static_cast<std::size_t>(MaxResidueCode) + 1)
        throw Exception("A user matrix needs 1 to 24 residue letters; it has " +
                        std::to_string(letters.size()) + ".");
    // Positions past the last letter stay -1, which BuildScoreMatrix skips.
    TXref xref;
    xref.fill(-1);
    std::string seen;
    for (std::size_t k = 0; k < letters.size(); ++k) {
        const std::uint8_t code = ResidueCode(letters[k]);
        if (code > MaxResidueCode)
            throw Exception(std::string("The user matrix letter '") + letters[k] +
                            "' is not a residue letter.");
        // Compares the coded letter, so 'a' after 'A' is a duplicate too.
        if (seen.find(ResidueLetters[code]) != std::string::npos)
            throw Exception(std::string("The user matrix letter '") + letters[k] +
                            "' occurs twice.");
        seen.push_back(ResidueLetters[code]);
        xref[k] = code;
    }
    // The diagonal is included: 4 letters need 10 values.
    const std::size_t needed = letters.size() * (letters.size() + 1) / 2;
    if (matrix.Packed.size() != needed)
        throw Exception("A user matrix of " + std::to_string(letters.size()) + " letters needs " +
                        std::to_string(needed) + " values; it has " +
                        std::to_string(matrix.Packed.size()) + ".");
    return xref;
}

// Members are initialised in the order of their declaration. IsDNA and the templates are declared
// before FSettings and so are read before settings is moved from; keep that order in the class.
TClustalWThread::TClustalWThread(TAlnSettings settings, TAlnUserSeam seam)
    : TZELKThread(true), IsDNA(settings.IsDNA), Template1(settings.GapPenaltyTemplate1),
      Template2(settings.GapPenaltyTemplate2), FSettings(std::move(settings)),
      FSeam(std::move(seam)) {
    SetFreeOnTerminate(false);
    InitMatrixTables();
    const auto userXref = [](const std::optional<TUserMatrix>& m, TXref& xref) {
        if (m.has_value())
            xref = UserMatrixXref(*m);
    };
    userXref(FSettings.UserProteinMatrix, UserProteinXref);
    userXref(FSettings.UserPWProteinMatrix, UserPWProteinXref);
    userXref(FSettings.UserDNAMatrix, UserDNAXref);
    userXref(FSettings.UserPWDNAMatrix, UserPWDNAXref);
}

TClustalWThread::~TClustalWThread() {
    // Stop and join here, while the derived members are still alive.
    Terminate();
    if (Started())
        WaitFor();
}

// Maps matrix positions to residue codes. The amino acid order has no U, so its position 18, V,
// maps to code 19. Letters added to either order must also be in ResidueLetters, as the lookup
// does not test for a miss.
void TClustalWThread::InitMatrixTables() {
    AAXref.fill(-1);
    DNAXref.fill(-1);
    const auto lookUp = [](char letter) {
        const char* p = std::strchr(ResidueLetters, letter);
        return static_cast<std::int32_t>(p - ResidueLetters);
    };
    for (std::size_t k = 0; k < std::strlen(AminoAcidMatrixOrder); ++k)
        AAXref[k] = lookUp(AminoAcidMatrixOrder[k]);
    for (std::size_t k = 0; k < std::strlen(NucleotideMatrixOrder); ++k)
        DNAXref[k] = lookUp(NucleotideMatrixOrder[k]);
}

void TClustalWThread::SetSequences(std::vector<std::string>& lines) {
    if (NumSeqs > 0) {
        Sequences.clear();
        SeqLengths.clear();
        OutputIndex.clear();
        SeqWeights.clear();
        DistMatrix = TSquareMatrix();
        NumSeqs = 0;
        // Empties the vector of the earlier load, which must therefore still exist.
        if (FSourceLines != nullptr)
            FSourceLines->clear();
    }
    // NumSeqs is 0 here, which makes RunPipeline return false.
    if (lines.size() < 2)
        return;
    NumSeqs = static_cast<std::int32_t>(lines.size());
    const auto slots = static_cast<std::size_t>(NumSeqs) + 2;
    OutputIndex.assign(slots, 0);
    SeqWeights.assign(slots, 0);
    Sequences.assign(slots, TCodeRow());
    SeqLengths.assign(slots, 0);
    DistMatrix = NewSquareMatrix(NumSeqs + 2);
    MaxAlnLength = 0;
    for (std::int32_t i = 1; i <= NumSeqs; ++i) {
        const std::string& line = lines[static_cast<std::size_t>(i - 1)];
        TCodeRow& row = Sequences[static_cast<std::size_t>(i)];
        // One extra slot in front makes the row 1-based, the other holds the end marker.
        row.assign(line.size() + 2, 0);
        std::memcpy(row.data() + 1, line.data(), line.size());
        SeqLengths[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(line.size());
        MaxAlnLength = std::max(MaxAlnLength, static_cast<std::int32_t>(line.size()));
    }
    FSourceLines = &lines;
    // Starts again from the setting, so an earlier load's verdict does not stick. The first
    // sequence decides for the whole run: "ACG-TN" keeps DNA, "ACGR" drops it, and so does a row
    // without residues.
    IsDNA = FSettings.IsDNA;
    if (IsDNA) {
        const TCodeRow& first = Sequences[1];
        bool anyResidue = false;
        bool allDNA = true;
        for (std::int32_t k = 1; k <= SeqLengths[1]; ++k) {
            const char c = static_cast<char>(first[static_cast<std::size_t>(k)]);
            if (c == '-')
                continue;
            anyResidue = true;
            if (std::strchr(DNALetters, UpperChar(c)) == nullptr)
                allDNA = false;
        }
        IsDNA = anyResidue && allDNA;
    }
    for (std::int32_t i = 1; i <= NumSeqs; ++i) {
        TCodeRow& row = Sequences[static_cast<std::size_t>(i)];
        const std::int32_t n = SeqLengths[static_cast<std::size_t>(i)];
        for (std::int32_t k = 1; k <= n; ++k) {
            const char c = static_cast<char>(row[static_cast<std::size_t>(k)]);
            // The letters are replaced in place, which is why the DNA test had to come first.
            // "AC-" becomes 0, 2, 31, followed by the end marker 253.
            row[static_cast<std::size_t>(k)] =
                c == '-' ? static_cast<std::uint8_t>(GapCode2) : ResidueCode(c);
        }
        row[static_cast<std::size_t>(n) + 1] = EndOfSequence;
    }
    MaxAlnLength *= 2;
}

void TClustalWThread::SetNames(const std::vector<std::string>& names) {
    if (!names.empty())
        NamesList = names;
}

// A tree of another size is ignored without an error; a stored tree makes RunPipeline skip the
// pairwise phase.
void TClustalWThread::SetUserTree(const TTreeData& tree) {
    if (tree.NoOfOTUs() != NumSeqs)
        return;
    if (GuideTree == nullptr)
        GuideTree =
            std::make_unique<TTreeData>(NumSeqs, tree.isBLen(), tree.isSE(), tree.isStats());
    GuideTree->Assign(tree);
}

void TClustalWThread::GetUserTree(TTreeData& tree) const {
    if (GuideTree != nullptr && tree.NoOfOTUs() == GuideTree->NoOfOTUs())
        tree.Assign(*GuideTree);
}

// Sets the step totals that count as 100 percent. Four sequences make 6 pairs and a divisor of 13;
// the largest power of two within 13 is 8, so the pairwise total is (26 + 8) * 6 = 204. Their
// multiple total is 3 * 5 * 16 = 240.
void TClustalWThread::SetupProgress() {
    const std::int32_t pairs = NumSeqs * (NumSeqs - 1) / 2;
    if (NumSeqs > 9) {
        ProgressDivisor = 1;
        FPairwiseMax = pairs * ProgressDivisor * 3;
    } else {
        ProgressDivisor = pairs > 0 ? 80 / pairs : 1;
        const std::int32_t d = ProgressDivisor;
        const std::int32_t levels =
            d > 0 ? RoundHalfEven(std::pow(2.0, std::trunc(std::log(d) / std::log(2.0)))) : 0;
        FPairwiseMax = (2 * d + levels) * pairs;
    }
    if (NumSeqs <= 16)
        FMultipleMax = NumSeqs > 1 ? (NumSeqs - 1) * (15 / (NumSeqs - 1)) * 16 : 0;
    else
        FMultipleMax = (NumSeqs - 1) * 16;
    FPairwiseSteps = 0;
    FMultipleSteps = 0;
    FInMultiple = false;
    FlushProgress(true);
}

// Just counts. FLastFlush is not atomic, so reporting is left to FlushProgress on this thread;
// StepMultipleProgress does flush and is bound to this thread as well.
void TClustalWThread::StepPairwiseProgress(std::int32_t steps) {
    FPairwiseSteps.fetch_add(steps, std::memory_order_relaxed);
}

void TClustalWThread::StepMultipleProgress(std::int32_t steps) {
    FMultipleSteps.fetch_add(steps, std::memory_order_relaxed);
    FlushProgress(false);
}

// Does nothing when the count has already reached or passed the total.
void TClustalWThread::FillPairwiseProgress() {
    const std::int32_t missing = FPairwiseMax - FPairwiseSteps.load();
    if (missing > 0)
        StepPairwiseProgress(missing);
}

void TClustalWThread::FlushProgress(bool force) {
    if (!FProgress)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - FLastFlush < ProgressFlushInterval)
        return;
    FLastFlush = now;
    const std::int32_t steps = FInMultiple ? FMultipleSteps.load() : FPairwiseSteps.load();
    const std::int32_t max = FInMultiple ? FMultipleMax : FPairwiseMax;
    // Capped at 100, and computed in 64 bits because steps times 100 can outgrow 32 bits.
    const std::int32_t percent =
        max > 0 ? static_cast<std::int32_t>(std::min<std::int64_t>(steps, max) * 100 / max) : 0;
    if (FProgress(percent, FInMultiple ? AlnMultipleStatus : AlnPairwiseStatus))
        Terminate();
}

bool TClustalWThread::AskIgnore(const std::string& text) {
    if (!FSeam.AskAbortIgnore)
        return false;
    bool ignore = false;
    // The answer goes into a local by reference, so Synchronize has to return after the call has
    // finished.
    Synchronize([&] { ignore = FSeam.AskAbortIgnore(text); });
    return ignore;
}

void TClustalWThread::ShowInternalError() {
    if (FSeam.ShowMessage)
        Synchronize([this] {
            FSeam.ShowMessage("Internal error occurred in Clustal. Alignment aborted.");
        });
}

// Returns true once the aligned text is written back; a false return leaves the source lines as
// they were.
bool TClustalWThread::RunPipeline() {
    SetupProgress();
    const TAlnSettings& s = FSettings;
    GapOpen = static_cast<float>(IsDNA ? s.DNAGapOpenPenalty : s.ProteinGapOpenPenalty);
    GapExtend = static_cast<float>(IsDNA ? s.DNAGapExtendPenalty : s.ProteinGapExtendPenalty);
    PWGapOpen = static_cast<float>(IsDNA ? s.DNAPWGapOpenPenalty : s.ProteinPWGapOpenPenalty);
    PWGapExtend = static_cast<float>(IsDNA ? s.DNAPWGapExtendPenalty : s.ProteinPWGapExtendPenalty);
    if (NumSeqs < 2)
        return false;
    if (GuideTree == nullptr) {
        const double start = NowInDays();
        const std::int32_t result = PairwiseAlign(*this, 0, NumSeqs, 0, NumSeqs);
        PairwiseTime = NowInDays() - start;
        FlushProgress(true);
        // A result of -1 is a failure and is shown to the user; other results below 1 end the run
        // silently.
        if (result == -1) {
            ShowInternalError();
            return false;
        }
        if (result < 1)
            return false;
        // clustalw's neighbour-joining tree as its tree file holds it; two
        // sequences get half the distance each.
        std::vector<std::vector<double>> d(static_cast<std::size_t>(NumSeqs));
        // Copies the distances without the two spare columns. ProgressiveAlign later overwrites
        // DistMatrix with similarities.
        for (std::int32_t i = 0; i < NumSeqs; ++i)
            d[static_cast<std::size_t>(i)].assign(DistMatrix[i], DistMatrix[i] + NumSeqs);
        GuideTree = std::make_unique<TTreeData>(NumSeqs, true, false, false);
        MakeGuideTree(*GuideTree, d, NumSeqs);
    }
    // Set before the joins so that their steps are reported against the multiple total.
    FInMultiple = true;
    const double start = NowInDays();
    const std::int32_t result = ProgressiveAlign(*this, 0);
    MultipleTime = NowInDays() - start;
    FlushProgress(true);
    if (result == -1) {
        ShowInternalError();
        return false;
    }
    if (result < 1 || Terminated())
        return false;

    std::int32_t longest = 0;
    for (std::int32_t i = 1; i <= NumSeqs; ++i)
        longest = std::max(longest, SeqLengths[static_cast<std::size_t>(i)]);
    for (std::int32_t i = 1; i <= NumSeqs; ++i) {
        const TCodeRow& row = Sequences[static_cast<std::size_t>(i)];
        std::string text;
        text.reserve(static_cast<std::size_t>(longest));
        for (std::int32_t k = 1; k <= longest && static_cast<std::size_t>(k) < row.size(); ++k) {
            const std::uint8_t c = row[static_cast<std::size_t>(k)];
            if (c == EndOfSequence)
                break;
            // Both gap codes and other codes above 23 come out as '-', and letters come back in
            // upper case.
            text.push_back(c <= MaxResidueCode ? ResidueLetters[c] : '-');
        }
        (*FSourceLines)[static_cast<std::size_t>(i - 1)] = std::move(text);
    }
    return true;
}

// Exceptions end here and leave Canceled as their sole trace.
void TClustalWThread::Execute() {
    if (Terminated()) {
        Canceled = true;
        return;
    }
    try {
        if (!RunPipeline())
            Canceled = true;
    } catch (...) {
        Canceled = true;
    }
    // A stop that arrives after the lines were written still marks the run as canceled.
    if (Terminated())
        Canceled = true;
}

} // namespace zelk
