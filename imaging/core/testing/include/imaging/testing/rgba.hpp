#pragma once

// One pixel of a picture the engine saved, straight alpha, as the tests of the engine and of
// the plug-ins compare it.

#include <cstdint>
#include <ostream>

#include "imaging/image.hpp"

namespace imaging::testing {

struct Rgba {
  int r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Rgba& p) {
  return os << '(' << p.r << ',' << p.g << ',' << p.b << ',' << p.a << ')';
}

inline Rgba at(const Image& image, int x, int y) {
  const std::uint8_t* p = image.row(y) + 4 * x;
  return {p[0], p[1], p[2], p[3]};
}

}  // namespace imaging::testing
