#include "png_rows.hpp"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace imaging {
namespace {

int channels_of(const spng_ihdr& header) {
  switch (header.color_type) {
    case SPNG_COLOR_TYPE_TRUECOLOR: return 3;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return 2;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: return 4;
    default: return 1;
  }
}

inline std::uint8_t paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// The pixel size as a constant lets the compiler keep each byte lane in a register.
template <std::size_t Bpp>
void unfilter(std::uint8_t filter, const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* above,
              std::size_t size) {
  const std::size_t first = std::min(Bpp, size);
  switch (filter) {
    case 0:
      if (out != in) std::memmove(out, in, size);
      break;
    case 1:
      for (std::size_t i = 0; i < first; ++i) out[i] = in[i];
      for (std::size_t i = Bpp; i < size; ++i) out[i] = static_cast<std::uint8_t>(in[i] + out[i - Bpp]);
      break;
    case 2:
      for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(in[i] + above[i]);
      break;
    case 3:
      for (std::size_t i = 0; i < first; ++i) out[i] = static_cast<std::uint8_t>(in[i] + (above[i] >> 1));
      for (std::size_t i = Bpp; i < size; ++i)
        out[i] = static_cast<std::uint8_t>(in[i] + ((out[i - Bpp] + above[i]) >> 1));
      break;
    default:
      for (std::size_t i = 0; i < first; ++i) out[i] = static_cast<std::uint8_t>(in[i] + above[i]);
      for (std::size_t i = Bpp; i < size; ++i)
        out[i] = static_cast<std::uint8_t>(in[i] + paeth(out[i - Bpp], above[i], above[i - Bpp]));
      break;
  }
}

#if defined(__SSE2__)
// Sub, Average and Paeth depend on the pixel just written, so they go a pixel at a time; for
// RGB and RGBA that pixel's bytes fit one register, and its lanes are worked together.
template <std::size_t Bpp>
__m128i load_pixel(const std::uint8_t* p) {
  std::int32_t bytes = 0;
  std::memcpy(&bytes, p, Bpp);
  return _mm_cvtsi32_si128(bytes);
}

template <std::size_t Bpp>
void store_pixel(std::uint8_t* p, __m128i pixel) {
  const std::int32_t bytes = _mm_cvtsi128_si32(pixel);
  std::memcpy(p, &bytes, Bpp);
}

template <std::size_t Bpp>
void unfilter_by_pixel(std::uint8_t filter, const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* above,
                       std::size_t size) {
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
  __m128i left = zero;  // a
  if (filter != 4) {
    for (std::size_t i = 0; i < size; i += Bpp) {
      const __m128i x = load_pixel<Bpp>(in + i);
      if (filter == 3) {
        // floor((a + b) / 2) is the rounded-up average less the bit it rounded up; added to x
        // before that bit is taken off, so that the chain through a stays short.
        const __m128i b = load_pixel<Bpp>(above + i);
        const __m128i rounded_up = _mm_and_si128(_mm_xor_si128(left, b), one);
        left = _mm_sub_epi8(_mm_add_epi8(x, _mm_avg_epu8(left, b)), rounded_up);
      } else {
        left = _mm_add_epi8(x, left);
      }
      store_pixel<Bpp>(out + i, left);
    }
    return;
  }
  // Paeth in 16-bit lanes, a kept there from one pixel to the next. With d = a - c and
  // e = b - c: pa = |e|, pb = |d|, pc = |d + e|; a where pa is the least (ties to a), else b
  // where pb <= pc, else c. Only d depends on the pixel just written.
  const __m128i low_bytes = _mm_set1_epi16(0xFF);
  __m128i c = zero;
  for (std::size_t i = 0; i < size; i += Bpp) {
    const __m128i x = _mm_unpacklo_epi8(load_pixel<Bpp>(in + i), zero);
    const __m128i b = _mm_unpacklo_epi8(load_pixel<Bpp>(above + i), zero);
    const __m128i e = _mm_sub_epi16(b, c);
    const __m128i pa = _mm_max_epi16(e, _mm_sub_epi16(zero, e));
    const __m128i d = _mm_sub_epi16(left, c), sum = _mm_add_epi16(d, e);
    const __m128i pb = _mm_max_epi16(d, _mm_sub_epi16(zero, d));
    const __m128i pc = _mm_max_epi16(sum, _mm_sub_epi16(zero, sum));
    const __m128i not_a = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    const __m128i c_over_b = _mm_cmpgt_epi16(pb, pc);
    const __m128i b_or_c = _mm_xor_si128(b, _mm_and_si128(_mm_xor_si128(b, c), c_over_b));
    const __m128i chosen = _mm_xor_si128(left, _mm_and_si128(_mm_xor_si128(left, b_or_c), not_a));
    left = _mm_and_si128(_mm_add_epi16(x, chosen), low_bytes);
    store_pixel<Bpp>(out + i, _mm_packus_epi16(left, left));
    c = b;
  }
}
#endif

template <std::size_t Bpp>
void unfilter_row(std::uint8_t filter, const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* above,
                  std::size_t size) {
#if defined(__SSE2__)
  if constexpr (Bpp == 3 || Bpp == 4) {
    if (filter == 1 || filter == 3 || filter == 4) return unfilter_by_pixel<Bpp>(filter, in, out, above, size);
  }
#endif
  unfilter<Bpp>(filter, in, out, above, size);
}

// Sample `index` of a row of 1-, 2- or 4-bit samples, the first in the high bits.
inline unsigned packed_sample(const std::uint8_t* samples, std::uint32_t index, unsigned depth) {
  const unsigned per_byte = 8 / depth;
  const unsigned shift = 8 - depth * (index % per_byte + 1);
  return (samples[index / per_byte] >> shift) & ((1u << depth) - 1);
}

inline unsigned sample_at(const std::uint8_t* samples, std::uint32_t index, unsigned depth) {
  return depth == 8 ? samples[index] : packed_sample(samples, index, depth);
}

inline std::uint16_t big_endian16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

// 16 bits to 8, rounded to nearest: v * 255 / 65535.
inline std::uint8_t round_to_8_bits(unsigned v) { return static_cast<std::uint8_t>((v * 255u + 32767u) / 65535u); }

}  // namespace

std::size_t png_row_bytes(const spng_ihdr& header, std::uint32_t width) {
  return (std::size_t(width) * unsigned(channels_of(header)) * header.bit_depth + 7) / 8;
}

void unfilter_png_row(std::uint8_t filter, const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* previous,
                      std::size_t size, std::size_t bytes_per_pixel) {
  switch (bytes_per_pixel) {
    case 1: return unfilter_row<1>(filter, in, out, previous, size);
    case 2: return unfilter_row<2>(filter, in, out, previous, size);
    case 3: return unfilter_row<3>(filter, in, out, previous, size);
    case 4: return unfilter_row<4>(filter, in, out, previous, size);
    case 6: return unfilter_row<6>(filter, in, out, previous, size);
    default: return unfilter_row<8>(filter, in, out, previous, size);
  }
}

PngRowConverter::PngRowConverter(const spng_ihdr& header, const spng_plte& palette, const spng_trns* transparency)
    : header_(header), has_transparency_(transparency != nullptr) {
  if (transparency) transparency_ = *transparency;
  if (header.color_type != SPNG_COLOR_TYPE_INDEXED) return;
  // Indices past the palette's end read black, as the library's zeroed table gives them.
  for (unsigned i = 0; i < 256; ++i) {
    if (i < palette.n_entries) palette_[i] = {palette.entries[i].red, palette.entries[i].green, palette.entries[i].blue, 255};
    if (has_transparency_ && i < transparency_.n_type3_entries) palette_[i][3] = transparency_.type3_alpha[i];
    else palette_[i][3] = 255;
  }
}

void PngRowConverter::to_rgba8(const std::uint8_t* samples, std::uint32_t width, std::uint8_t* out) const {
  if (header_.bit_depth == 16) return sixteen_bits_to_rgba8(samples, width, out);
  switch (header_.color_type) {
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
      std::memcpy(out, samples, std::size_t(width) * 4);
      break;
    case SPNG_COLOR_TYPE_TRUECOLOR: {
      // tRNS compares the 8-bit samples with the low byte of its 16-bit values.
      const bool keyed = has_transparency_;
      const std::uint8_t key[3] = {std::uint8_t(transparency_.red), std::uint8_t(transparency_.green),
                                   std::uint8_t(transparency_.blue)};
      for (std::uint32_t x = 0; x < width; ++x, out += 4, samples += 3) {
        out[0] = samples[0];
        out[1] = samples[1];
        out[2] = samples[2];
        out[3] = keyed && std::memcmp(samples, key, 3) == 0 ? 0 : 255;
      }
      break;
    }
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
      for (std::uint32_t x = 0; x < width; ++x, out += 4, samples += 2) {
        out[0] = out[1] = out[2] = samples[0];
        out[3] = samples[1];
      }
      break;
    case SPNG_COLOR_TYPE_INDEXED:
      for (std::uint32_t x = 0; x < width; ++x, out += 4)
        std::memcpy(out, palette_[sample_at(samples, x, header_.bit_depth)].data(), 4);
      break;
    default:
      grey_to_rgba8(samples, width, out);
      break;
  }
}

void PngRowConverter::grey_to_rgba8(const std::uint8_t* samples, std::uint32_t width, std::uint8_t* out) const {
  // Fewer bits widen by repeating them (a 2-bit 1 is 0b01010101); tRNS compares the sample
  // before widening, with all 16 bits of its value.
  const unsigned depth = header_.bit_depth, scale = 255u / ((1u << depth) - 1);
  for (std::uint32_t x = 0; x < width; ++x, out += 4) {
    const unsigned sample = sample_at(samples, x, depth);
    out[0] = out[1] = out[2] = static_cast<std::uint8_t>(sample * scale);
    out[3] = has_transparency_ && transparency_.gray == sample ? 0 : 255;
  }
}

void PngRowConverter::sixteen_bits_to_rgba8(const std::uint8_t* samples, std::uint32_t width,
                                            std::uint8_t* out) const {
  for (std::uint32_t x = 0; x < width; ++x, out += 4) {
    unsigned red, green, blue, alpha = 65535;
    switch (header_.color_type) {
      case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
        red = big_endian16(samples), green = big_endian16(samples + 2), blue = big_endian16(samples + 4);
        alpha = big_endian16(samples + 6);
        samples += 8;
        break;
      case SPNG_COLOR_TYPE_TRUECOLOR:
        red = big_endian16(samples), green = big_endian16(samples + 2), blue = big_endian16(samples + 4);
        if (has_transparency_ && red == transparency_.red && green == transparency_.green && blue == transparency_.blue)
          alpha = 0;
        samples += 6;
        break;
      case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
        red = green = blue = big_endian16(samples);
        alpha = big_endian16(samples + 2);
        samples += 4;
        break;
      default:
        red = green = blue = big_endian16(samples);
        if (has_transparency_ && red == transparency_.gray) alpha = 0;
        samples += 2;
        break;
    }
    out[0] = round_to_8_bits(red);
    out[1] = round_to_8_bits(green);
    out[2] = round_to_8_bits(blue);
    out[3] = round_to_8_bits(alpha);
  }
}

}  // namespace imaging
