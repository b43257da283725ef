#pragma once

#include <array>
#include <cstdint>

namespace platform::linux_impl {

// Blurs an 8-bit coverage mask in place: three box blurs in each direction, which together
// come close to a Gaussian of the given standard deviation (in pixels). Pixels beyond the
// edges repeat the edge, so a mask that is full at its border stays full there.
void boxBlur(std::uint8_t* pixels, int width, int height, int stride, double sigma);

// The radii r (box width 2r + 1) of the three passes whose combined spread is closest to
// `sigma`: whole boxes cannot hit every sigma, so two sizes are mixed. Radii stop at 128
// (sigma about 128): wider blurs belong on a coarser grid.
std::array<int, 3> boxRadiiFor(double sigma);

} // namespace platform::linux_impl
