/*
 * Computes pairwise distances as one minus the share of identical residues along each pair's best
 * local alignment. PairwiseAlign builds one score matrix, lists the pairs and hands them to a
 * pool, where workers read the same setup but align with their own TPairAligner. For each pair,
 * Distance runs three stages in a fixed order: the forward pass finds where the best alignment
 * ends, the reverse pass scans back from there to its start, and Diff aligns the enclosed block in
 * linear space and writes an edit script. Walking that script gives the identity count. The stages
 * reuse the same row arrays, so a pair must finish before its aligner takes another.
 */
#include "alignment/MAlnPairwise.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "alignment/MAlnMatrices.h"
#include "alignment/MAlnThread.h"
#include "core/TWorkerPool.h"

namespace zelk {

namespace {

// The per-phase constants every worker reads.
struct TPairwiseSetup {
    // Must be complete before the pool starts: aligners hold a reference to it, not a copy.
    TScoreMatrix M{};
    std::int32_t IntScale = 100;
    double GapScale = 1.0;
    double ExtendScale = 1.0;
};

// One worker's pass arrays and edit script; aligns one pair at a time.
class TPairAligner {
public:
    TPairAligner(TClustalWThread& thread, const TPairwiseSetup& setup)
        : FThread(thread), FM(setup.M) {}

    // The distance of sequences i and j (1-based); false when terminated.
    bool Distance(std::int32_t i, std::int32_t j, const TPairwiseSetup& setup, double& distance);

private:
    std::int32_t S(std::int32_t x, std::int32_t y) const { return FM[FA[x]][FB[y]]; }
    bool Stopped() const { return FThread.Terminated(); }
    void Step() { FThread.StepPairwiseProgress(); }
    void ForwardPass();
    void ReversePass();
    std::int32_t Diff(std::int32_t A0, std::int32_t B0, std::int32_t M, std::int32_t N,
                      std::int32_t tb, std::int32_t te, std::int32_t depth);
    template <int Dir>
    void HalfSweep(std::vector<std::int32_t>& H, std::vector<std::int32_t>& D, std::int32_t code,
                   std::int32_t rows, std::int32_t B0, std::int32_t N, std::int32_t endGap);
    // An empty gap costs nothing, not even the opening tb; otherwise the cost is tb plus FGh per
    // residue.
    std::int32_t TbGap(std::int32_t k, std::int32_t tb) const { return k <= 0 ? 0 : tb + FGh * k; }
    void Delete(std::int32_t k);
    void Insert(std::int32_t k);
    void Match();

    TClustalWThread& FThread;
    const TScoreMatrix& FM;
    std::vector<std::uint8_t> FA, FB; // residue codes at 1..n and 1..m
    std::int32_t FN = 0, FMLen = 0;
    // A gap of k residues costs FG + k * FGh.
    std::int32_t FG = 0, FGh = 0;
    // HH and RR hold the best score per column of B; DD and SS hold the best score of a path
    // ending in a deletion from A. FDispl is the edit script: 0 pairs two residues, k > 0 skips k
    // residues of B, and -k skips k residues of A.
    std::vector<std::int32_t> HH, DD, RR, SS, FDispl;
    // The next free script slot, starting at 1, and the value of the last entry, which tells
    // Delete and Insert whether a deletion can still grow.
    std::int32_t FPrintPtr = 1, FLastPrint = 0;
    std::int32_t FMaxScore = 0, FSe1 = 0, FSe2 = 0, FSb1 = 0, FSb2 = 0;
    // A row interval in the two passes, but a recursion depth in Diff.
    std::int32_t FProgressLevel = 1;
};

// Codes outside the score matrix (unknown characters) score as an unused
// residue code, whose row and column are 0.
std::uint8_t ScoreIndex(std::uint8_t code) {
    return code < NumResidues ? code : 24;
}

bool TPairAligner::Distance(std::int32_t i, std::int32_t j, const TPairwiseSetup& setup,
                            double& distance) {
    const TCodeRow& a = FThread.Sequences[static_cast<std::size_t>(i)];
    const TCodeRow& b = FThread.Sequences[static_cast<std::size_t>(j)];
    const std::int32_t n = FThread.SeqLengths[static_cast<std::size_t>(i)];
    const std::int32_t m = FThread.SeqLengths[static_cast<std::size_t>(j)];
    // Lengths without gap codes. They serve only as the identity denominator; the alignment itself
    // runs over all n and m positions.
    std::int32_t len1 = 0, len2 = 0;
    for (std::int32_t k = 1; k <= n; ++k)
        if (a[k] != GapCode1 && a[k] != GapCode2)
            ++len1;
    for (std::int32_t k = 1; k <= m; ++k)
        if (b[k] != GapCode1 && b[k] != GapCode2)
            ++len2;
    // An empty sequence gets the largest distance and counts as done. This also keeps log(0) out
    // of the protein gap cost below.
    if (n == 0 || m == 0) {
        distance = 1.0;
        return true;
    }
    FN = n;
    FMLen = m;
    FA.assign(static_cast<std::size_t>(n) + 2, 0);
    FB.assign(static_cast<std::size_t>(m) + 2, 0);
    for (std::int32_t k = 1; k <= n; ++k)
        FA[k] = ScoreIndex(a[k]);
    for (std::int32_t k = 1; k <= m; ++k)
        FB[k] = ScoreIndex(b[k]);

    if (FThread.IsDNA) {
        // The cast drops the fraction. With PWGapOpen 10, IntScale 100 and GapScale 1 the opening
        // cost is 2000.
        FG = static_cast<std::int32_t>(2 * FThread.PWGapOpen * setup.IntScale * setup.GapScale);
        FGh = static_cast<std::int32_t>(setup.IntScale * FThread.PWGapExtend * setup.ExtendScale);
    } else {
        // The opening cost grows with the shorter length. For lengths 100 and 300, PWGapOpen 10,
        // IntScale 100 and no positive MeanMismatch, it is (4.605 + 10) * 2 * 100, cut to 2921.
        const double logLength = std::log(static_cast<double>(std::min(n, m)));
        if (FThread.MeanMismatch > 0)
            FG = static_cast<std::int32_t>((logLength + FThread.PWGapOpen) * 2 *
                                           FThread.MeanMismatch * setup.GapScale);
        else
            FG = static_cast<std::int32_t>((logLength + FThread.PWGapOpen) * 2 * setup.IntScale);
        FGh = static_cast<std::int32_t>(setup.IntScale * FThread.PWGapExtend);
    }
    const auto size = static_cast<std::size_t>(std::max(n, m)) + 2;
    HH.assign(size, 0);
    DD.assign(size, 0);
    RR.assign(size, 0);
    SS.assign(size, 0);
    // Each script entry uses up at least one residue of A or B, so n + m entries plus the unused
    // slot 0 always fit.
    FDispl.assign(static_cast<std::size_t>(n + m) + 4, 0);

    const std::int32_t divisor = FThread.ProgressDivisor;
    // Kept at 1 or more because the passes take row numbers modulo this value. With n = 1000 and a
    // divisor of 200, every fifth row reports a step.
    FProgressLevel = std::max(1, n / divisor);
    ForwardPass();
    if (Stopped())
        return false;
    FProgressLevel = std::max(1, FSe1 / divisor);
    ReversePass();
    if (Stopped())
        return false;
    FPrintPtr = 1;
    FLastPrint = 0;
    // From here the level is a depth: Diff steps once for each call at exactly that depth. With
    // ten or more sequences only the outermost call steps; with fewer, a divisor of 100 gives
    // depth 6.
    FProgressLevel =
        FThread.NumSeqs >= 10 ? 0 : static_cast<std::int32_t>(std::log(divisor) / std::log(2.0));
    // Diff takes offsets just before the block, so a start of 3 and an end of 10 become offset 2
    // and length 8. If no cell scored above 0, the ends are 0 and the starts 1, both lengths are
    // 0, the script stays empty and the distance is 1.
    Diff(FSb1 - 1, FSb2 - 1, FSe1 - FSb1 + 1, FSe2 - FSb2 + 1, 0, 0, 0);
    if (Stopped())
        return false;

    std::int32_t identities = 0;
    std::int32_t x = FSb1, y = FSb2;
    for (std::int32_t k = 1; k < FPrintPtr; ++k) {
        const std::int32_t op = FDispl[k];
        if (op == 0) {
            // Compares the original codes, not the ones mapped by ScoreIndex, so two different
            // unknown characters do not count as identical.
            if (a[x] != GapCode1 && a[x] != GapCode2 && a[x] == b[y])
                ++identities;
            ++x;
            ++y;
        } else if (op > 0) {
            y += op;
        } else {
            // op is negative here, so this moves x forward past the deleted residues.
            x -= op;
        }
    }
    // With 45 identities and ungapped lengths 60 and 90, the score is 4500 / 60 = 75 and the
    // distance 0.25. The score is kept in single precision, so switching to double could change
    // the last digits of the distance.
    float score = 100.0f * static_cast<float>(identities);
    if (len1 > 0 && len2 > 0)
        score /= static_cast<float>(std::min(len1, len2));
    else
        score = 0.0f;
    distance = (100.0 - static_cast<double>(score)) / 100.0;
    return true;
}

// Local alignment with affine gaps that keeps one row of scores, so it yields the best score and
// its end cell but no path. Cells never drop below 0, which lets an alignment start anywhere;
// strict comparisons keep the first of equal maxima.
void TPairAligner::ForwardPass() {
    const std::int32_t g = FG, gh = FGh;
    FMaxScore = 0;
    FSe1 = FSe2 = 0;
    for (std::int32_t y = 0; y <= FMLen; ++y) {
        HH[y] = 0;
        DD[y] = -g;
    }
    std::int32_t rows = 0;
    std::int32_t x = 1;
    // Two rows at a time: each cell of row x + 1 is filled right after the
    // same column of row x, so the two rows' dependency chains overlap.
    // Each row keeps its own best cell (the first of its maximum), merged
    // in row order afterwards, which gives the cell a row-by-row scan finds.
    for (; x + 1 <= FN; x += 2) {
        std::int32_t hh1 = 0, p1 = 0, f1 = -g;
        std::int32_t hh2 = 0, p2 = 0, f2 = -g;
        std::int32_t max1 = FMaxScore, max2 = FMaxScore, y1 = 0, y2 = 0;
        const auto& row1 = FM[FA[x]];
        const auto& row2 = FM[FA[x + 1]];
        for (std::int32_t y = 1; y <= FMLen; ++y) {
            const std::uint8_t b = FB[y];
            f1 = std::max(f1 - gh, hh1 - g - gh);
            const std::int32_t e1 = std::max(DD[y] - gh, HH[y] - g - gh);
            // Row x's diagonal for the next column; it must be saved before HH[y] is overwritten
            // with row x + 1's score.
            const std::int32_t up = HH[y];
            hh1 = std::max({p1 + row1[b], f1, e1, 0});
            p1 = up;
            if (hh1 > max1) {
                max1 = hh1;
                y1 = y;
            }
            f2 = std::max(f2 - gh, hh2 - g - gh);
            // The cell above row x + 1 is the one just computed in row x, so this reads e1 and
            // hh1, not the arrays, which still hold row x - 1.
            const std::int32_t e2 = std::max(e1 - gh, hh1 - g - gh);
            hh2 = std::max({p2 + row2[b], f2, e2, 0});
            p2 = hh1;
            if (hh2 > max2) {
                max2 = hh2;
                y2 = y;
            }
            HH[y] = hh2;
            DD[y] = e2;
        }
        if (y1 > 0) {
            FMaxScore = max1;
            FSe1 = x;
            FSe2 = y1;
        }
        // max2 started from the best before row x, so it must be compared again. With an earlier
        // best of 20, 35 in row x and 30 in row x + 1, y2 is set but row x keeps the maximum; a
        // tie also stays with row x.
        if (y2 > 0 && max2 > FMaxScore) {
            FMaxScore = max2;
            FSe1 = x + 1;
            FSe2 = y2;
        }
        rows += 2;
        if (x % FProgressLevel == 0)
            Step();
        if ((x + 1) % FProgressLevel == 0)
            Step();
        if (Stopped())
            return;
    }
    for (; x <= FN; ++x) {
        std::int32_t hh = 0, p = 0, f = -g;
        const auto& row = FM[FA[x]];
        for (std::int32_t y = 1; y <= FMLen; ++y) {
            f = std::max(f - gh, hh - g - gh);
            DD[y] = std::max(DD[y] - gh, HH[y] - g - gh);
            hh = std::max({p + row[FB[y]], f, DD[y], 0});
            p = HH[y];
            HH[y] = hh;
            if (hh > FMaxScore) {
                FMaxScore = hh;
                FSe1 = x;
                FSe2 = y;
            }
        }
        ++rows;
        if (x % FProgressLevel == 0)
            Step();
        if (Stopped())
            return;
    }
    // Tops up short sequences to the full divisor: 60 rows with a divisor of 200 report 60 steps,
    // then 140 here.
    if (rows < FThread.ProgressDivisor)
        FThread.StepPairwiseProgress(FThread.ProgressDivisor - rows);
}

// Runs the alignment backwards from the end cell, without the floor at 0, until a cell reaches the
// forward pass's maximum; that cell is the start.
void TPairAligner::ReversePass() {
    const std::int32_t g = FG, gh = FGh;
    std::int32_t cost = 0;
    FSb1 = FSb2 = 1;
    for (std::int32_t y = FSe2; y >= 1; --y) {
        // Only the path through the end cell begins at 0. Paths from elsewhere begin at -1, so
        // they stay below FMaxScore and cannot supply a false start.
        HH[y] = -1;
        DD[y] = -1;
    }
    std::int32_t rows = 0;
    std::int32_t x = FSe1;
    bool done = false;
    // Rows x and x - 1 together, as in the forward pass. The first
    // row runs the scan's rule as it goes; the second keeps the first cell
    // of its running maximum, up to the first that reaches the target, and
    // is merged once the first row has not stopped the scan.
    for (; !done && x - 1 >= 1; x -= 2) {
        std::int32_t hh1 = -1, f1 = -1, p1 = x == FSe1 ? 0 : -1;
        std::int32_t hh2 = -1, f2 = -1, p2 = -1;
        std::int32_t max2 = cost, y2 = 0;
        const auto& row1 = FM[FA[x]];
        const auto& row2 = FM[FA[x - 1]];
        for (std::int32_t y = FSe2; y >= 1; --y) {
            const std::uint8_t b = FB[y];
            f1 = std::max(f1 - gh, hh1 - g - gh);
            const std::int32_t e1 = std::max(DD[y] - gh, HH[y] - g - gh);
            const std::int32_t up = HH[y];
            hh1 = std::max({p1 + row1[b], f1, e1});
            p1 = up;
            if (hh1 > cost) {
                cost = hh1;
                FSb1 = x;
                FSb2 = y;
                // No local alignment scores above FMaxScore, so the scan can end here. HH and DD
                // are left part way through a row, which does no harm because Diff fills them
                // afresh.
                if (cost >= FMaxScore) {
                    done = true;
                    break;
                }
            }
            f2 = std::max(f2 - gh, hh2 - g - gh);
            const std::int32_t e2 = std::max(e1 - gh, hh1 - g - gh);
            hh2 = std::max({p2 + row2[b], f2, e2});
            p2 = hh1;
            if (hh2 > max2 && max2 < FMaxScore) {
                max2 = hh2;
                y2 = y;
            }
            HH[y] = hh2;
            DD[y] = e2;
        }
        ++rows;
        if (x % FProgressLevel == 0)
            Step();
        if (done)
            break;
        // Row x may have raised cost since max2 was set, so row x - 1 counts only if it is still
        // strictly better.
        if (max2 > cost) {
            cost = max2;
            FSb1 = x - 1;
            FSb2 = y2;
            done = cost >= FMaxScore;
        }
        ++rows;
        if ((x - 1) % FProgressLevel == 0)
            Step();
        if (Stopped())
            break;
    }
    // Handles the single row left when the number of rows is odd, and does nothing when the
    // forward pass found no end cell.
    for (; !done && !Stopped() && x >= 1; --x) {
        std::int32_t hh = -1, f = -1;
        std::int32_t p = x == FSe1 ? 0 : -1;
        const auto& row = FM[FA[x]];
        for (std::int32_t y = FSe2; y >= 1; --y) {
            f = std::max(f - gh, hh - g - gh);
            DD[y] = std::max(DD[y] - gh, HH[y] - g - gh);
            hh = std::max({p + row[FB[y]], f, DD[y]});
            p = HH[y];
            HH[y] = hh;
            if (hh > cost) {
                cost = hh;
                FSb1 = x;
                FSb2 = y;
                if (cost >= FMaxScore) {
                    done = true;
                    break;
                }
            }
        }
        ++rows;
        if (x % FProgressLevel == 0)
            Step();
        if (done || Stopped())
            break;
    }
    if (!Stopped() && rows < FThread.ProgressDivisor)
        FThread.StepPairwiseProgress(FThread.ProgressDivisor - rows);
}

// Extends a deletion that is still last in the script: Delete(2) then Delete(3) leaves one entry,
// -5. Diff relies on this, since it can write one deletion in several pieces.
void TPairAligner::Delete(std::int32_t k) {
    if (FLastPrint < 0) {
        FDispl[FPrintPtr - 1] -= k;
        FLastPrint = FDispl[FPrintPtr - 1];
    } else {
        FLastPrint = FDispl[FPrintPtr++] = -k;
    }
}

// After a deletion, the insertion is slipped in front of it, so the deletion stays last and can
// still grow. With -2 last, Insert(3) gives 3, -2, and a later Delete(1) makes it 3, -3.
void TPairAligner::Insert(std::int32_t k) {
    if (FLastPrint < 0) {
        FDispl[FPrintPtr - 1] = k;
        FDispl[FPrintPtr++] = FLastPrint;
    } else {
        FLastPrint = FDispl[FPrintPtr++] = k;
    }
}

void TPairAligner::Match() {
    // The 0 also closes any open deletion, so a later one starts a new entry.
    FLastPrint = FDispl[FPrintPtr++] = 0;
}

// One half of Diff's sweep over all N columns of B: Dir 1 runs rows of A
// from code index code upwards and the columns left to right (H[j], D[j] for
// j = 1..N, H[0] the edge); Dir -1 runs them from code downwards and right to
// left (j = N-1..0, H[N] the edge, column j scoring B's residue j + 1). The
// rows are filled in pairs, the second one column behind the first, then the
// odd row left over; endGap opens the edge row.
template <int Dir>
void TPairAligner::HalfSweep(std::vector<std::int32_t>& H, std::vector<std::int32_t>& D,
                             std::int32_t code, std::int32_t rows, std::int32_t B0, std::int32_t N,
                             std::int32_t endGap) {
    const std::int32_t g = FG, gh = FGh;
    const std::int32_t edge = Dir > 0 ? 0 : N;
    const std::int32_t jFirst = Dir > 0 ? 1 : N - 1;
    const std::int32_t jStop = Dir > 0 ? N + 1 : -1;
    const std::int32_t bShift = Dir > 0 ? 0 : 1;
    H[edge] = 0;
    // The edge row is one long gap, so endGap is paid once and then gh for each column.
    std::int32_t t = -endGap;
    for (std::int32_t j = jFirst; j != jStop; j += Dir) {
        t -= gh;
        H[j] = t;
        D[j] = t - g;
    }
    t = -endGap;
    std::int32_t k = 0;
    for (; k + 1 < rows; k += 2) {
        // The old corner value is the diagonal of the first column, so it is read before H[edge]
        // is replaced.
        std::int32_t s1 = H[edge];
        t -= gh;
        std::int32_t hh1 = t;
        std::int32_t f1 = t - g;
        // Row k's edge value is the diagonal for row k + 1's first column.
        std::int32_t s2 = t;
        t -= gh;
        std::int32_t hh2 = t;
        std::int32_t f2 = t - g;
        H[edge] = hh2;
        const auto& row1 = FM[FA[code + Dir * k]];
        const auto& row2 = FM[FA[code + Dir * (k + 1)]];
        for (std::int32_t j = jFirst; j != jStop; j += Dir) {
            const std::uint8_t b = FB[B0 + j + bShift];
            f1 = std::max(f1 - gh, hh1 - g - gh);
            const std::int32_t e1 = std::max(D[j] - gh, H[j] - g - gh);
            const std::int32_t up = H[j];
            hh1 = std::max({s1 + row1[b], f1, e1});
            s1 = up;
            f2 = std::max(f2 - gh, hh2 - g - gh);
            const std::int32_t e2 = std::max(e1 - gh, hh1 - g - gh);
            hh2 = std::max({s2 + row2[b], f2, e2});
            s2 = hh1;
            H[j] = hh2;
            D[j] = e2;
        }
    }
    for (; k < rows; ++k) {
        std::int32_t s = H[edge];
        t -= gh;
        std::int32_t hh = t;
        H[edge] = hh;
        std::int32_t f = t - g;
        const auto& row = FM[FA[code + Dir * k]];
        for (std::int32_t j = jFirst; j != jStop; j += Dir) {
            f = std::max(f - gh, hh - g - gh);
            const std::int32_t e = std::max(D[j] - gh, H[j] - g - gh);
            hh = std::max({s + row[FB[B0 + j + bShift]], f, e});
            s = H[j];
            H[j] = hh;
            D[j] = e;
        }
    }
    // The edge column is itself one deletion, so D equals H there. This lets Diff join a deletion
    // across the cut at column 0 or N.
    D[edge] = H[edge];
}

// Aligns A0 + 1..A0 + M with B0 + 1..B0 + N end to end by divide and conquer, appending to the
// script from left to right. tb and te are the opening costs of a gap touching the block's start
// or end; 0 means the opening is not charged there.
std::int32_t TPairAligner::Diff(std::int32_t A0, std::int32_t B0, std::int32_t M, std::int32_t N,
                                std::int32_t tb, std::int32_t te, std::int32_t depth) {
    if (Stopped())
        return 0;
    const std::int32_t g = FG, gh = FGh;
    std::int32_t midh = 0;
    if (N <= 0) {
        if (M > 0)
            Delete(M);
        midh = -TbGap(M, tb);
    } else if (M <= 1) {
        if (M <= 0) {
            Insert(N);
            midh = -TbGap(N, tb);
        } else {
            // The starting candidate pairs nothing: the one residue of A is deleted and all N of B
            // inserted, with tb and te assigned the cheaper way round. midj 0 stands for this
            // choice, and it wins ties.
            midh = std::max(-(tb + gh) - TbGap(N, te), -(te + gh) - TbGap(N, tb));
            std::int32_t midj = 0;
            for (std::int32_t j = 1; j <= N; ++j) {
                // Pairs A's residue with B's j-th. For N = 4 and j = 3, two residues before cost
                // tb + 2 * gh and one after costs te + gh.
                const std::int32_t hh = S(A0 + 1, B0 + j) - TbGap(N - j, te) - TbGap(j - 1, tb);
                if (hh > midh) {
                    midh = hh;
                    midj = j;
                }
            }
            if (midj == 0) {
                Delete(1);
                Insert(N);
            } else {
                if (midj > 1)
                    Insert(midj - 1);
                Match();
                if (midj < N)
                    Insert(N - midj);
            }
        }
    } else {
        // M is at least 2 here, so both halves have a row and the recursion ends. M = 5 splits
        // into 2 and 3 rows.
        const std::int32_t midi = M / 2;
        // The sweeps meet at the cut after row midi: HH and DD score everything before it, RR and
        // SS everything after. The recursive calls overwrite all four arrays, so midj and type
        // must be settled first.
        HalfSweep<1>(HH, DD, A0 + 1, midi, B0, N, tb);
        HalfSweep<-1>(RR, SS, A0 + M, M - midi, B0, N, te);

        midh = HH[0] + RR[0];
        std::int32_t midj = 0;
        std::int32_t type = 1;
        for (std::int32_t j = 0; j <= N; ++j) {
            const std::int32_t hh = HH[j] + RR[j];
            // Among equal sums, a later column replaces the choice only if its upper half does not
            // end in a deletion while its lower half starts with one. Changing this picks other
            // equally good alignments and can change the identity count.
            if (hh >= midh)
                if (hh > midh || (HH[j] != DD[j] && RR[j] == SS[j])) {
                    midh = hh;
                    midj = j;
                }
        }
        for (std::int32_t j = N; j >= 0; --j) {
            // Both halves paid to open the same deletion, so one g is given back: -2500 and -2600
            // with g = 2000 join at -3100. Only a strictly better sum replaces a plain join.
            const std::int32_t hh = DD[j] + SS[j] + g;
            if (hh > midh) {
                midh = hh;
                midj = j;
                type = 2;
            }
        }
        if (type == 1) {
            // A gap touching the cut must open anew, hence g on the inner sides; the outer sides
            // keep tb and te.
            Diff(A0, B0, midi, midj, tb, g, depth + 1);
            Diff(A0 + midi, B0 + midj, M - midi, N - midj, g, te, depth + 1);
        } else {
            // The deletion covers rows midi and midi + 1, written here as Delete(2), so each half
            // loses one row: M = 5 gives 1 + 2 + 2. The inner cost is 0 because a deletion
            // reaching the cut continues one already paid for. The three calls must stay in this
            // order to keep the script left to right.
            Diff(A0, B0, midi - 1, midj, tb, 0, depth + 1);
            Delete(2);
            Diff(A0 + midi + 1, B0 + midj, M - midi - 1, N - midj, 0, te, depth + 1);
        }
    }
    if (depth == FProgressLevel)
        Step();
    return midh;
}

} // namespace

// Returns 1 when every listed pair is done, 0 when stopped, which can leave DistMatrix partly
// filled, and -1 when no usable score matrix could be built.
std::int32_t PairwiseAlign(TClustalWThread& thread, std::int32_t firstI, std::int32_t lastI,
                           std::int32_t firstJ, std::int32_t lastJ) {
    TPairwiseSetup setup;
    std::int32_t hits = 0;
    if (thread.IsDNA) {
        std::span<const std::int32_t> table;
        if (thread.Settings().DNAMatrix == TDNAMatrix::iub) {
            table = aln::IubMatrix;
        } else if (thread.Settings().DNAMatrix == TDNAMatrix::clustalw) {
            table = aln::BaseIdentityMatrix;
            setup.GapScale = 0.6667;
            setup.ExtendScale = 0.751;
        }
        setup.IntScale = 100;
        const TXref* xref = &thread.DNAXref;
        if (const auto& user = thread.Settings().UserPWDNAMatrix) {
            table = user->Packed;
            xref = &thread.UserPWDNAXref;
            // Clears the factors the clustalw matrix may have set above, since they do not apply
            // to a user's matrix.
            setup.GapScale = setup.ExtendScale = 1.0;
        }
        hits = BuildScoreMatrix(table, *xref, setup.M, true, setup.IntScale, thread.MeanMismatch);
        if (hits == 0 || table.empty())
            return -1;
        // The transition weight, as clustalw's pairwise stage applies it: it
        // takes the letters' places in the matrix order (A C G T U) as residue
        // codes, so the weight lands on A-E, C-M and C-N (the codes at those
        // places) and the true transitions keep the matrix's score. With the
        // IUB matrix this only moves C against the M and N ambiguity codes.
        {
            const std::string_view order = NucleotideMatrixOrder;
            const auto place = [&](char letter) {
                return static_cast<std::int32_t>(order.find(letter));
            };
            const std::int32_t a = place('A'), c = place('C'), g = place('G'), t = place('T'),
                               u = place('U');
            // The cast drops the fraction: a diagonal score of 1000 and a weight of 0.5 give 500.
            // Both orders of each pair are set, which keeps the matrix symmetric.
            const auto w =
                static_cast<std::int32_t>(setup.M[a][a] * thread.Settings().TransitionWeight);
            setup.M[a][g] = setup.M[g][a] = setup.M[c][t] = setup.M[t][c] = setup.M[c][u] =
                setup.M[u][c] = w;
        }
    } else {
        std::span<const std::int32_t> table;
        setup.IntScale = 100;
        switch (thread.Settings().ProteinMatrix) {
        case TProteinMatrix::blosum:
            table = aln::Blosum30Matrix;
            break;
        case TProteinMatrix::pam:
            table = aln::Pam350Matrix;
            break;
        case TProteinMatrix::gonnet:
            table = aln::Gonnet250Matrix;
            // The Gonnet table is stored times ten, hence the smaller scale. Distance uses the
            // same scale for the extension cost, so the two must change together.
            setup.IntScale = 10;
            break;
        case TProteinMatrix::identity:
            table = aln::IdentityMatrix;
            break;
        }
        const TXref* xref = &thread.AAXref;
        if (const auto& user = thread.Settings().UserPWProteinMatrix) {
            table = user->Packed;
            xref = &thread.UserPWProteinXref;
            setup.IntScale = 100;
        }
        if (table.empty())
            return -1;
        hits = BuildScoreMatrix(table, *xref, setup.M, true, setup.IntScale, thread.MeanMismatch);
        if (hits == 0)
            return -1;
    }

    struct TPair {
        std::int32_t I, J;
    };
    std::vector<TPair> pairs;
    const std::int32_t n = thread.NumSeqs;
    // j starts one past the larger of i and firstJ, so firstJ itself is excluded and no pair
    // appears twice. Ranges 0 to 3 in both directions with at least three sequences give (0,1),
    // (0,2) and (1,2).
    for (std::int32_t i = std::max(0, firstI); i < std::min(n, lastI); ++i)
        for (std::int32_t j = std::max(i, firstJ) + 1; j < std::min(n, lastJ); ++j)
            pairs.push_back({i, j});

    TWorkerPool pool(std::max(1, thread.Settings().PairwiseThreads));
    const bool completed = pool.ParallelFor(
        static_cast<std::int64_t>(pairs.size()), 1,
        [&](std::int64_t begin, std::int64_t end) {
            // Built inside the callback so that concurrent ranges never share row arrays or a
            // script.
            TPairAligner aligner(thread, setup);
            for (std::int64_t k = begin; k < end; ++k) {
                const TPair& p = pairs[static_cast<std::size_t>(k)];
                double d = 1.0;
                // Stopped part way: this pair's distance is not stored and the rest of the range
                // is skipped.
                if (!aligner.Distance(p.I + 1, p.J + 1, setup, d))
                    return;
                // Sequences count from 1 but DistMatrix from 0, hence the + 1 above. No other pair
                // writes these two cells.
                thread.DistMatrix[p.I][p.J] = d;
                thread.DistMatrix[p.J][p.I] = d;
            }
        },
        [&](std::int64_t) {
            thread.FlushProgress(false);
            return thread.Terminated();
        });
    // Termination is checked again because it may arrive after the last range has finished.
    if (!completed || thread.Terminated())
        return 0;
    thread.FillPairwiseProgress();
    return 1;
}

} // namespace zelk
