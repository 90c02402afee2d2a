/*
 * Joins two groups of sequences into one alignment and writes the result back over the thread's
 * sequences. ProfileAlign drives one join: it splits the groups, picks a score matrix and gap
 * costs, and turns group 1 into a profile of scores and group 2 into a profile of frequencies.
 * TProfileAligner then finds the best path by divide and conquer and records it as an edit script.
 * That script becomes one path per profile, along which rows and structure templates are
 * stretched. The sequences are not touched until the aligner has finished, so a stopped join
 * leaves them as they were.
 */
#include "alignment/MAlnProfile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "alignment/MAlnGapPenalties.h"
#include "alignment/MAlnMatrices.h"
#include "alignment/MAlnThread.h"

namespace zelk {

namespace {

// The profile columns that hold scores or frequencies.
constexpr std::array<std::int32_t, 26> ScoreColumns = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,       12,
    13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, GapCode1, GapCode2};

// A row whose code fails this test adds nothing to its column, yet its weight still counts in the
// total, so it lowers the column's averages.
bool IsScoreCode(std::uint8_t code) {
    return code <= MaxResidueCode || code == GapCode1 || code == GapCode2;
}

// The matrix, its scale and the gap coefficients of one join.
struct TJoinMatrix {
    // A view that owns nothing, so the table behind it must outlive the join. It stays empty when
    // no matrix name matches, which ProteinJoinScores reports as a failure.
    std::span<const std::int32_t> Table;
    // Multiplies the gap opening cost, but just in the branch of ProteinJoinScores that uses the
    // mean mismatch.
    double Scale = 1.0;
    std::int32_t MatrixScale = 100;
};

// The similarity is compared with whole-number thresholds after MeanSimilarity has added 1. With
// the gonnet series, 36 takes Gonnet80, while 35 falls to the next tier, where minLength decides
// between Gonnet250 (below 100) and Gonnet120. Without a distance tree there is no series, and one
// fixed table per family serves each join.
TJoinMatrix ChooseProteinMatrix(const TClustalWThread& thread, std::int32_t similarity,
                                std::int32_t minLength) {
    const TProteinMatrix name = thread.Settings().ProteinMatrix;
    const bool negative = thread.Settings().UseNegativeMatrix;
    const bool series = thread.DistanceTree;
    const std::int32_t s = similarity;
    TJoinMatrix m;
    if (name == TProteinMatrix::blosum) {
        m.Scale = 0.75;
        if (negative || !series)
            m.Table = aln::Blosum40Matrix;
        else if (s > 80)
            m.Table = aln::Blosum80Matrix;
        else if (s > 60)
            m.Table = aln::Blosum62x2Matrix;
        else if (s > 40)
            m.Table = aln::Blosum45Matrix;
        else if (s > 30) {
            m.Table = aln::Blosum45Matrix;
            // The same table as the tier above, but gaps open at two thirds of its cost (0.5
            // against 0.75).
            m.Scale = 0.5;
        } else if (s > 20) {
            m.Table = aln::Blosum45Matrix;
            m.Scale = 0.6;
        } else {
            m.Table = aln::Blosum30Matrix;
            m.Scale = 0.6;
        }
    } else if (name == TProteinMatrix::pam) {
        m.Scale = 0.75;
        if (negative || !series)
            m.Table = aln::Pam120Matrix;
        else if (s > 80)
            m.Table = aln::Pam20Matrix;
        else if (s > 60)
            m.Table = aln::Pam60Matrix;
        else if (s > 40)
            m.Table = aln::Pam120Matrix;
        else
            m.Table = aln::Pam350Matrix;
    } else if (name == TProteinMatrix::gonnet) {
        m.Scale = 0.375;
        // Handed on to BuildScoreMatrix in place of the 100 that the other families use.
        m.MatrixScale = 10;
        // With negative matrices every join takes GONNET250, as clustalw does.
        if (!series || negative)
            m.Table = aln::Gonnet250Matrix;
        else if (s > 35) {
            m.Table = aln::Gonnet80Matrix;
            m.Scale = 0.1875;
        } else if (s > 25)
            m.Table = minLength < 100 ? std::span<const std::int32_t>(aln::Gonnet250Matrix)
                                      : std::span<const std::int32_t>(aln::Gonnet120Matrix);
        else
            m.Table = minLength < 100 ? std::span<const std::int32_t>(aln::Gonnet350Matrix)
                                      : std::span<const std::int32_t>(aln::Gonnet160Matrix);
    } else if (name == TProteinMatrix::identity) {
        m.Scale = 0.75;
        m.Table = aln::IdentityMatrix;
    }
    return m;
}

// Linear-space alignment of two profiles with position-specific affine gaps. P1 must hold scores
// and P2 frequencies, because Score multiplies them column by column; both must also carry their
// gap and length columns before Diff runs. Suffix 1 marks a gap in profile 1 (columns of profile 2
// inserted), suffix 2 a gap in profile 2 (rows of profile 1 deleted). One object serves one
// alignment, as the script is never reset.
class TProfileAligner {
public:
    TProfileAligner(TClustalWThread& thread, TProfile& p1, TProfile& p2, std::int32_t l1,
                    std::int32_t l2)
        : FThread(thread), P1(p1), P2(p2), L1(l1), L2(l2),
          FEndGaps(thread.Settings().EndGapPenalties) {
        // The row vectors are indexed from 0 to N, where N is at most the length of profile 2.
        const auto size = static_cast<std::size_t>(std::max(l1, l2)) + 2;
        HH.assign(size, 0);
        DD.assign(size, 0);
        RR.assign(size, 0);
        SS.assign(size, 0);
        GS.assign(size, 0);
        // Each script entry uses up at least one column of one profile, so l1 + l2 entries always
        // suffice; slot 0 stays unused.
        Displ.assign(static_cast<std::size_t>(l1 + l2) + 4, 0);
        const std::int32_t n = thread.NumSeqs;
        // Bit d set means that a finished Diff call at recursion depth d reports a progress step.
        // For two sequences 0b111100 selects depths 2 to 5, for four 0b010100 selects depths 2 and
        // 4.
        FStepDepths = n == 2   ? 0b111100
                      : n == 3 ? 0b011100
                      : n == 4 ? 0b010100
                      : n <= 6 ? 0b001100
                      : n <= 8 ? 0b001000
                               : 0b000100;
    }

    // Aligns rows A+1..A+M of profile 1 with rows B+1..B+N of profile 2 into
    // the edit script; go1 / go2 are 0 when a deletion at the start / end opens
    // no gap (one is open there already). Returns the alignment's score.
    std::int32_t Diff(std::int32_t A, std::int32_t B, std::int32_t M, std::int32_t N,
                      std::int32_t go1, std::int32_t go2, std::int32_t depth);
    // The edit script, filled from index 1 up to PrintPtr - 1: 0 is a matched pair of columns, k >
    // 0 inserts k columns of profile 2, and -k deletes k columns of profile 1.
    std::vector<std::int32_t> Displ;
    // LastPrint is negative exactly while the newest entry is a deletion, which is what lets
    // Delete and Insert rework that entry instead of appending.
    std::int32_t PrintPtr = 1, LastPrint = 0;

private:
    // Where a stretch is split: the column of profile 2 at the middle row of
    // profile 1 and the best score through it; type 2 when the best path
    // deletes two rows across the middle.
    struct TSplit {
        std::int32_t Score = 0, Column = 0, Type = 1;
    };
    // One row of profile 1 against N rows of profile 2.
    std::int32_t AlignOneRow(std::int32_t A, std::int32_t B, std::int32_t N, std::int32_t go1);
    // Scores rows 1..midi into HH (matches) and DD (deletions); false when
    // the run was stopped.
    bool ForwardHalf(std::int32_t A, std::int32_t B, std::int32_t N, std::int32_t midi,
                     std::int32_t go1, bool stepsRows);
    // Scores rows M-1 down to midi backwards into RR, SS and GS; false when
    // the run was stopped.
    bool ReverseHalf(std::int32_t A, std::int32_t B, std::int32_t M, std::int32_t N,
                     std::int32_t midi, std::int32_t go2, bool stepsRows);
    TSplit BestSplit(std::int32_t N) const;
    // Without end gap penalties, a gap lying before the first or after the last column of a
    // profile is free. The indices are absolute, so an inner stretch of the recursion is not
    // mistaken for an end.
    bool End1(std::int32_t i) const { return !FEndGaps && (i == 0 || i == L1); }
    bool End2(std::int32_t j) const { return !FEndGaps && (j == 0 || j == L2); }
    // The opening cost depends on the position in both profiles, so it has to be looked up at the
    // column where the gap starts.
    std::int32_t Open1(std::int32_t i, std::int32_t j) const {
        return End1(i) ? 0 : P2[j][GapColumn] + P1[i][GapColumn];
    }
    std::int32_t Ext1(std::int32_t i, std::int32_t j) const {
        return End1(i) ? 0 : P2[j][LengthColumn];
    }
    std::int32_t Open2(std::int32_t i, std::int32_t j) const {
        return End2(j) ? 0 : P1[i][GapColumn] + P2[j][GapColumn];
    }
    std::int32_t Ext2(std::int32_t i, std::int32_t j) const {
        return End2(j) ? 0 : P1[i][LengthColumn];
    }
    // A gap of k columns: the opening and the extension of each column it
    // spans (clustalw's rule; up to the profile's last column).
    std::int32_t Gap1(std::int32_t i, std::int32_t j, std::int32_t k) const {
        // An empty gap must not be charged an opening. AlignOneRow relies on this when the match
        // falls on the first or last column and one side has nothing left to insert.
        if (k <= 0 || End1(i))
            return 0;
        return Open1(i, j) + Extensions(P2, j, std::min(k, L2 - j));
    }
    std::int32_t Gap2(std::int32_t i, std::int32_t j, std::int32_t k) const {
        if (k <= 0 || End2(j))
            return 0;
        return Open2(i, j) + Extensions(P1, i, std::min(k, L1 - i));
    }
    // Sums the cost column by column because the extension varies along the profile. A count of
    // zero or less gives 0.
    static std::int32_t Extensions(const TProfile& p, std::int32_t from, std::int32_t count) {
        std::int32_t sum = 0;
        for (std::int32_t x = from; x < from + count; ++x)
            sum += p[static_cast<std::size_t>(x)][LengthColumn];
        return sum;
    }
    // Profile 2 stores frequencies in tenths, so the sum is divided by 10 to return to the
    // matrix's scale. A column holding one residue in all rows has frequency 10, and the score
    // comes out as profile 1's entry for that residue.
    std::int32_t Score(std::int32_t i, std::int32_t j) const {
        const TProfileRow& a = P1[i];
        const TProfileRow& b = P2[j];
        std::int32_t sum = 0;
        for (std::int32_t d = 0; d <= MaxResidueCode; ++d)
            sum += a[d] * b[d];
        sum += a[GapCode1] * b[GapCode1] + a[GapCode2] * b[GapCode2];
        return sum / 10;
    }
    void Delete(std::int32_t k) {
        // Neighbouring deletions merge into one entry, so one found on both sides of a split
        // becomes a single gap: -2 followed by Delete(1) gives -3.
        if (LastPrint < 0) {
            Displ[PrintPtr - 1] -= k;
            LastPrint = Displ[PrintPtr - 1];
        } else {
            LastPrint = Displ[PrintPtr++] = -k;
        }
    }
    void Insert(std::int32_t k) {
        // An insertion after a deletion is stored in front of it, which keeps the deletion last
        // and open to merging. After Delete(2), Insert(3) turns -2 into 3, -2, and a following
        // Delete(1) yields 3, -3. LastPrint keeps its value here on purpose.
        if (LastPrint < 0) {
            Displ[PrintPtr - 1] = k;
            Displ[PrintPtr++] = LastPrint;
        } else {
            LastPrint = Displ[PrintPtr++] = k;
        }
    }
    void Match() { LastPrint = Displ[PrintPtr++] = 0; }
    bool Stopped() const { return FThread.Terminated(); }

    TClustalWThread& FThread;
    const TProfile& P1;
    const TProfile& P2;
    const std::int32_t L1, L2;
    const bool FEndGaps;
    // Shared by all levels of the recursion and overwritten by each, so a split has to be read out
    // of them before Diff calls itself. HH and RR hold the best scores per column, DD and SS the
    // best that have a deletion at the middle, and GS the opening cost contained in SS.
    std::vector<std::int32_t> HH, DD, RR, SS, GS;
    // Used as a divisor for the row number, so it must never be 0.
    std::int32_t FProgressLevel = 1;
    std::uint32_t FStepDepths = 0;
};

// Base case of the recursion: tries the single row against each column in turn, with gaps for the
// columns before and after it, and appends the best choice to the script.
std::int32_t TProfileAligner::AlignOneRow(std::int32_t A, std::int32_t B, std::int32_t N,
                                          std::int32_t go1) {
    // The starting candidate matches nothing: the row is deleted and all N columns are inserted.
    // With go1 = 0 the deletion adds no cost, since it continues a gap that is already open.
    std::int32_t midh =
        go1 == 0 ? -Gap1(A + 1, B + 1, N) : -Gap2(A + 1, B, 1) - Gap1(A + 1, B + 1, N);
    std::int32_t midj = 0;
    for (std::int32_t j = 1; j <= N; ++j) {
        const std::int32_t hh =
            -Gap1(A, B + 1, j - 1) + Score(A + 1, B + j) - Gap1(A + 1, B + j + 1, N - j);
        // The strict comparison lets the unmatched candidate win a tie, and after it the leftmost
        // column.
        if (hh > midh) {
            midh = hh;
            midj = j;
        }
    }
    if (midj == 0) {
        Insert(N);
        Delete(1);
    } else {
        if (midj > 1)
            Insert(midj - 1);
        Match();
        if (midj < N)
            Insert(N - midj);
    }
    return midh;
}

// Standard affine recurrence kept to a single row: before row i is processed, HH[j] and DD[j]
// describe the alignment of i - 1 rows with j columns. Afterwards they describe row midi, where
// BestSplit meets them with the reverse half.
bool TProfileAligner::ForwardHalf(std::int32_t A, std::int32_t B, std::int32_t N, std::int32_t midi,
                                  std::int32_t go1, bool stepsRows) {
    HH[0] = 0;
    std::int32_t t = -Open1(A, B + 1);
    std::int32_t tl = -Ext1(A, B + 1);
    for (std::int32_t j = 1; j <= N; ++j) {
        t += tl;
        HH[j] = t;
        // Seeded with an opening already paid, so that the first row finds a value from which it
        // can extend a deletion.
        DD[j] = t - Open2(A + 1, B + j);
    }
    // A deletion already open at the start pays extensions but no second opening.
    t = go1 == 0 ? 0 : -Open2(A + 1, B);
    tl = -Ext2(A + 1, B);
    for (std::int32_t i = 1; i <= midi; ++i) {
        // s carries the diagonal neighbour, the previous row's value one column to the left. It
        // has to be saved before HH is overwritten.
        std::int32_t s = HH[0];
        t += tl;
        std::int32_t hh = t;
        HH[0] = hh;
        std::int32_t f = t - Open1(A + i, B + 1);
        for (std::int32_t j = 1; j <= N; ++j) {
            const std::int32_t o1 = Open1(A + i, B + j);
            const std::int32_t e1 = Ext1(A + i, B + j);
            // At this point hh is still the left neighbour in the current row, so this is the cost
            // of opening a new gap there, while f extends an older one.
            hh = hh - o1 - e1;
            f = std::max(f - e1, hh);
            const std::int32_t e2 = Ext2(A + i, B + j);
            const std::int32_t e = std::max(DD[j] - e2, HH[j] - Open2(A + i, B + j) - e2);
            hh = std::max({s + Score(A + i, B + j), f, e});
            s = HH[j];
            HH[j] = hh;
            DD[j] = e;
        }
        if (stepsRows && i % FProgressLevel == 0)
            FThread.StepMultipleProgress();
        if (Stopped())
            return false;
    }
    // Column 0 can be reached only by deleting all rows so far, so its best score is also its best
    // deletion score.
    DD[0] = HH[0];
    return true;
}

// Mirror of ForwardHalf: RR[j] becomes the best score of aligning the rows after midi with the
// columns after j. Openings belong to a gap's first column, which a backward scan reaches last, so
// each time a gap grows the opening charged so far is replaced by the one at its new start.
bool TProfileAligner::ReverseHalf(std::int32_t A, std::int32_t B, std::int32_t M, std::int32_t N,
                                  std::int32_t midi, std::int32_t go2, bool stepsRows) {
    RR[N] = 0;
    std::int32_t tl = 0;
    for (std::int32_t j = N - 1; j >= 0; --j) {
        const std::int32_t g = -Open1(A + M, B + j + 1);
        tl -= Ext1(A + M, B + j + 1);
        RR[j] = g + tl;
        SS[j] = RR[j] - Open2(A + M, B + j);
        GS[j] = Open2(A + M, B + j);
    }
    tl = 0;
    for (std::int32_t i = M - 1; i >= midi; --i) {
        std::int32_t s = RR[N];
        std::int32_t g = go2 == 0 ? 0 : -Open2(A + i + 1, B + N);
        tl -= Ext2(A + i + 1, B + N);
        std::int32_t hh = g + tl;
        RR[N] = hh;
        std::int32_t t = Open1(A + i, B + N);
        std::int32_t f = RR[N] - t;
        for (std::int32_t j = N - 1; j >= 0; --j) {
            g = Open1(A + i, B + j + 1);
            std::int32_t h = Ext1(A + i, B + j + 1);
            hh = hh - g - h;
            // Takes back the opening t charged at the gap's former start and charges g at the new
            // one, besides the extension h.
            f = std::max(f - h - g + t, hh);
            t = g;
            g = Open2(A + i + 1, B + j);
            h = Ext2(A + i + 1, B + j);
            hh = RR[j] - g - h;
            std::int32_t e = 0;
            // In the first row scanned SS was seeded with this very opening, so only the extension
            // is due. Later rows must exchange the opening of row i + 2 for that of row i + 1.
            if (i == M - 1) {
                e = SS[j] - h;
            } else {
                e = SS[j] - h - g + Open2(A + i + 2, B + j);
                // GS has to follow the opening now contained in SS, because BestSplit adds it
                // back.
                GS[j] = g;
            }
            e = std::max(e, hh);
            hh = std::max({s + Score(A + i + 1, B + j + 1), f, e});
            // The old RR[j] is the diagonal for the next column to the left and must be saved
            // before it is replaced.
            s = RR[j];
            RR[j] = hh;
            SS[j] = e;
        }
        if (stepsRows && i % FProgressLevel == 0)
            FThread.StepMultipleProgress();
        if (Stopped())
            return false;
    }
    SS[N] = RR[N];
    GS[N] = Open2(A + midi + 1, B + N);
    return true;
}

// First looks for a column where the two halves simply meet, then for one where a single deletion
// crosses the middle. The second kind must score strictly higher to be taken.
TProfileAligner::TSplit TProfileAligner::BestSplit(std::int32_t N) const {
    TSplit split;
    split.Score = HH[0] + RR[0];
    for (std::int32_t j = 0; j <= N; ++j) {
        const std::int32_t hh = HH[j] + RR[j];
        // Among equal scores, a later column wins if the forward half does not end in a deletion
        // there while the reverse half starts with one.
        if (hh > split.Score || (hh == split.Score && HH[j] != DD[j] && RR[j] == SS[j])) {
            split.Score = hh;
            split.Column = j;
        }
    }
    for (std::int32_t j = N; j >= 0; --j) {
        // DD and SS have each paid an opening for what is one gap, so GS gives one of them back.
        const std::int32_t hh = DD[j] + SS[j] + GS[j];
        if (hh > split.Score) {
            split.Score = hh;
            split.Column = j;
            split.Type = 2;
        }
    }
    return split;
}

// Splits the rows in the middle, finds the column where the best path crosses and solves both
// parts in order, left before right, since the script is only ever appended to or changed at its
// end. The scores of the inner calls are dropped; the outermost call's split already gives the
// total. After a stop the script is incomplete and the return value means nothing.
std::int32_t TProfileAligner::Diff(std::int32_t A, std::int32_t B, std::int32_t M, std::int32_t N,
                                   std::int32_t go1, std::int32_t go2, std::int32_t depth) {
    if (Stopped())
        return 0;
    std::int32_t midh = 0;
    if (N <= 0) {
        if (M > 0)
            Delete(M);
        midh = -Gap1(A, B, M);
    } else if (M <= 0) {
        Insert(N);
        midh = -Gap2(A, B, N);
    } else if (M == 1) {
        midh = AlignOneRow(A, B, N, go1);
    } else {
        const std::int32_t midi = M / 2;
        const bool stepsRows = depth <= 1;
        if (stepsRows) {
            const std::int32_t divisor = std::max(1, FThread.ProgressDivisor);
            // Rows between two progress steps: at the top level with midi = 200 and a divisor of 5
            // this is 200 / 20 = 10. Short stretches would give 0, hence the floor of 1.
            FProgressLevel = depth == 0 ? midi / (4 * divisor) : midi / divisor;
            if (FProgressLevel == 0)
                FProgressLevel = 1;
        }
        if (!ForwardHalf(A, B, N, midi, go1, stepsRows) ||
            !ReverseHalf(A, B, M, N, midi, go2, stepsRows))
            return 0;
        // Copied out here because the calls below overwrite the score vectors.
        const TSplit split = BestSplit(N);
        const std::int32_t midj = split.Column;
        midh = split.Score;
        if (split.Type == 1) {
            // The 1s at the cut mean that a deletion starting there pays its own opening.
            Diff(A, B, midi, midj, go1, 1, depth + 1);
            Diff(A + midi, B + midj, M - midi, N - midj, 1, go2, depth + 1);
        } else {
            // The deleted rows are midi and midi + 1, so both parts shrink by one row and get 0 at
            // the cut, where the gap is already open. With M = 5 and midi = 2, row 1 goes left,
            // rows 2 and 3 are deleted, and rows 4 and 5 go right.
            Diff(A, B, midi - 1, midj, go1, 0, depth + 1);
            Delete(2);
            Diff(A + midi + 1, B + midj, M - midi - 1, N - midj, 0, go2, depth + 1);
        }
    }
    // The depth limit also keeps the shift within the width of the mask.
    if (depth >= 2 && depth <= 5 && (FStepDepths & (1u << depth)) != 0)
        FThread.StepMultipleProgress();
    return midh;
}

// Rows of one group: codes 0..L-1, padded with GapCode1, closed with EndOfRow.
std::vector<TCodeRow> GroupRows(const TClustalWThread& thread,
                                const std::vector<std::int32_t>& members, std::int32_t L) {
    std::vector<TCodeRow> rows;
    rows.reserve(members.size());
    for (const std::int32_t i : members) {
        // Sequences and their positions both count from 1 in the thread, while members and rows
        // count from 0, hence the two shifts by one.
        const TCodeRow& seq = thread.Sequences[static_cast<std::size_t>(i) + 1];
        const std::int32_t len = thread.SeqLengths[static_cast<std::size_t>(i) + 1];
        TCodeRow row(static_cast<std::size_t>(L) + 1, static_cast<std::uint8_t>(GapCode1));
        for (std::int32_t k = 0; k < len; ++k)
            row[static_cast<std::size_t>(k)] = seq[static_cast<std::size_t>(k) + 1];
        row[static_cast<std::size_t>(L)] = EndOfRow;
        rows.push_back(std::move(row));
    }
    return rows;
}

// The mean number of residues per row; gaps of either kind (the aligner's
// and the input's) are left out.
std::int32_t MeanResidues(const std::vector<TCodeRow>& rows, std::int32_t L) {
    std::int64_t sum = 0;
    for (const TCodeRow& row : rows)
        for (std::int32_t k = 0; k < L; ++k)
            if (row[static_cast<std::size_t>(k)] <= MaxResidueCode)
                ++sum;
    // The division truncates: three rows with 10, 11 and 11 residues give 32 / 3 = 10.
    return rows.empty() ? 0
                        : static_cast<std::int32_t>(sum / static_cast<std::int64_t>(rows.size()));
}

// Fills the score columns of profile 1: for each code r, the weighted mean score of the column's
// codes against r, reduced by the share of gaps. gaps must be the per-column counts for these same
// rows. Only the score columns are written, so the gap costs already stored in the profile
// survive.
void ScoreProfile(const std::vector<TCodeRow>& rows, const std::vector<std::int32_t>& weights,
                  std::int32_t L, const std::vector<std::int32_t>& gaps, const TScoreMatrix& M,
                  TProfile& profile) {
    const auto n = static_cast<std::int32_t>(rows.size());
    std::int64_t total = 0;
    for (const std::int32_t w : weights)
        total += w;
    for (std::int32_t x = 0; x < L; ++x) {
        TProfileRow& out = profile[static_cast<std::size_t>(x) + 1];
        const std::int32_t gapCount = gaps[static_cast<std::size_t>(x)];
        // A column with gaps in all rows would get the factor 0 below and score nothing, so it
        // takes the matrix's gap entries instead.
        if (gapCount == n) {
            for (std::int32_t r = 0; r <= MaxResidueCode; ++r)
                out[r] = M[r][GapCode1];
            out[GapCode1] = M[GapCode1][GapCode1];
            out[GapCode2] = M[GapCode2][GapCode1];
            continue;
        }
        std::array<std::int64_t, NumResidues> weight{};
        for (std::int32_t r = 0; r < n; ++r) {
            const std::uint8_t code =
                rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(x)];
            if (IsScoreCode(code))
                weight[code] += weights[static_cast<std::size_t>(r)];
        }
        // With one gap among four rows the factor is 0.75. It counts rows, not weights.
        const double f = static_cast<double>(n - gapCount) / n;
        for (const std::int32_t r : ScoreColumns) {
            std::int64_t sum = 0;
            for (const std::int32_t d : ScoreColumns)
                sum += weight[static_cast<std::size_t>(d)] * M[d][r];
            out[r] = total != 0 ? static_cast<std::int32_t>(static_cast<double>(sum) /
                                                            static_cast<double>(total) * f)
                                : 0;
        }
    }
}

// Fills the score columns of profile 2 with weighted shares in tenths, rounded down: two codes of
// equal weight get 5 each, three get 3 each. The factor of 10 is the one that Score divides out.
void FrequencyProfile(const std::vector<TCodeRow>& rows, const std::vector<std::int32_t>& weights,
                      std::int32_t L, TProfile& profile) {
    std::int64_t total = 0;
    for (const std::int32_t w : weights)
        total += w;
    for (std::int32_t x = 0; x < L; ++x) {
        TProfileRow& out = profile[static_cast<std::size_t>(x) + 1];
        std::array<std::int64_t, NumResidues> weight{};
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const std::uint8_t code = rows[r][static_cast<std::size_t>(x)];
            if (IsScoreCode(code))
                weight[code] += weights[r];
        }
        for (const std::int32_t d : ScoreColumns)
            out[d] =
                total != 0
                    ? static_cast<std::int32_t>(10 * weight[static_cast<std::size_t>(d)] / total)
                    : 0;
    }
}

// ---- the phases of one join

// The two groups' members in sequence order; the larger group is profile 1.
struct TJoinGroups {
    std::vector<std::int32_t> Members1, Members2;
};

// Also changes the caller's groups: unaligned sequences are set to 0, and the labels 1 and 2 are
// exchanged when group 2 is larger, so 1, 2, 2 becomes 2, 1, 1. Equal sizes keep their labels. If
// either group is empty, both member lists come back empty.
TJoinGroups SplitGroups(std::int32_t nseqs, std::vector<std::int32_t>& groups,
                        const std::vector<bool>& aligned) {
    std::int32_t count1 = 0, count2 = 0;
    for (std::int32_t i = 0; i < nseqs; ++i) {
        auto& g = groups[static_cast<std::size_t>(i)];
        if (!aligned[static_cast<std::size_t>(i)])
            g = 0;
        count1 += g == 1 ? 1 : 0;
        count2 += g == 2 ? 1 : 0;
    }
    TJoinGroups join;
    if (count1 == 0 || count2 == 0)
        return join;
    if (count2 > count1)
        for (auto& g : groups)
            g = g == 1 ? 2 : g == 2 ? 1 : g;
    for (std::int32_t i = 0; i < nseqs; ++i) {
        if (groups[static_cast<std::size_t>(i)] == 1)
            join.Members1.push_back(i);
        else if (groups[static_cast<std::size_t>(i)] == 2)
            join.Members2.push_back(i);
    }
    return join;
}

// The mean similarity between the groups as the matrix series compares it.
std::int32_t MeanSimilarity(const TClustalWThread& thread, const TJoinGroups& join) {
    double simSum = 0.0;
    for (const std::int32_t i : join.Members1)
        for (const std::int32_t j : join.Members2)
            simSum += thread.DistMatrix[i][j];
    const double mean = simSum / static_cast<double>(join.Members1.size() * join.Members2.size());
    // The series compares the untruncated mean, and a mean equal to a
    // threshold counts as above it (clustalw's rule: a pair of exactly 35 %
    // takes GONNET80); the thresholds are whole numbers, so "s > t" with
    // s = floor(mean) + 1 is "mean >= t".
    return static_cast<std::int32_t>(std::floor(mean)) + 1;
}

// One group's rows, their weights and the profile length.
struct TGroupRows {
    std::vector<TCodeRow> Rows;
    std::vector<std::int32_t> Weights;
    std::int32_t Length = 0;
};

TGroupRows RowsOf(const TClustalWThread& thread, const std::vector<std::int32_t>& members) {
    TGroupRows g;
    for (const std::int32_t i : members) {
        // The longest member sets the length; GroupRows pads the shorter ones up to it with
        // GapCode1.
        g.Length = std::max(g.Length, thread.SeqLengths[static_cast<std::size_t>(i) + 1]);
        g.Weights.push_back(thread.SeqWeights[static_cast<std::size_t>(i)]);
    }
    g.Rows = GroupRows(thread, members, g.Length);
    return g;
}

// The score matrix of a join and its gap coefficients.
struct TJoinScores {
    TScoreMatrix M{};
    std::int32_t GapCoef = 0, LengthCoef = 0;
};

// False when no score matrix could be built.
bool DNAJoinScores(TClustalWThread& thread, TJoinScores& out) {
    const TAlnSettings& settings = thread.Settings();
    std::span<const std::int32_t> table;
    double scale = 1.0;
    if (settings.DNAMatrix == TDNAMatrix::iub) {
        table = aln::IubMatrix;
    } else if (settings.DNAMatrix == TDNAMatrix::clustalw) {
        table = aln::BaseIdentityMatrix;
        scale = 0.66;
    }
    const TXref* xref = &thread.DNAXref;
    // A user matrix replaces the named one together with its code mapping and its scale.
    if (settings.UserDNAMatrix.has_value()) {
        table = settings.UserDNAMatrix->Packed;
        xref = &thread.UserDNAXref;
        scale = 1.0;
    }
    TScoreMatrix& M = out.M;
    if (table.empty() || BuildScoreMatrix(table, *xref, M, settings.UseNegativeMatrix, 100,
                                          thread.MeanMismatch) == 0)
        return false;
    const auto code = [&](char letter) {
        return thread.DNAXref[std::string_view(NucleotideMatrixOrder).find(letter)];
    };
    const std::int32_t a = code('A'), c = code('C'), g = code('G'), t = code('T'), u = code('U');
    const auto w = static_cast<std::int32_t>(M[a][a] * settings.TransitionWeight);
    // Purine and pyrimidine exchanges score a fraction of a match, with U treated like T. This
    // must follow BuildScoreMatrix, whose entries it replaces.
    M[a][g] = M[g][a] = M[c][t] = M[t][c] = M[c][u] = M[u][c] = w;
    // With an opening penalty of 10 and the scale 0.66 this gives 660.
    out.GapCoef = static_cast<std::int32_t>(100.0 * thread.GapOpen * scale);
    out.LengthCoef = static_cast<std::int32_t>(100.0 * thread.GapExtend * scale);
    return true;
}

// len1, len2: the groups' mean residue counts per row.
bool ProteinJoinScores(TClustalWThread& thread, std::int32_t similarity, std::int32_t len1,
                       std::int32_t len2, TJoinScores& out) {
    const TAlnSettings& settings = thread.Settings();
    const double open = thread.GapOpen, extend = thread.GapExtend;
    double logmin = 1.0, logdiff = 1.0;
    std::int32_t minlen = 0;
    if (len1 > 0 && len2 > 0) {
        minlen = std::min(len1, len2);
        // The logarithm of 1 is 0, so the reciprocal is set to infinity outright. For a shorter
        // mean of 100 it is 1 / 2 = 0.5.
        logmin = minlen == 1 ? std::numeric_limits<double>::infinity()
                             : 1.0 / std::log10(static_cast<double>(minlen));
        if (len1 != len2) {
            const double shorter = std::min(len1, len2), longer = std::max(len1, len2);
            logdiff = 1.0 + 0.5 * std::log10(shorter / longer);
        }
        // Limits the effect of unequal lengths. Means of 80 and 100 give about 0.95, while 50 and
        // 100 would give about 0.85 and are raised to 0.9.
        logdiff = std::max(logdiff, 0.9);
    }
    TJoinMatrix choice = ChooseProteinMatrix(thread, similarity, minlen);
    const TXref* xref = &thread.AAXref;
    if (settings.UserProteinMatrix.has_value()) {
        // A user matrix serves every join, on the scale of the named tables.
        choice.Table = settings.UserProteinMatrix->Packed;
        choice.Scale = 0.75;
        choice.MatrixScale = 100;
        xref = &thread.UserProteinXref;
    }
    if (choice.Table.empty() ||
        BuildScoreMatrix(choice.Table, *xref, out.M, settings.UseNegativeMatrix, choice.MatrixScale,
                         thread.MeanMismatch) == 0)
        return false;
    if (settings.UseNegativeMatrix) {
        out.GapCoef = static_cast<std::int32_t>(100.0 * open);
    } else if (thread.MeanMismatch > 0) {
        // Groups of different lengths open gaps at a higher cost: the
        // coefficient is divided by the length factor (clustalw's rule).
        out.GapCoef =
            static_cast<std::int32_t>(open / logdiff / logmin * thread.MeanMismatch * choice.Scale);
    } else {
        // Here logmin is added, and an infinite sum cannot be converted to an integer.
        if (!std::isfinite(logmin))
            throw Exception("The gap opening coefficient of a one-residue profile has no "
                            "finite value for this matrix.");
        out.GapCoef = static_cast<std::int32_t>((open + logmin) * 100.0);
    }
    out.LengthCoef = static_cast<std::int32_t>(100.0 * extend);
    return true;
}

// The path of each profile through the joined alignment from the edit
// script: 2 = a column of the profile, 1 = an inserted gap.
void PathsOf(const TProfileAligner& aligner, std::vector<std::uint8_t>& path1,
             std::vector<std::uint8_t>& path2) {
    for (std::int32_t k = 1; k < aligner.PrintPtr; ++k) {
        const std::int32_t op = aligner.Displ[static_cast<std::size_t>(k)];
        if (op == 0) {
            path1.push_back(2);
            path2.push_back(2);
        } else {
            for (std::int32_t r = 0; r < std::abs(op); ++r) {
                path1.push_back(op > 0 ? 1 : 2);
                path2.push_back(op > 0 ? 2 : 1);
            }
        }
    }
}

// Each row becomes the path's length: its next code where the path has a
// column, GapCode1 where it has a gap, closed with EndOfRow.
void InsertGaps(std::vector<TCodeRow>& rows, const std::vector<std::uint8_t>& path) {
    const auto L = static_cast<std::int32_t>(path.size());
    for (TCodeRow& row : rows) {
        TCodeRow out(static_cast<std::size_t>(L) + 1, EndOfRow);
        std::size_t next = 0;
        for (std::int32_t k = 0; k < L; ++k) {
            const std::uint8_t p = path[static_cast<std::size_t>(k)];
            // The row's last entry is its closing mark and is not used up as a column, hence the +
            // 1 in the test.
            if (p == 2)
                out[static_cast<std::size_t>(k)] = next + 1 < row.size() ? row[next++] : EndOfRow;
            else if (p == 1)
                out[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(GapCode1);
            else
                throw Exception("Error in aln_path");
        }
        row = std::move(out);
    }
}

// A template grown along a profile's path: its characters at the profile's
// columns, the gap code at inserted gaps.
std::string GrownTemplate(const std::string& old, const std::vector<std::uint8_t>& path) {
    std::string grown;
    grown.reserve(path.size());
    std::size_t next = 0;
    for (const std::uint8_t p : path)
        grown.push_back(p == 2 && next < old.size() ? old[next++] : static_cast<char>(GapCode1));
    return grown;
}

// The joined rows back into the thread's sequences (positions 1..L).
void CopyBack(TClustalWThread& thread, const std::vector<std::int32_t>& members,
              const std::vector<TCodeRow>& rows, std::int32_t L) {
    for (std::size_t r = 0; r < members.size(); ++r) {
        TCodeRow& seq = thread.Sequences[static_cast<std::size_t>(members[r]) + 1];
        // Room for the unused position 0, the L codes and one closing EndOfRow.
        seq.assign(static_cast<std::size_t>(L) + 2, EndOfRow);
        seq[0] = 0;
        std::copy(rows[r].begin(), rows[r].begin() + L, seq.begin() + 1);
        thread.SeqLengths[static_cast<std::size_t>(members[r]) + 1] = L;
    }
}

} // namespace

// Returns the score divided by 100, 0 when a group is empty or the thread was terminated, and -1
// when no score matrix could be built. Members are taken only from sequences flagged in aligned,
// and groups may come back relabelled.
std::int32_t ProfileAlign(TClustalWThread& thread, std::vector<std::int32_t>& groups,
                          const std::vector<bool>& aligned) {
    const std::int32_t nseqs = thread.NumSeqs;
    const TJoinGroups join = SplitGroups(nseqs, groups, aligned);
    if (join.Members1.empty() || join.Members2.empty())
        return 0;
    const std::int32_t similarity = MeanSimilarity(thread, join);
    TGroupRows g1 = RowsOf(thread, join.Members1);
    TGroupRows g2 = RowsOf(thread, join.Members2);
    thread.MaxAlnLength = g1.Length + g2.Length + 2;

    TJoinScores scores;
    if (thread.IsDNA) {
        if (!DNAJoinScores(thread, scores))
            return -1;
    } else {
        const std::int32_t len1 = MeanResidues(g1.Rows, g1.Length);
        const std::int32_t len2 = MeanResidues(g2.Rows, g2.Length);
        if (!ProteinJoinScores(thread, similarity, len1, len2, scores))
            return -1;
    }

    TProfile profile1(static_cast<std::size_t>(g1.Length) + 2, TProfileRow{});
    TProfile profile2(static_cast<std::size_t>(g2.Length) + 2, TProfileRow{});
    std::vector<std::int32_t> gaps;
    ComputeGapCoefficients(GapSettingsOf(thread, 1), g1.Rows, g1.Length, scores.GapCoef,
                           scores.LengthCoef, gaps, profile1);
    // Must run before the next ComputeGapCoefficients call, which reuses gaps for the second
    // group.
    ScoreProfile(g1.Rows, g1.Weights, g1.Length, gaps, scores.M, profile1);
    ComputeGapCoefficients(GapSettingsOf(thread, 2), g2.Rows, g2.Length, scores.GapCoef,
                           scores.LengthCoef, gaps, profile2);
    FrequencyProfile(g2.Rows, g2.Weights, g2.Length, profile2);

    // Two non-empty groups mean at least two sequences, so the divisor is not 0. Four sequences
    // give 15 / 3 = 5; from 17 on the quotient would be 0, so 1 is used.
    thread.ProgressDivisor = nseqs < 17 ? 15 / (nseqs - 1) : 1;
    TProfileAligner aligner(thread, profile1, profile2, g1.Length, g2.Length);
    const std::int32_t score =
        aligner.Diff(0, 0, g1.Length, g2.Length, profile1[0][GapColumn],
                     profile1[static_cast<std::size_t>(g1.Length)][GapColumn], 0);
    // A stopped run leaves a partial script, which must not reach the sequences.
    if (thread.Terminated())
        return 0;

    std::vector<std::uint8_t> path1, path2;
    PathsOf(aligner, path1, path2);
    InsertGaps(g1.Rows, path1);
    InsertGaps(g2.Rows, path2);
    if (thread.Settings().StructPenalties1)
        thread.Template1 = GrownTemplate(thread.Template1, path1);
    if (thread.Settings().StructPenalties2)
        thread.Template2 = GrownTemplate(thread.Template2, path2);
    // Either path would do, as both have the joined length.
    const auto L = static_cast<std::int32_t>(path1.size());
    CopyBack(thread, join.Members1, g1.Rows, L);
    CopyBack(thread, join.Members2, g2.Rows, L);
    return score / 100;
}

} // namespace zelk
