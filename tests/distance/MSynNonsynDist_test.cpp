// The synonymous/nonsynonymous estimator against the hand-coded references
// and the Biopython NG86 check of tools/distance/make_aa_codon_fixtures.py,
// and its edge cases and errors.
#include <cmath>
#include <map>
#include <sstream>

#include "core/ZelkUtils_Math.h"
#include "core/ZelkUtils_NV.h"
#include "distance/MSynNonsynDist.h"
#include "tests/distance/DistFixtures.h"

namespace zelk::test {
namespace {

// One amino-acid letter per codon, 64 in all, with bases ordered T, C, A, G and the third base
// changing fastest; * is a stop. Index 14 is TGA, a stop, and index 15 is TGG, W.
const std::string StandardCode = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG";

// Packs each codon into one char that holds its codon index, so the result's length is the number
// of codon sites. One or two bases left over at the end are dropped: "ATGTT" gives a single code.
std::string CodonCodes(const std::string& bases) {
    std::string out;
    for (std::size_t k = 0; k + 3 <= bases.size(); k += 3)
        out.push_back(static_cast<char>(TCodons::CodonIndex(bases.substr(k, 3))));
    return out;
}

// Each choice is stored twice, in the Types list and in its own field, and the two have to agree.
// The test kind goes into Types only, and gdNone leaves it out.
TDistPackValues SynPack(TDistType method, TDistType correction, TDistType component,
                        TDistType test = gdNone, double inaR = -1.0) {
    TDistPackValues p;
    p.Types = {gdSynNonSyn, method, correction, component, gdAnalyticalVar, gdPairwise};
    if (test != gdNone)
        p.Types.push_back(test);
    p.ComputationType = gdPairwise;
    p.DistModel = method;
    p.DistCorrection = correction;
    p.DistComponent = component;
    p.VarType = gdAnalyticalVar;
    p.InaRValue = inaR;
    return p;
}

// Holds an estimator together with the sequences and matrices it works on. Dist keeps raw pointers
// to Seqs, D and V of this same object, so a TSynRun has to stay where it was built; the reference
// test keeps its runs behind unique_ptr.
struct TSynRun {
    std::vector<std::string> Seqs;
    TSynNonsynDist Dist;
    TSquareMatrix D, V;

    TSynRun(const std::vector<std::string>& bases, const TDistPackValues& pack,
            const std::string& code = StandardCode) {
        for (const auto& b : bases)
            Seqs.push_back(CodonCodes(b));
        Dist.SetCodeTable(code);
        Dist.SetDistPack(pack);
        Dist.FSequences = &Seqs;
        Dist.FNoOfSeqs = static_cast<std::int32_t>(Seqs.size());
        // The site count comes from the first sequence, so all sequences of a run need the same
        // number of codons.
        Dist.FNoOfSites = static_cast<std::int32_t>(Seqs[0].size());
        D = TSquareMatrix(Dist.FNoOfSeqs, false);
        V = TSquareMatrix(Dist.FNoOfSeqs, false);
        Dist.FD = &D;
        Dist.FV = &V;
    }
};

// An unknown name is reported as a non-fatal failure and becomes gdNone, because a fatal assertion
// cannot be used in a function that returns a value.
TDistType Type(const std::string& name) {
    const auto t = NameToEnum<TDistType>(name);
    EXPECT_TRUE(t.has_value()) << name;
    return t.value_or(gdNone);
}

struct TCase {
    std::string Code, A, B;
};

// Each line's first word picks its form: "#" is a comment, "case" defines a code table and two
// sequences, "biopython" gives dN and dS, and anything else is a reference row starting with a
// case name. A case has to stand above the rows that use it, since cases.at throws on an unknown
// name.
TEST(SynNonsynDist, EveryMethodEqualsTheHandCodedReference) {
    std::map<std::string, TCase> cases;
    std::map<std::string, std::unique_ptr<TSynRun>> runs;
    std::int32_t checked = 0;
    for (const auto& line : ReadLines(DistDataPath("codon_refs.txt"))) {
        std::istringstream in(line);
        std::string name;
        in >> name;
        if (name == "#")
            continue;
        if (name == "case") {
            TCase c;
            in >> name >> c.Code >> c.A >> c.B;
            cases[name] = c;
            continue;
        }
        if (name == "biopython") {
            double dn = 0.0, ds = 0.0;
            in >> name >> dn >> ds;
            const TCase& c = cases.at(name);
            // The pair is estimated twice, because one run yields one component: gdSynOnly is
            // compared with dS and gdNonsynOnly with dN.
            for (const auto& [component, expected] :
                 {std::pair{gdSynOnly, ds}, std::pair{gdNonsynOnly, dn}}) {
                TSynRun run({c.A, c.B}, SynPack(gdNeiGojobori, gdJukesCantor, component));
                ASSERT_TRUE(run.Dist.ComputeDistances());
                EXPECT_NEAR(run.D[1][0], expected, 1e-12) << name;
            }
            continue;
        }
        std::string method, correction, component, test, r, d, v;
        std::int32_t code = 0;
        in >> method >> correction >> component >> test >> r >> d >> v >> code;
        const TCase& c = cases.at(name);
        const TDistPackValues pack =
            SynPack(Type(method), Type(correction), Type(component), Type(test), std::stod(r));
        // One estimator per case: its codon tables are rebuilt only when the
        // method's weight changes.
        auto& slot = runs[name];
        if (!slot)
            slot = std::make_unique<TSynRun>(std::vector<std::string>{c.A, c.B}, pack, c.Code);
        TSynRun& run = *slot;
        run.Dist.SetDistPack(pack);
        // With stopping off, a failed pair leaves its code in FErrorCode for the checks below
        // instead of throwing.
        run.Dist.FStopOnError = false;
        run.Dist.ComputeDistance(1, 0);
        const std::string what = line;
        ++checked;
        // A row with a code expects failure, so its distance and variance columns are not looked
        // at; the pair has to hold InvalidDistValue.
        if (code != 0) {
            EXPECT_EQ(run.Dist.FErrorCode, code) << what;
            EXPECT_EQ(run.Dist.FPairD, InvalidDistValue) << what;
            continue;
        }
        EXPECT_EQ(run.Dist.FErrorCode, 0) << what << ": " << run.Dist.FErrorMessage;
        // A distance column with colons holds the four counts x1:n1:x2:n2 for Fisher's test. The
        // expected value is computed from them here, so such a row checks the counts the estimator
        // passes on.
        if (d.find(':') != std::string::npos) {
            std::int32_t x1 = 0, n1 = 0, x2 = 0, n2 = 0;
            char sep = 0;
            std::istringstream args(d);
            args >> x1 >> sep >> n1 >> sep >> x2 >> sep >> n2;
            EXPECT_DOUBLE_EQ(run.Dist.FPairD, FisherExactTest(x1, n1, x2, n2)) << what;
            continue;
        }
        EXPECT_TRUE(Near(run.Dist.FPairD, std::stod(d), 1e-12)) << what << ": " << run.Dist.FPairD;
        if (v != "NA") {
            EXPECT_TRUE(Near(run.Dist.FPairV, std::stod(v), 1e-12))
                << what << " variance: " << run.Dist.FPairV;
        }
    }
    // Without this, a file with no reference rows would pass.
    EXPECT_GT(checked, 0);
}

TEST(SynNonsynDist, JukesCantorBoundOfNeiGojobori) {
    // 100 GGG codons: S = 100; each third-position change to GGA is one
    // synonymous difference.
    auto changed = [](int n) {
        std::string b;
        for (int k = 0; k < 100; ++k)
            b += k < n ? "GGA" : "GGG";
        return b;
    };
    const std::string a = changed(0);
    // 75 differences over 100 synonymous sites give p = 0.75, where 1 - 4p/3 is 0 and the
    // logarithm has no value.
    TSynRun fail({a, changed(75)}, SynPack(gdNeiGojobori, gdJukesCantor, gdSynOnly));
    fail.Dist.FStopOnError = false;
    fail.Dist.ComputeDistance(1, 0);
    EXPECT_EQ(fail.Dist.FErrorCode, HC_Jukes_Cantor_Distance_Incalculable);
    EXPECT_EQ(fail.Dist.FErrorMessage, "Jukes-Cantor (1969) correction failed.");
    EXPECT_EQ(fail.Dist.FPairD, InvalidDistValue);
    TSynRun pass({a, changed(74)}, SynPack(gdNeiGojobori, gdJukesCantor, gdSynOnly));
    pass.Dist.ComputeDistance(1, 0);
    // One difference fewer still works: 1 - 4 * 0.74 / 3 is 1/75, so the distance is about 3.24.
    EXPECT_NEAR(pass.Dist.FPairD, -0.75 * std::log(1.0 - 4.0 * 0.74 / 3.0), 1e-12);
    // Fisher's test gives exactly 1 when the synonymous proportion is the
    // larger one.
    TSynRun fisher({a, changed(10)}, SynPack(gdNeiGojobori, gdPropDist, gdPosSelTest, gdExactTest));
    fisher.Dist.ComputeDistance(1, 0);
    // The pair has ten synonymous differences and no nonsynonymous one.
    EXPECT_EQ(fisher.Dist.FPairD, 1.0);
    // The Z test of identical sequences: a difference of 0.
    TSynRun same({a, a}, SynPack(gdNeiGojobori, gdJukesCantor, gdPosSelTest, gdZSelectionTest));
    same.Dist.ComputeDistance(1, 0);
    EXPECT_EQ(same.Dist.FPairD, 0.0);
}

// The weight of transitions is 2R. R = 0.5 gives weight 1, which treats transitions and
// transversions alike, so the site counts have to match Nei-Gojobori exactly and not just closely.
TEST(SynNonsynDist, InaWithRHalfHasTheNeiGojoboriSiteTable) {
    const std::vector<std::string> seqs = {"ATGTTTAGACTAGGG", "ATGTTCCGATTAGGA"};
    TSynRun ng(seqs, SynPack(gdNeiGojobori, gdPropDist, gdNoOfSynSites));
    TSynRun ina(seqs, SynPack(gdIna, gdPropDist, gdNoOfSynSites, gdNone, 0.5));
    ng.Dist.ComputeDistance(1, 0);
    ina.Dist.ComputeDistance(1, 0);
    EXPECT_EQ(ng.Dist.FPairD, ina.Dist.FPairD);
    EXPECT_EQ(ina.Dist.CodonInfo()->TsWeight(), 1.0);
    // Another R rebuilds the table with weight 2R.
    TSynRun ina2(seqs, SynPack(gdIna, gdPropDist, gdNoOfSynSites, gdNone, 2.0));
    ina2.Dist.ComputeDistance(1, 0);
    EXPECT_EQ(ina2.Dist.CodonInfo()->TsWeight(), 4.0);
    EXPECT_NE(ina2.Dist.FPairD, ng.Dist.FPairD);
}

// At each of the three codons one sequence has a gap or N, so the pair shares none. Asking for the
// number of sites is then a valid question with the answer 0, while a distance has nothing to
// divide by and throws.
TEST(SynNonsynDist, PairsWithoutUsableCodons) {
    const std::vector<std::string> seqs = {"ATG---NNN", "---TTTAAA"};
    TSynRun sites(seqs, SynPack(gdNeiGojobori, gdPropDist, gdNoOfSynSites));
    sites.Dist.ComputeDistance(1, 0);
    EXPECT_EQ(sites.Dist.FPairD, 0.0);
    TSynRun syn(seqs, SynPack(gdNeiGojobori, gdPropDist, gdSynOnly));
    try {
        syn.Dist.ComputeDistance(1, 0);
        ADD_FAILURE() << "estimated";
    } catch (const Exception& e) {
        EXPECT_EQ(e.HelpContext(), HC_No_Common_Sites);
        EXPECT_EQ(e.Message(), "Less than 1 total synonymous sites");
    }
    // The pair value is marked invalid even when the error leaves by exception, so a caller that
    // catches it finds no leftover distance.
    EXPECT_EQ(syn.Dist.FPairD, InvalidDistValue);
}

// Every code and message, from the whole-matrix driver: the first failing
// pair in loop order is reported, 1-based.
TEST(SynNonsynDist, ErrorTable) {
    struct TError {
        TDistPackValues Pack;
        std::vector<std::string> Seqs;
        std::int32_t Code;
        std::string Message;
    };
    const std::string gly = "GGGGGGGGGGGG";
    // In the first row only the last codon is shared: GGG has 1 synonymous site and ATG has 0, and
    // their mean of 0.5 is below 1. GGA against GGG changes each synonymous site, so p = 1 and 1 -
    // 4p/3 is negative; for Kimura, P = 1 makes 1 - 2P - Q equal -1. The ratio row already fails
    // at the first pair, two identical sequences with a synonymous distance of 0.
    const std::vector<TError> errors = {
        {SynPack(gdNeiGojobori, gdPropDist, gdSynOnly),
         {gly, gly, "---------ATG"},
         HC_No_Common_Sites,
         "Less than 1 total synonymous sites"},
        {SynPack(gdNeiGojobori, gdPropDist, gdNonsynOnly),
         {gly, gly, "------------"},
         HC_No_Common_Sites,
         "Less than 1 total nonsynonymous sites"},
        {SynPack(gdNeiGojobori, gdJukesCantor, gdSynOnly),
         {gly, gly, "GGAGGAGGAGGA"},
         HC_Jukes_Cantor_Distance_Incalculable,
         "Jukes-Cantor (1969) correction failed."},
        {SynPack(gdIna, gdKimura2para, gdSynOnly, gdNone, 0.5),
         {gly, gly, "GGAGGAGGAGGA"},
         HC_Kimura_Distance_Incalculable,
         "Kimura 2-parameter (1980) correction failed."},
        {SynPack(gdLWL, gdKimura2para, gdSynOnly),
         {gly, gly, "GGAGGAGGAGGA"},
         HC_Kimura_Distance_Incalculable,
         "Kimura 2-parameter (1980) correction failed."},
        {SynPack(gdNeiGojobori, gdPropDist, gdRatioNonsynSyn),
         {gly, gly, "GGGGGGGGGGGA"},
         HC_Unexpected_Error,
         "The ratio cannot be computed: its denominator is 0 for the sequence pair (2,1)."},
    };
    for (const TError& e : errors) {
        TSynRun run(e.Seqs, e.Pack);
        try {
            run.Dist.ComputeDistances();
            ADD_FAILURE() << e.Message << ": estimated";
        } catch (const Exception& x) {
            // An exception without a help context counts as HC_Unexpected_Error.
            EXPECT_EQ(x.HelpContext() == 0 ? HC_Unexpected_Error : x.HelpContext(), e.Code)
                << e.Message;
            EXPECT_EQ(x.Message(), e.Message);
        }
    }
}

// Four letters cannot cover 64 codons. Only the start of the message is compared, as the detail
// follows it, and the estimator is left without codon tables.
TEST(SynNonsynDist, SetCodeTableFailure) {
    TSynNonsynDist dist;
    try {
        dist.SetCodeTable("FFLL");
        ADD_FAILURE() << "accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message().rfind("An error has occured when attempting to set the Code Table "
                                    "(SetCodeTable(FFLL)).\n\r",
                                    0),
                  0u);
    }
    EXPECT_EQ(dist.CodonInfo(), nullptr);
}

// The sequences come from a fixed-seed generator whose unsigned arithmetic wraps, so each run sees
// the same data: a root of 300 bases (100 codons) and 12 copies with up to 40 changed positions.
TEST(SynNonsynDist, AnyThreadCountGivesTheSameMatrix) {
    std::vector<std::string> seqs;
    std::uint32_t state = 12345;
    const std::string bases = "TCAG";
    std::string root;
    for (int k = 0; k < 300; ++k) {
        state = state * 1664525u + 1013904223u;
        root.push_back(bases[(state >> 24) & 3]);
    }
    for (int s = 0; s < 12; ++s) {
        std::string seq = root;
        for (int k = 0; k < 40; ++k) {
            state = state * 1664525u + 1013904223u;
            // One draw supplies both the position and the new base from different bits. The new
            // base may equal the old one.
            seq[(state >> 8) % seq.size()] = bases[(state >> 24) & 3];
        }
        seqs.push_back(seq);
    }
    for (const TDistType method : {gdNeiGojobori, gdPBL}) {
        const TDistPackValues pack =
            SynPack(method, method == gdPBL ? gdKimura2para : gdJukesCantor, gdSynOnly);
        TSynRun one(seqs, pack);
        TSynRun four(seqs, pack);
        one.Dist.FStopOnError = false;
        four.Dist.FStopOnError = false;
        four.Dist.SetNoOfThreads(4);
        ASSERT_TRUE(one.Dist.ComputeDistances());
        ASSERT_TRUE(four.Dist.ComputeDistances());
        for (std::int32_t i = 1; i < 12; ++i)
            for (std::int32_t j = 0; j < i; ++j) {
                // Compared exactly: the thread count may change which worker handles a pair, but
                // not a single bit of the result.
                EXPECT_EQ(one.D[i][j], four.D[i][j]);
                // The single-pair call has to agree with the matrix as well.
                one.Dist.ComputeDistance(i, j);
                EXPECT_EQ(one.D[i][j], one.Dist.FPairD);
            }
    }
}

} // namespace
} // namespace zelk::test
