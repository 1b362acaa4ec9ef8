#pragma once

#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace imaging {

// Searches for a byte value in a row of bytes `step` (1 or 4) apart: a mask row, or the
// alpha of an RGBA row. Transparent surrounds and opaque interiors are long, and a byte at
// a time the search costs more than the blur it lets us skip, so it looks at 16 at a time.

// Bit i set when byte i * step from p equals value, for i in 0..15.
inline std::uint32_t equal_bits(const std::uint8_t* p, int step, std::uint8_t value) {
#if defined(__SSE2__)
  __m128i bytes;
  if (step == 1) {
    bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  } else {
    // p is the alpha of a pixel: load the 16 whole pixels (so as not to read past the
    // last one), move each alpha to the bottom of its pixel and pack the 16 into one vector.
    const auto* pixels = reinterpret_cast<const __m128i*>(p - 3);
    const auto alphas = [&](int i) { return _mm_srli_epi32(_mm_loadu_si128(pixels + i), 24); };
    bytes = _mm_packus_epi16(_mm_packs_epi32(alphas(0), alphas(1)), _mm_packs_epi32(alphas(2), alphas(3)));
  }
  return std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(char(value)))));
#else
  std::uint32_t bits = 0;
  for (int i = 0; i < 16; ++i) bits |= std::uint32_t(p[i * step] == value) << i;
  return bits;
#endif
}

// The first i in [from, to) where (p[i * step] == value) == equal, or to.
inline int find_first(const std::uint8_t* p, int step, int from, int to, std::uint8_t value, bool equal) {
  const std::uint32_t flip = equal ? 0 : 0xFFFF;
  for (; to - from >= 16; from += 16)
    if (const std::uint32_t bits = equal_bits(p + from * step, step, value) ^ flip)
      return from + std::countr_zero(bits);
  while (from < to && (p[from * step] == value) != equal) ++from;
  return from;
}

// The last i in [from, to) where (p[i * step] == value) == equal, or from - 1.
inline int find_last(const std::uint8_t* p, int step, int from, int to, std::uint8_t value, bool equal) {
  const std::uint32_t flip = equal ? 0 : 0xFFFF;
  for (; to - from >= 16; to -= 16)
    if (const std::uint32_t bits = equal_bits(p + (to - 16) * step, step, value) ^ flip)
      return to - 16 + 31 - std::countl_zero(bits);
  while (to > from && (p[(to - 1) * step] == value) != equal) --to;
  return to - 1;
}

}  // namespace imaging
