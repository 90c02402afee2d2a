// Helpers of the likelihood-tree tests: closed-form test models (Jukes-Cantor
// for 4 states and its 20-state analogue), random alignments and trees, and a
// site-by-site reference likelihood without pattern compression.
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "likelihood/MLGammaModel.h"
#include "likelihood/MLTree.h"
#include "tests/support/RandomTree.h"
#include "trees/MTreeData.h"

namespace zelk::test {

// Equal rates between Q states with equal frequencies: P(t) in closed form.
class TEqualRatesModel : public TGammaRateVariationModel {
public:
    TEqualRatesModel(std::int32_t states, bool useInvar, std::int32_t rates)
        : TGammaRateVariationModel(useInvar, rates, 0.0L) {
        NoOfStates = states;
        // A state count of 20 makes a protein model, and any other count is labelled DNA.
        DataType = states == 20 ? TSeqDataType::Protein : TSeqDataType::DNA;
        Freq.assign(static_cast<std::size_t>(states), 1.0L / states);
    }
    void ComputeProbMatrix(TExtendedMatrix& p, long double t) override {
        // Held as a floating-point value so that 1 / q and q / (q - 1) below are not integer
        // divisions.
        const long double q = NoOfStates;
        // The factor q / (q - 1) scales time to one expected substitution per unit, 4/3 for four
        // states. At t = 0, e is 1 and the matrix is the identity; for large t every entry tends
        // to 1 / q. Each row sums to 1 at any t.
        const long double e = std::exp(-q / (q - 1) * t);
        for (std::int32_t i = 0; i < NoOfStates; ++i)
            for (std::int32_t j = 0; j < NoOfStates; ++j)
                p[i][j] = i == j ? 1 / q + (q - 1) / q * e : 1 / q - e / q;
    }
    // Gives the plain matrix for t, with no averaging over the rate categories.
    void ComputeGammaProbMatrix(TExtendedMatrix& p, long double t) override {
        ComputeProbMatrix(p, t);
    }
};

// A reversible model of given exchangeabilities and frequencies, normalised
// to one expected substitution per unit time; P(t) from the symmetric form's
// Jacobi decomposition.
class TReversibleModel : public TGammaRateVariationModel {
public:
    TReversibleModel(const std::vector<std::vector<long double>>& exchange,
                     const std::vector<long double>& freq, bool useInvar, std::int32_t rates)
        : TGammaRateVariationModel(useInvar, rates, 0.0L) {
        const auto q = static_cast<std::int32_t>(freq.size());
        NoOfStates = q;
        DataType = q == 20 ? TSeqDataType::Protein : TSeqDataType::DNA;
        Freq = freq;
        // Total substitution rate at equilibrium before scaling. Both orders of each pair are
        // counted, and dividing by it below makes the mean rate 1.
        long double mu = 0;
        for (std::int32_t i = 0; i < q; ++i)
            for (std::int32_t j = 0; j < q; ++j)
                if (i != j)
                    mu += freq[i] * exchange[i][j] * freq[j];
        TExtendedMatrix b(q);
        for (std::int32_t i = 0; i < q; ++i) {
            long double row = 0;
            for (std::int32_t j = 0; j < q; ++j)
                if (i != j) {
                    // The rate from i to j is exchange[i][j] * freq[j] / mu. Scaling it by
                    // sqrt(freq[i] / freq[j]) gives this entry, which is symmetric as long as
                    // exchange is, as a Jacobi decomposition requires.
                    b[i][j] = exchange[i][j] * std::sqrt(freq[i] * freq[j]) / mu;
                    row += exchange[i][j] * freq[j] / mu;
                }
            // The diagonal is minus the row sum of the unsymmetrised rates, not of b's own
            // entries. The scaling leaves diagonals unchanged, and this choice makes the rows of
            // P(t) sum to 1.
            b[i][i] = -row;
        }
        FVec = TExtendedMatrix(q);
        FVal.assign(static_cast<std::size_t>(q), 0);
        if (JacobiEigen(b, 0, q - 1, 100000, FVec, FVal, 1e-18L) != 0)
            throw std::runtime_error("no decomposition");
    }
    // Exponentiates the eigenvalues, multiplies back by the eigenvectors, then undoes the
    // symmetric scaling with sqrt(Freq[j] / Freq[i]). Freq must therefore hold positive values,
    // and the same ones the constructor decomposed; other frequencies would no longer match FVec
    // and FVal.
    void ComputeProbMatrix(TExtendedMatrix& p, long double t) override {
        const std::int32_t q = NoOfStates;
        for (std::int32_t i = 0; i < q; ++i)
            for (std::int32_t j = 0; j < q; ++j) {
                long double sum = 0;
                for (std::int32_t k = 0; k < q; ++k)
                    sum +=
                        FVec[i][k] * std::exp(FVal[static_cast<std::size_t>(k)] * t) * FVec[j][k];
                p[i][j] = sum * std::sqrt(Freq[static_cast<std::size_t>(j)] /
                                          Freq[static_cast<std::size_t>(i)]);
            }
    }
    void ComputeGammaProbMatrix(TExtendedMatrix& p, long double t) override {
        ComputeProbMatrix(p, t);
    }

private:
    // Column k is the eigenvector belonging to FVal[k]; both are filled once, in the constructor.
    TExtendedMatrix FVec;
    std::vector<long double> FVal;
};

// One case of a fixture file written by tools/likelihood/make_lnl_fixtures.R:
// keyed number lists, the node pairs, the lengths and the sequences.
struct TLnLFixture {
    std::string name;
    std::int32_t states = 4;
    // Number lists under the keyword that starts their line. Record() needs "blen" and throws
    // std::out_of_range without it.
    std::map<std::string, std::vector<long double>> values;
    std::vector<std::string> seqs;
    // Entry i holds the two descendants of internal node i, which has index n + i among all nodes
    // when there are n sequences.
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;

    // Builds the tree from pairs and lengths. The taxon count is the number of sequences, so these
    // must be present even when only the topology is wanted.
    TTreeData Record() const {
        const auto n = static_cast<std::int32_t>(seqs.size());
        TTreeData tree(n, true, false, true);
        for (std::size_t i = 0; i < pairs.size(); ++i)
            tree.SetNode(static_cast<std::int32_t>(i), pairs[i].first, pairs[i].second);
        const auto& blen = values.at("blen");
        // Lengths are indexed by node, tips first, and are narrowed from long double to double
        // here.
        for (std::size_t j = 0; j < blen.size(); ++j)
            tree.SetBLen(static_cast<std::int32_t>(j), static_cast<double>(blen[j]));
        return tree;
    }
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in its messages
// instead of the raw bytes.
inline void PrintTo(const TLnLFixture& c, std::ostream* os) {
    *os << c.name;
}

// Parses line by line, the first word choosing what the rest means. A file that cannot be opened
// gives an empty list, which FixtureNamed turns into its "no case" exception.
inline std::vector<TLnLFixture> ReadLnLFixtures(const std::string& name) {
    std::ifstream in(std::string(ZELK_TEST_DATA_DIR) + "/likelihood/" + name);
    std::vector<TLnLFixture> cases;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        // Blank lines leave key empty. "end" needs no action because the next "case" line starts a
        // new entry by itself.
        if (key.empty() || key[0] == '#' || key == "end")
            continue;
        if (key == "case") {
            cases.emplace_back();
            words >> cases.back().name;
            continue;
        }
        // Everything but comments, blanks and "end" belongs to the latest case, so a "case" line
        // has to come before any data.
        TLnLFixture& c = cases.back();
        if (key == "states") {
            words >> c.states;
        } else if (key == "seq") {
            c.seqs.emplace_back();
            words >> c.seqs.back();
        } else if (key == "pair") {
            std::int32_t a = 0, b = 0;
            words >> a >> b;
            c.pairs.emplace_back(a, b);
        } else {
            // A repeated key appends to the same list, so a long list may be spread over several
            // lines.
            auto& v = c.values[key];
            for (std::string w; words >> w;)
                v.push_back(std::strtold(w.c_str(), nullptr));
        }
    }
    return cases;
}

// The case of that name in a fixture file, the file read once.
inline const TLnLFixture& FixtureNamed(const std::string& file, const std::string& name) {
    // Entries are never changed or removed once inserted, so the returned references stay valid
    // for later calls, including those that load other files.
    static std::map<std::string, std::vector<TLnLFixture>> files;
    auto it = files.find(file);
    if (it == files.end())
        it = files.emplace(file, ReadLnLFixtures(file)).first;
    for (const TLnLFixture& c : it->second)
        if (c.name == name)
            return c;
    throw std::runtime_error("no case " + name + " in " + file);
}

// A model's name as a test name ("GTR+G4" -> "GTR_G4").
inline std::string TestNameOf(std::string name) {
    // GoogleTest allows only letters, digits and underscores in parameter names; characters other
    // than these two pass through unchanged.
    for (char& ch : name)
        if (ch == '+' || ch == '.')
            ch = '_';
    return name;
}

// A rooted random tree of n taxa with lengths in [0.01, 0.3].
inline TTreeData RandomTree(std::int32_t n, std::uint32_t seed) {
    return testing::RandomTree(n, seed, testing::TLengthRange{0.01, 0.3});
}

// n random sequences of s letters drawn from alphabet, related along nothing
// but biased towards the first sequence so columns repeat.
inline std::vector<std::string> RandomAlignment(std::int32_t n, std::int32_t s,
                                                const std::string& alphabet, std::uint32_t seed,
                                                double keep = 0.7) {
    // The same seed repeats the alignment, though the distributions may draw differently under
    // another standard library.
    std::mt19937 rng(seed);
    // The alphabet must not be empty, or size() - 1 would wrap around.
    std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
    std::bernoulli_distribution same(keep);
    std::vector<std::string> seqs(static_cast<std::size_t>(n), std::string(s, 'A'));
    // The first sequence uses only the first four letters of the alphabet, so ambiguity codes
    // placed after them appear only in the other sequences.
    for (std::int32_t k = 0; k < s; ++k)
        seqs[0][static_cast<std::size_t>(k)] = alphabet[letter(rng) % 4];
    // A letter is copied with probability keep and otherwise drawn afresh, which may hit the same
    // letter again: with keep 0.7 and "ACGT" the match chance is 0.7 + 0.3 / 4 = 0.775.
    for (std::int32_t i = 1; i < n; ++i)
        for (std::int32_t k = 0; k < s; ++k)
            seqs[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] =
                same(rng) ? seqs[0][static_cast<std::size_t>(k)] : alphabet[letter(rng)];
    return seqs;
}

// The tip vector of a letter, written out again from the letter tables.
inline std::vector<long double> ReferenceTipVector(char c, std::int32_t q) {
    std::vector<long double> v(static_cast<std::size_t>(q), 0.0L);
    const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (q == 20) {
        // The position in this string is the state index. Letters outside it, such as X or a gap,
        // get all ones and so fit every state.
        const std::string order = "ARNDCQEGHILKMFPSTWYV";
        const auto pos = order.find(u);
        if (pos == std::string::npos)
            v.assign(20, 1.0L);
        else
            v[pos] = 1.0L;
        return v;
    }
    // State order of the nucleotide vectors. codes and sets run in parallel: R is at position 4,
    // whose set "AG" gives {1, 0, 0, 1}, and U maps to T.
    const std::string bases = "ATCG";
    const std::vector<std::string> sets = {"A",  "T",  "C",   "G",   "AG",  "TC",  "AC", "TG",
                                           "AT", "CG", "TCG", "ACG", "ATG", "ATC", "T"};
    const std::string codes = "ATCGRYMKWSBVDHU";
    const auto pos = codes.find(u);
    if (pos == std::string::npos) {
        v.assign(4, 1.0L);
        return v;
    }
    for (char b : sets[pos])
        v[bases.find(b)] = 1.0L;
    return v;
}

// Site-by-site Felsenstein pruning over the record's topology (root merged or
// not: the likelihood is the same), in extended precision, with the model's
// rates, frequencies, invariant share, constant-site codes and weights.
inline long double ReferenceLogLikelihood(const std::vector<std::string>& seqs,
                                          const TTreeData& tree, TGammaRateVariationModel& model) {
    // Nodes 0 to n - 1 are tips, n to 2n - 2 are internal and the last is the root, which has no
    // branch; hence 2n - 2 sets of matrices.
    const std::int32_t n = tree.NoOfOTUs();
    const std::int32_t q = model.NoOfStates;
    const std::int32_t K = model.NoOfRates;
    const std::int32_t S = static_cast<std::int32_t>(seqs[0].size());
    // P per node and category.
    std::vector<std::vector<TExtendedMatrix>> P(static_cast<std::size_t>(2 * n - 2));
    for (std::int32_t d = 0; d < 2 * n - 2; ++d) {
        P[static_cast<std::size_t>(d)].assign(static_cast<std::size_t>(K), TExtendedMatrix(q));
        // Negative lengths count as zero.
        const double len = std::max(0.0, tree.GetBLen(d));
        // Only the share 1 - Invar of sites can change, so their branches are stretched to keep
        // the mean over all sites: length 0.1 with Invar 0.2 and rate 1 becomes 0.125. Invar must
        // stay below 1.
        for (std::int32_t k = 0; k < K; ++k)
            model.ComputeProbMatrix(P[static_cast<std::size_t>(d)][static_cast<std::size_t>(k)],
                                    len * model.Rate[static_cast<std::size_t>(k)] /
                                        (1 - model.Invar));
    }
    long double total = 0;
    std::vector<std::vector<long double>> L(static_cast<std::size_t>(2 * n - 1));
    // Weights and constant-site codes are indexed from 1, sequence letters from 0, hence the s - 1
    // below.
    for (std::int32_t s = 1; s <= S; ++s) {
        const std::int32_t w = model.Weight(s);
        if (w <= 0)
            continue;
        long double v = 0;
        for (std::int32_t k = 0; k < K; ++k) {
            for (std::int32_t i = 0; i < n; ++i)
                L[static_cast<std::size_t>(i)] = ReferenceTipVector(
                    seqs[static_cast<std::size_t>(i)][static_cast<std::size_t>(s - 1)], q);
            // Each pair may refer only to tips or to earlier pairs, since L of both descendants
            // must already be filled for this site and category.
            for (std::int32_t p = 0; p < n - 1; ++p) {
                const TNodePair pr = tree.GetNode(p);
                std::vector<long double> out(static_cast<std::size_t>(q), 1.0L);
                for (const std::int32_t d : {pr.des1, pr.des2}) {
                    const TExtendedMatrix& m =
                        P[static_cast<std::size_t>(d)][static_cast<std::size_t>(k)];
                    for (std::int32_t a = 0; a < q; ++a) {
                        long double sum = 0;
                        for (std::int32_t b = 0; b < q; ++b)
                            sum += m[a][b] *
                                   L[static_cast<std::size_t>(d)][static_cast<std::size_t>(b)];
                        out[static_cast<std::size_t>(a)] *= sum;
                    }
                }
                L[static_cast<std::size_t>(n + p)] = out;
            }
            for (std::int32_t a = 0; a < q; ++a)
                v += model.GetFreq(a) *
                     L[static_cast<std::size_t>(2 * n - 2)][static_cast<std::size_t>(a)];
        }
        // The categories are equally likely, so their sum is averaged and then scaled to the
        // variable share.
        v *= (1 - model.Invar) / K;
        // A negative code marks a site that cannot be invariant; otherwise it is the state whose
        // frequency, times Invar, is added.
        const std::int32_t u = model.ConstSiteState[static_cast<std::size_t>(s)];
        if (model.UseInvar && model.NoOfConstSites > 0 && u >= 0)
            v += model.GetFreq(u) * model.Invar;
        // A site whose likelihood is zero takes a fixed penalty, as its logarithm would make the
        // whole total minus infinity.
        if (v > 0)
            total += std::log(v) * w;
        else
            total -= 11399;
    }
    return total;
}

} // namespace zelk::test
