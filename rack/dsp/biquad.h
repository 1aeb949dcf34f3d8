#pragma once

namespace tarnwell::dsp {

// A second-order section in transposed direct form II: the one way the rack runs a biquad. Value is
// a double, or a StereoFrame (stereo_frames.h) whose two lanes each compute exactly what a double
// would: one design on two channels, or two filters side by side. Designing writes only the
// coefficients, so a filter can be redesigned every block without a click; clearing the state is the
// owner's reset.
template <typename Value>
struct BiquadSection {
  Value b0 = Value{} + 1.0;
  Value b1{};
  Value b2{};
  Value a1{};
  Value a2{};
  Value z1{};
  Value z2{};

  Value Run(Value x) {
    const Value y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }

  void Clear() {
    z1 = Value{};
    z2 = Value{};
  }
};

// A mono section, and the record every design below writes.
using Biquad = BiquadSection<double>;

// Cosine and sine of the normalised design frequency. The frequency is held at or below 0.49 x the
// rate: above half the rate the designs put their poles outside the unit circle, and fixed design
// frequencies such as 10 or 12 kHz pass it at the lowest rates the engine accepts.
struct DesignAngle {
  double cosine;
  double sine;
};
DesignAngle AngleFor(double sampleRate, double frequency);
// The same angle by FastSinCos, for designs whose frequency moves while audio runs.
DesignAngle FastAngleFor(double sampleRate, double frequency);

void DesignBandPass(Biquad& filter, double sampleRate, double frequency, double q);
void DesignHighPass(Biquad& filter, double sampleRate, double frequency, double q);
void DesignLowPass(Biquad& filter, double sampleRate, double frequency, double q);
void DesignPeak(Biquad& filter, double sampleRate, double frequency, double q, double gainDb);
void DesignHighShelf(Biquad& filter, double sampleRate, double frequency, double slope, double gainDb);
void DesignLowShelf(Biquad& filter, double sampleRate, double frequency, double slope, double gainDb);

// The designs above from an angle the caller keeps and, for the shelves, the amplitude
// a = 10^(gain dB / 40): the same arithmetic, for blocks that redesign a fixed frequency's gain or
// take the angle by FastAngleFor.
void DesignLowPassFromAngle(Biquad& filter, DesignAngle angle, double q);
void DesignHighShelfFromAmplitude(Biquad& filter, DesignAngle angle, double slope, double a);
void DesignLowShelfFromAmplitude(Biquad& filter, DesignAngle angle, double slope, double a);

}  // namespace tarnwell::dsp
