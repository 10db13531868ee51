#include "platform/gdi/gdi_text_blend.h"

#include <cstdint>
#include <cstring>

namespace ce::gdi {

namespace {

struct Ink {
    std::uint16_t r, g, b;
};

// Straight-line 16-bit arithmetic (every partial sum fits) that the compiler vectorises. For
// 0 <= x <= 255 * 255, (x + 127) / 255 is (y + (y >> 8)) >> 8 with y = x + 128; its top 5 or 6
// bits are the channel of the pixel, so the shifts and the packing become one.
[[gnu::always_inline]] inline std::uint16_t Blend(std::uint16_t p, std::uint16_t a, Ink ink) {
    const std::uint16_t rest = static_cast<std::uint16_t>(255 - a);
    const std::uint16_t r5 = static_cast<std::uint16_t>(p >> 11);
    const std::uint16_t g6 = static_cast<std::uint16_t>((p >> 5) & 0x3F);
    const std::uint16_t b5 = static_cast<std::uint16_t>(p & 0x1F);
    // The channels widened to 8 bits: (c5 << 3) | (c5 >> 2) and (c6 << 2) | (c6 >> 4).
    const std::uint16_t r = static_cast<std::uint16_t>((r5 * 33) >> 2);
    const std::uint16_t g = static_cast<std::uint16_t>((g6 * 65) >> 4);
    const std::uint16_t b = static_cast<std::uint16_t>((b5 * 33) >> 2);
    std::uint16_t yr = static_cast<std::uint16_t>(ink.r * a + r * rest + 128);
    std::uint16_t yg = static_cast<std::uint16_t>(ink.g * a + g * rest + 128);
    std::uint16_t yb = static_cast<std::uint16_t>(ink.b * a + b * rest + 128);
    yr = static_cast<std::uint16_t>(yr + (yr >> 8));
    yg = static_cast<std::uint16_t>(yg + (yg >> 8));
    yb = static_cast<std::uint16_t>(yb + (yb >> 8));
    return static_cast<std::uint16_t>(((yr >> 11) << 11) | ((yg >> 10) << 5) | (yb >> 11));
}

// Blocks of a fixed length, straight from the row: no aliasing (restrict) or trip count for the
// compiler to check. Loads and stores stay as wide as the vector, so none waits on a narrower
// store to the same place.
template <std::size_t kBlock>
[[gnu::always_inline]] inline void BlendBlock(BYTE* __restrict pixels, const BYTE* __restrict coverage, Ink ink) {
    std::uint64_t any = 0;
    for (std::size_t j = 0; j < kBlock; j += 8) {
        std::uint64_t word;
        std::memcpy(&word, coverage + j, 8);
        any |= word;
    }
    // Between and above the glyphs: nothing to do.
    if (any == 0) return;
    for (std::size_t j = 0; j < kBlock; ++j) {
        std::uint16_t p;
        std::memcpy(&p, pixels + 2 * j, 2);
        const std::uint16_t out = Blend(p, coverage[j], ink);
        std::memcpy(pixels + 2 * j, &out, 2);
    }
}

// Blocks of one vector register's pixels, or two.
template <std::size_t kBlock>
[[gnu::always_inline]] inline void BlendRow(BYTE* pixels, const BYTE* coverage, std::size_t count, COLORREF ink) {
    const Ink colour{GetRValue(ink), GetGValue(ink), GetBValue(ink)};
    std::size_t i = 0;
    for (; i + kBlock <= count; i += kBlock) BlendBlock<kBlock>(pixels + 2 * i, coverage + i, colour);
    for (; i < count; ++i) {
        std::uint16_t p;
        std::memcpy(&p, pixels + 2 * i, 2);
        const std::uint16_t out = Blend(p, coverage[i], colour);
        std::memcpy(pixels + 2 * i, &out, 2);
    }
}

void BlendPortable(BYTE* pixels, const BYTE* coverage, std::size_t count, COLORREF ink) {
    BlendRow<16>(pixels, coverage, count, ink);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define CE_BLEND_AVX2 1
// The same loop for 256-bit vector units: twice the pixels an instruction.
[[gnu::target("avx2")]] void BlendAvx2(BYTE* pixels, const BYTE* coverage, std::size_t count, COLORREF ink) {
    BlendRow<32>(pixels, coverage, count, ink);
}
#endif

BlendRow565 Widest() {
#ifdef CE_BLEND_AVX2
    if (__builtin_cpu_supports("avx2")) return BlendAvx2;
#endif
    return BlendPortable;
}

}  // namespace

void BlendCoverage565(BYTE* pixels, const BYTE* coverage, std::size_t count, COLORREF ink) {
    static const BlendRow565 widest = Widest();
    widest(pixels, coverage, count, ink);
}

std::vector<BlendRow565> BlendForms565() {
    std::vector<BlendRow565> forms{BlendPortable};
#ifdef CE_BLEND_AVX2
    if (__builtin_cpu_supports("avx2")) forms.push_back(BlendAvx2);
#endif
    return forms;
}

}  // namespace ce::gdi
