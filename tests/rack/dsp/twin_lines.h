#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "rack/dsp/biquad.h"

// The few plain parts the reverbs' twins are built from, written the way the reverbs' design gives
// them: a ring line with whole, cubic and allpass reads, and the low- and high-pass designs for the
// rack's plain Biquad. Nothing here is arranged for speed; each reads like the formula it stands for.

// Four-point cubic through before, at, next and afterNext: `at` for t = 0, moving towards `next` as t
// grows.
inline double TwinCubic(double before, double at, double next, double afterNext, double t) {
  return at + t * (next - before) / 2.0 + t * t * (before - 2.5 * at + 2.0 * next - 0.5 * afterNext) +
         t * t * t * ((afterNext - before) / 2.0 + 1.5 * (at - next));
}

// A ring of samples with a write position: Push writes at the position and moves it on, so a line of
// length L gives back, as its output, what went in L pushes before.
class TwinLine {
 public:
  void Resize(std::int32_t length) {
    samples_.assign(static_cast<std::size_t>(std::max(0, length)), 0.0);
    position_ = 0;
  }
  std::int32_t Length() const { return static_cast<std::int32_t>(samples_.size()); }
  std::int32_t Position() const { return position_; }

  // The sample at ring index `index`, taken round the ring.
  double At(std::int64_t index) const {
    const std::int64_t length = Length();
    return samples_[static_cast<std::size_t>(((index % length) + length) % length)];
  }
  // The line's output: the slot the next push takes.
  double Output() const { return At(position_); }
  void Push(double x) {
    samples_[static_cast<std::size_t>(position_)] = x;
    position_ = (position_ + 1) % Length();
  }
  // The whole-sample read at the write position less `delay`.
  double Tap(std::int64_t delay) const { return At(position_ - delay); }
  // s(m): the sample written m pushes before the newest one (s(0) is the newest).
  double Written(std::int64_t m) const { return At(position_ - 1 - m); }

  // The cubic read `delay` samples back: the delay held to 2 .. length - 2, i its whole part and t its
  // fraction, the value moving from s(i) towards s(i - 1) as t grows.
  double ReadCubic(double delay) const {
    const double d = std::min(std::max(delay, 2.0), Length() - 2.0);
    const double i = std::floor(d);
    const double t = d - i;
    const auto m = static_cast<std::int64_t>(i);
    return TwinCubic(Written(m + 1), Written(m), Written(m - 1), Written(m - 2), t);
  }

  // The cubic read at a fractional ring position: i its whole part and t its fraction, the curve
  // through the samples at i - 1 .. i + 2, the sample at i for t = 0, moving towards i + 1.
  double ReadAtPosition(double position) const {
    const double i = std::floor(position);
    const double t = position - i;
    const auto index = static_cast<std::int64_t>(i);
    return TwinCubic(At(index - 1), At(index), At(index + 1), At(index + 2), t);
  }

  // The allpass around the line: with w its output, the line takes w g + in, and the result is
  // w - g (w g + in).
  double Allpass(double in, double g) {
    const double w = Output();
    Push(w * g + in);
    return w - g * (w * g + in);
  }

 private:
  std::vector<double> samples_;
  std::int32_t position_ = 0;
};

// The cookbook low- and high-pass designs; they leave the state as it is.
inline void DesignTwinLowPass(tarnwell::dsp::Biquad& filter, double rate, double frequency, double q) {
  const double w = 6.283185307179586 * frequency / rate;
  const double cw = std::cos(w);
  const double alpha = std::sin(w) / (2.0 * q);
  const double n = 1.0 + alpha;
  filter.b0 = (1.0 - cw) / 2.0 / n;
  filter.b1 = (1.0 - cw) / n;
  filter.b2 = (1.0 - cw) / 2.0 / n;
  filter.a1 = -2.0 * cw / n;
  filter.a2 = (1.0 - alpha) / n;
}

inline void DesignTwinHighPass(tarnwell::dsp::Biquad& filter, double rate, double frequency, double q) {
  const double w = 6.283185307179586 * frequency / rate;
  const double cw = std::cos(w);
  const double alpha = std::sin(w) / (2.0 * q);
  const double n = 1.0 + alpha;
  filter.b0 = (1.0 + cw) / 2.0 / n;
  filter.b1 = -(1.0 + cw) / n;
  filter.b2 = (1.0 + cw) / 2.0 / n;
  filter.a1 = -2.0 * cw / n;
  filter.a2 = (1.0 - alpha) / n;
}

// A slow LFO's phase in cycles, advanced by a fixed step a frame and wrapped at 1.
struct TwinPhase {
  double phase = 0.0;
  double step = 0.0;

  // sin(2 pi phase) of this frame, then the phase moves on.
  double SineThenAdvance() {
    const double sine = std::sin(6.283185307179586 * phase);
    phase += step;
    if (phase >= 1.0) {
      phase -= 1.0;
    }
    return sine;
  }
};
