// Installs an active distance data set of two taxa at a given distance (its
// mean distance) while alive.
#pragma once

#include <memory>
#include <vector>

#include "core/MD_InputDistData.h"

namespace zelk {

class TActiveDistData {
public:
    explicit TActiveDistData(double ADistance) {
        std::vector<std::vector<double>> rows{{0.0, ADistance}, {ADistance, 0.0}};
        auto otus = std::make_unique<TAllOtuInfo>();
        otus->SetNoOfOtus(2);
        for (std::int32_t i = 0; i < 2; ++i) {
            auto otu = std::make_unique<TOtuInfo>();
            otu->Id = i;
            otu->Name = i == 0 ? "a" : "b";
            otu->IsUsed = true;
            otu->Data = rows[static_cast<std::size_t>(i)].data();
            otus->SetOtu(i, std::move(otu));
        }
        D_InputDistData = std::make_unique<TD_InputDistdata>();
        D_InputDistData->SetNoOfOtus(2);
        D_InputDistData->SetOtuInfos(std::move(otus), std::move(rows));
        D_InputDistData->CheckDistances();
    }
    ~TActiveDistData() { D_InputDistData.reset(); }
    TActiveDistData(const TActiveDistData&) = delete;
    TActiveDistData& operator=(const TActiveDistData&) = delete;
};

} // namespace zelk
