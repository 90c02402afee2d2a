// Small helpers of the divergence-time tests: a private temporary folder,
// trees from Newick text and calibrations built in one call.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "divtime/MCalibrationData.h"
#include "trees/MTreeList.h"

namespace zelk {

// Owns one folder on disk: the constructor creates it and the destructor removes it with its
// contents. Copying is deleted because two owners would both remove it.
class TTestFolder {
public:
    TTestFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zelk-divtime-XXXXXX");
        // mkdtemp replaces the XXXXXX in place, so it needs the string's own writable buffer.
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        FPath = pattern;
    }
    ~TTestFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(FPath, ec);
    }
    TTestFolder(const TTestFolder&) = delete;
    TTestFolder& operator=(const TTestFolder&) = delete;
    std::filesystem::path operator/(const std::string& name) const { return FPath / name; }

private:
    std::filesystem::path FPath;
};

// The list of one Newick text; the test fails when it does not read.
inline TTreeList TreeListOf(const std::string& newick) {
    TTreeList list;
    EXPECT_TRUE(list.ImportFromNewick(newick)) << newick << ": " << list.NewickError().Message();
    return list;
}

// The constructor's defaults let a test write only the leading values, as in {"a", "b", 1, 2}. A
// time of -1 means no bound and a node of -1 means no node.
struct TCalSpec {
    TCalSpec(std::string a = "", std::string b = "", double minTime = -1, double maxTime = -1,
             std::int32_t nodeID = -1, std::string nodeName = "", bool samplingTime = false)
        : TaxonA(std::move(a)), TaxonB(std::move(b)), MinTime(minTime), MaxTime(maxTime),
          NodeID(nodeID), NodeName(std::move(nodeName)), SamplingTime(samplingTime) {}
    std::string TaxonA, TaxonB;
    double MinTime, MaxTime;
    std::int32_t NodeID;
    std::string NodeName;
    bool SamplingTime;
};

// n is the number of taxa. Node conversions need it, so tests that place calibrations on tree
// nodes have to pass it.
inline std::unique_ptr<TCalibrationTime> MakeCalibration(const TCalSpec& s, std::int32_t n = 0) {
    auto c = std::make_unique<TCalibrationTime>();
    c->SetTaxonA(s.TaxonA);
    c->SetTaxonB(s.TaxonB);
    c->MinTime = s.MinTime;
    c->MaxTime = s.MaxTime;
    c->SetNodeID(s.NodeID);
    c->SetNodeName(s.NodeName);
    c->SamplingTime = s.SamplingTime;
    c->NoOfOTUs = n;
    return c;
}

inline void AddCalibrations(TCalibrations& list, const std::vector<TCalSpec>& specs,
                            std::int32_t n = 0) {
    for (const TCalSpec& s : specs)
        list.Add(MakeCalibration(s, n));
}

} // namespace zelk
