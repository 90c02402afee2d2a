// Interleaved orders in which stepwise addition takes the taxa.
#pragma once

#include <cstdint>
#include <vector>

namespace zelk {

// The n taxa in passes of the given stride (at least 1): the first pass
// starts at taxon start (below the stride) and takes every stride-th taxon,
// each later pass starts one further on, wrapping to 0 at the stride. So
// (start 0, stride 1) is the input order and (1, 2) is 1, 3, 5, ..., 0, 2, 4, ....
inline std::vector<std::int32_t> InterleavedOrder(std::int32_t n, std::int32_t start,
                                                  std::int32_t stride) {
    std::vector<std::int32_t> order;
    order.reserve(static_cast<std::size_t>(n > 0 ? n : 0));
    for (std::int32_t j = 0; j < stride && static_cast<std::int32_t>(order.size()) < n; ++j)
        for (std::int32_t t = (start + j) % stride; t < n; t += stride)
            order.push_back(t);
    return order;
}

} // namespace zelk
