// Installs an active distance data set while alive: two taxa at a given
// distance (its mean distance), named taxa with a full square matrix, or the
// square matrix of a PHYLIP distance file.
#pragma once

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/MD_InputDistData.h"

namespace zelk {

class TActiveDistData {
public:
    explicit TActiveDistData(double ADistance)
        : TActiveDistData({"a", "b"}, {{0.0, ADistance}, {ADistance, 0.0}}) {}
    TActiveDistData(const std::vector<std::string>& names, std::vector<std::vector<double>> rows) {
        const auto n = static_cast<std::int32_t>(names.size());
        auto otus = std::make_unique<TAllOtuInfo>();
        otus->SetNoOfOtus(n);
        for (std::int32_t i = 0; i < n; ++i) {
            auto otu = std::make_unique<TOtuInfo>();
            otu->Id = i;
            otu->Name = names[static_cast<std::size_t>(i)];
            otu->IsUsed = true;
            otu->Data = rows[static_cast<std::size_t>(i)].data();
            otus->SetOtu(i, std::move(otu));
        }
        D_InputDistData = std::make_unique<TD_InputDistdata>();
        D_InputDistData->SetNoOfOtus(n);
        D_InputDistData->SetOtuInfos(std::move(otus), std::move(rows));
        D_InputDistData->CheckDistances();
    }
    // The taxa and the full square matrix of a PHYLIP distance file; with
    // blanks, each "_" of a name is a blank, as the program's own data
    // files read it.
    static TActiveDistData FromPhylip(const std::string& path, bool blanks = false) {
        std::ifstream in(path);
        std::size_t n = 0;
        in >> n;
        std::vector<std::string> names(n);
        std::vector<std::vector<double>> rows(n, std::vector<double>(n));
        for (std::size_t i = 0; i < n; ++i) {
            in >> names[i];
            if (blanks)
                std::replace(names[i].begin(), names[i].end(), '_', ' ');
            for (double& v : rows[i])
                in >> v;
        }
        return TActiveDistData(names, std::move(rows));
    }
    ~TActiveDistData() { D_InputDistData.reset(); }
    TActiveDistData(const TActiveDistData&) = delete;
    TActiveDistData& operator=(const TActiveDistData&) = delete;
};

} // namespace zelk
