// Shared helpers of the substitution-model tests: the committed oracle values,
// FASTA fixtures, and a small likelihood tree over two sequences that the
// models' optimisers can drive.
#pragma once

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "likelihood/MLGammaModel.h"
#include "likelihood/MLTreeServices.h"
#include "tests/support/FixtureFiles.h"

namespace zelk::test {

inline std::string LikelihoodDataPath(const std::string& name) {
    return std::string(ZELK_TEST_DATA_DIR) + "/likelihood/" + name;
}

using TOracleValues = std::map<std::string, std::vector<double>>;

// The "key v1 v2 ..." lines of a file of tests/data/likelihood/, read once.
inline const TOracleValues& OracleFile(const std::string& name) {
    static std::map<std::string, TOracleValues> files;
    const auto found = files.find(name);
    if (found != files.end())
        return found->second;
    TOracleValues& m = files[name];
    std::ifstream in(LikelihoodDataPath(name));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        std::vector<double>& v = m[key];
        double x = 0.0;
        while (fields >> x)
            v.push_back(x);
    }
    return m;
}

inline const std::vector<double>& Oracle(const std::string& key,
                                         const std::string& file = "model_oracles.txt") {
    static const std::vector<double> none;
    const TOracleValues& values = OracleFile(file);
    const auto it = values.find(key);
    EXPECT_NE(it, values.end()) << "no oracle value " << key << " in " << file;
    return it == values.end() ? none : it->second;
}

inline std::vector<std::string> ReadFastaSeqs(const std::string& name) {
    return zelk::testing::ReadFastaFixture(LikelihoodDataPath(name)).Seqs;
}

// Two sequences joined by one branch: the log likelihood of the site patterns
// under the model's categories and invariant share, from the node's own
// transition matrices (as a likelihood tree keeps them).
class TPairTree : public TMLTreeServices {
public:
    TPairTree(TGammaRateVariationModel& model, std::string a, std::string b, long double blen)
        : FModel(model), FA(std::move(a)), FB(std::move(b)), FBlen(blen),
          FProb(static_cast<std::size_t>(model.NoOfRates), TExtendedMatrix(model.NoOfStates)) {
        UpdateProbMatrices();
        FLogL = ComputeLogLikelihood();
    }

    long double GetLogLikelihood() const override { return FLogL; }
    void SetLogLikelihood(long double value) override { FLogL = value; }
    std::int32_t GetNoOfSites() const override { return static_cast<std::int32_t>(FA.size()); }
    void UpdateProbMatrices() override { FModel.ComputeProbMatrices(FProb, FBlen); }
    void ForEachNonRootNode(const TNodeMatricesVisitor& visit) override { visit(FBlen, FProb); }

    long double ComputeLogLikelihood() override {
        long double total = 0.0L;
        const auto k = static_cast<long double>(FModel.NoOfRates);
        for (std::size_t s = 0; s < FA.size(); ++s) {
            const std::int32_t x = StateOf(FA[s]);
            const std::int32_t y = StateOf(FB[s]);
            long double v = 0.0L;
            for (const TExtendedMatrix& p : FProb)
                v += FModel.GetFreq(x) * p[x][y];
            v *= (1.0L - FModel.Invar) / k;
            if (x == y)
                v += FModel.Invar * FModel.GetFreq(x);
            total += std::log(v);
        }
        return total;
    }

    long double Blen() const { return FBlen; }

private:
    std::int32_t StateOf(char c) const {
        return FModel.DataType == TSeqDataType::DNA ? NucStateCode(c) : AminoStateCode(c);
    }

    TGammaRateVariationModel& FModel;
    std::string FA;
    std::string FB;
    long double FBlen;
    std::vector<TExtendedMatrix> FProb;
    long double FLogL = 0.0L;
};

} // namespace zelk::test
