/*
 * Finds how far a run of accepted bytes reaches, 32 bytes a step with AVX2, or supplies stubs
 * where the compiler or processor type rules that out. RunLength calls in here only when the
 * constructor set FWide, and finishes the rest with AcceptedRunLength.
 */
#include "datafiles/MByteScan.h"

#if defined(__GNUC__) && defined(__x86_64__)
#define ZELK_SCAN_AVX2 1
#include <immintrin.h>
#endif

namespace zelk {

#if defined(ZELK_SCAN_AVX2)

bool TAcceptedBytes::WideScanAvailable() {
    static const bool have = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return have;
}

// The attribute allows AVX2 in this function alone, so it may run only after WideScanAvailable has
// returned true.
__attribute__((target("avx2"))) std::size_t TAcceptedBytes::WideRunLength(const char* p,
                                                                          std::size_t n) const {
    const __m128i low128 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(FLowNibble.data()));
    const __m256i low = _mm256_broadcastsi128_si256(low128);
    // Bit h for a high half h < 8; 0 from 8 on (bytes 0x80 and up).
    const __m256i high = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0, 1,
                                          2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i zero = _mm256_setzero_si256();
    std::size_t k = 0;
    for (; n - k >= 32; k += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k));
        // For the byte 0x41, lo is entry 1 of the table and hi is 1 << 4 = 16; the byte is
        // accepted when both share a bit.
        const __m256i lo = _mm256_shuffle_epi8(low, _mm256_and_si256(v, nibble));
        const __m256i hi =
            _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
        const __m256i refused = _mm256_cmpeq_epi8(_mm256_and_si256(lo, hi), zero);
        const auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(refused));
        if (mask)
            return k + static_cast<std::size_t>(__builtin_ctz(mask));
    }
    // Fewer than 32 bytes are left here, which tells RunLength that no refused byte was met.
    return k;
}

#else

bool TAcceptedBytes::WideScanAvailable() {
    return false;
}

std::size_t TAcceptedBytes::WideRunLength(const char*, std::size_t) const {
    return 0;
}

#endif

} // namespace zelk
