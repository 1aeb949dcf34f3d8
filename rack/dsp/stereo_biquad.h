#pragma once

#include <array>
#include <cstddef>

#include "rack/dsp/biquad.h"

namespace tarnwell::dsp {

using StereoSample = std::array<double, 2>;

// One design for both channels, each with its own state: how the blocks keep a stereo section between
// calls. Run takes each channel through the design as a Biquad; loops over many frames run it as one
// StereoSection (stereo_frames.h), both channels in one vector.
struct StereoBiquad {
  double b0 = 1.0;
  double b1 = 0.0;
  double b2 = 0.0;
  double a1 = 0.0;
  double a2 = 0.0;
  StereoSample z1{};
  StereoSample z2{};

  void SetCoefficients(const Biquad& design) {
    b0 = design.b0;
    b1 = design.b1;
    b2 = design.b2;
    a1 = design.a1;
    a2 = design.a2;
  }

  StereoSample Run(const StereoSample& x) {
    StereoSample y;
    for (std::size_t c = 0; c < 2; ++c) {
      Biquad channel{b0, b1, b2, a1, a2, z1[c], z2[c]};
      y[c] = channel.Run(x[c]);
      z1[c] = channel.z1;
      z2[c] = channel.z2;
    }
    return y;
  }

  void Clear() {
    z1 = {};
    z2 = {};
  }
};

// A series of sections sharing one design per section.
template <std::size_t N>
StereoSample RunChain(std::array<StereoBiquad, N>& chain, StereoSample x) {
  for (StereoBiquad& section : chain) {
    x = section.Run(x);
  }
  return x;
}

template <std::size_t N>
void ClearChain(std::array<StereoBiquad, N>& chain) {
  for (StereoBiquad& section : chain) {
    section.Clear();
  }
}

}  // namespace tarnwell::dsp
