/*
 * Measures the distance within each consecutive pair of sequences, adds such distances to a matrix
 * as a new first row and column, and writes a matrix as text. ComputeConsecutivePairDistances
 * encodes one pair at a time with PrepareSequencePair and hands it to a nucleotide or amino-acid
 * estimator working on a 2 x 2 matrix. One estimator object serves the whole list, so its
 * sequences, site count and result cell must be set again for each pair.
 */
#include "distance/MQuorixDist.h"

#include <array>
#include <charconv>
#include <memory>

#include "core/ZelkUtils_NV.h"
#include "distance/MAminoDist.h"
#include "distance/MNucDist.h"

namespace zelk {

namespace {

// Case is ignored, and U shares the code of T so that RNA and DNA compare as equal. Gaps and
// ambiguity letters such as N reach the default and count as missing under deletion.
std::uint8_t NucCode(char c) {
    switch (c) {
    case 'A':
    case 'a':
        return NucIndexA;
    case 'T':
    case 't':
    case 'U':
    case 'u':
        return NucIndexT;
    case 'C':
    case 'c':
        return NucIndexC;
    case 'G':
    case 'g':
        return NucIndexG;
    default:
        return NucIndexOther;
    }
}

std::uint8_t AminoCode(char c) {
    // AminoIndexLetters holds capitals, so 'd' is first raised to 'D'; the code is then the
    // letter's place in that list, 2 for D.
    const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    const auto k = AminoIndexLetters.find(upper);
    return k == std::string_view::npos ? AminoIndexOther : static_cast<std::uint8_t>(k);
}

std::string FixedText(double x) {
    std::array<char, 64> buffer{};
    // to_chars ignores the locale, so the decimal sign is a point on every system: 0.12345 becomes
    // 0.123.
    const auto r =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), x, std::chars_format::fixed, 3);
    return std::string(buffer.data(), r.ptr);
}

} // namespace

std::vector<std::string> PrepareSequencePair(const TSequence& a, const TSequence& b,
                                             TDataSubsetOptions options, bool amino,
                                             std::int32_t& count) {
    const std::string& x = a.SeqData();
    const std::string& y = b.SeqData();
    auto code = [amino](char c) { return amino ? AminoCode(c) : NucCode(c); };
    const std::uint8_t other = amino ? AminoIndexOther : NucIndexOther;
    std::vector<std::string> out(2);
    // With just two sequences, complete and pairwise deletion drop the same sites, so one flag
    // covers both.
    const bool deletion =
        options.Contains(dsoCompleteDeletion) || options.Contains(dsoPairwiseDeletion);
    if (!deletion) {
        if (x.size() != y.size())
            RaiseErrorMessage(HC_Unexpected_Error, "The sequences \"" + a.SeqName + "\" and \"" +
                                                       b.SeqName + "\" differ in length (" +
                                                       std::to_string(x.size()) + " and " +
                                                       std::to_string(y.size()) + " sites).");
        for (std::size_t k = 0; k < x.size(); ++k) {
            // The strings carry raw codes, not letters; A is the byte 0, so they must be read by
            // size and not as zero-ended text.
            out[0].push_back(static_cast<char>(code(x[k])));
            out[1].push_back(static_cast<char>(code(y[k])));
        }
    } else {
        // Sites past the end of the shorter sequence have no partner and drop out. For AC-T and
        // AGTT the gapped third site goes too: the codes are 0 2 1 and 0 3 1, and count is 3.
        const std::size_t n = std::min(x.size(), y.size());
        for (std::size_t k = 0; k < n; ++k) {
            const std::uint8_t cx = code(x[k]);
            const std::uint8_t cy = code(y[k]);
            if (cx != other && cy != other) {
                out[0].push_back(static_cast<char>(cx));
                out[1].push_back(static_cast<char>(cy));
            }
        }
    }
    count = static_cast<std::int32_t>(out[0].size());
    return out;
}

void ComputeConsecutivePairDistances(const TSequenceList& seqs, std::vector<double>& result,
                                     const TDistPackValues& pack, TDataSubsetOptions options) {
    const bool nuc = pack.HasDistType(gdOneNuc);
    const bool amino = !nuc && pack.HasDistType(gdAmino);
    if (!nuc && !amino)
        RaiseErrorMessage(HC_Unexpected_Error,
                          "Query distances need nucleotide or amino-acid distance options.");
    if (seqs.Count() % 2 != 0)
        RaiseErrorMessage(HC_Unexpected_Error,
                          "Query distances need sequences in pairs; the last of the " +
                              std::to_string(seqs.Count()) + " sequences has no partner.");
    std::unique_ptr<TSeqDistBase> dist;
    if (nuc)
        dist = std::make_unique<TNucDist>();
    else
        dist = std::make_unique<TAminoDist>();
    dist->SetDistPack(pack);
    dist->FNoOfSeqs = 2;
    // Makes ComputeDistances pass on the error of a failing pair; otherwise the marker
    // FInvalidDist would be stored like a distance.
    dist->FStopOnError = true;
    TSquareMatrix d(2, false);
    dist->FD = &d;
    // Collected apart from result, which is replaced after the last pair, so a raise midway leaves
    // the caller's values alone.
    std::vector<double> out(static_cast<std::size_t>(seqs.Count() / 2));
    for (std::int32_t k = 0; k + 1 < seqs.Count(); k += 2) {
        std::int32_t count = 0;
        const std::vector<std::string> pair =
            PrepareSequencePair(seqs.Items(k), seqs.Items(k + 1), options, amino, count);
        // Tested here because the estimator's own check would refuse zero sites with a message
        // that does not name the pair.
        if (count < 1)
            RaiseErrorMessage(HC_No_Common_Sites,
                              "No common sites were found for the sequence pair " +
                                  PairText(k + 1, k) + "." + NoCommonSitesAdvice());
        dist->FSequences = &pair;
        dist->FNoOfSites = count;
        d[1][0] = 0.0;
        if (nuc && pack.HasDistType(gdCML))
            dist->ComputeDistancesWholeMatrix();
        else
            dist->ComputeDistances();
        out[static_cast<std::size_t>(k / 2)] = d[1][0];
    }
    result = std::move(out);
}

TSquareMatrix ExtendDistMatrix(const TSquareMatrix& d, std::span<const double> query) {
    const auto n = static_cast<std::int32_t>(query.size());
    // d may be larger than n; its further rows are ignored. Cells above the diagonal are read too,
    // hence the need for a full matrix.
    if (d.Dim() < n || (n > 0 && !d.Full()))
        RaiseErrorMessage(HC_Unexpected_Error, "The distance matrix to extend has not " +
                                                   std::to_string(n) + " full rows.");
    TSquareMatrix m(n + 1, true);
    m[0][0] = 0.0;
    for (std::int32_t k = 0; k < n; ++k) {
        // The query goes into row 0 and column 0 alike, and d moves one step down and right:
        // d[1][0] lands in m[2][1].
        m[0][k + 1] = query[static_cast<std::size_t>(k)];
        m[k + 1][0] = query[static_cast<std::size_t>(k)];
        for (std::int32_t l = 0; l < n; ++l)
            m[k + 1][l + 1] = d[k][l];
    }
    return m;
}

std::vector<std::string> DistMatrixToStringList(const TSquareMatrix& d, std::int32_t n) {
    if (n < 0 || d.Dim() < n || (n > 0 && !d.Full()))
        RaiseErrorMessage(HC_Unexpected_Error,
                          "The distance matrix has not " + std::to_string(n) + " full rows.");
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        // With n = 2 and distances 0 and 0.125 the first line reads [0.000][0.125]=.
        std::string line;
        for (std::int32_t j = 0; j < n; ++j)
            line.append("[").append(FixedText(d[i][j])).append("]");
        line.append("=");
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace zelk
