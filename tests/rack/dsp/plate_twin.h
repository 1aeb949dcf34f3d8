#pragma once

#include <array>
#include <cstdint>

#include "rack/dsp/frame_sines.h"
#include "rack/dsp/tuning_env.h"
#include "twin_lines.h"

// A plain twin of the plate reverb for the tests: one frame at a time, scalar, in double precision,
// each step written as the reverb's design states it and in its order, with nothing regrouped or laid
// out for speed. The product's plate is held to it. It reads its TARNWELL_PLATE_ variables itself,
// through the same kind of environment the product's tuning is read from.
//
// The one part it shares with the product is where the comb and small-tank LFOs take their sines: the
// frame-indexed tables of FrameSines, which reverb_twins_test.cpp holds to sin(2 pi phase) on their
// own. The cubic read jumps by two samples where its delay crosses a whole number (it runs from s(i)
// towards s(i - 1), then starts again at s(i + 1)), and the whole-sample reads by one; at frames where
// an LFO puts a delay on a whole number exactly (frame 31500 at 44.1 kHz, where the small tank's left
// half reads at exactly 4), the last bit of the sine decides the side. A sine of another rounding is
// right as far as it goes, and yet parts from the product there by a jump.
class PlateTwin {
 public:
  // Sizes every line for the rate, reads the environment and clears the state.
  void Prepare(double sampleRate, const tarnwell::dsp::TuningEnvironment& environment);
  // Once per block, with the bay's amount (clamped here).
  void SetSize(double amount);
  // One frame, in place.
  void ProcessFrame(double& left, double& right);

  // TARNWELL_PLATE_COMBMODINT: one value shared by every twin, as every plate shares the product's.
  static double CombRounding();
  static void SetCombRounding(double value);

 private:
  struct Tuning {
    double wetGain = 1.4;
    double reflectionFeedback = 0.4;
    double reflectionOut = 0.4;
    double feedbackBase = 0.875;
    double combModDepth = 1.0;
    double dampBase = 0.15;
    double dampSlope = 0.05;
    double tankMode = 1.0;
    double tankDecayBase = 0.45;
    double tankDecaySlope = 0.38;
    double tankDamp = 0.45;
    double tankModDepth = 8.0;
    double chainAmount = 1.0;
    double chainCoef = 1.0;
    double tankToWet = 1.0;
    double chainLoop = 0.0;
    double dcHz = 20.0;
    double highPassHz = 60.0;
    double tankMod = 1.0;
    double tankModInteger = 1.0;
    double reflectionDiffusion = 1.0;
  };

  struct Comb {
    TwinLine line;
    double baseDelay = 0.0;
    double modulationDepth = 0.0;
    double feedback = 0.7;
    double damping = 0.45;
    double s1 = 0.0;
    double s2 = 0.0;
  };

  // One half of the small tank: modulated allpass, decay delay (the half's tap), allpass.
  struct TankHalf {
    TwinLine allpass;
    TwinLine decay;
    TwinLine diffuser;
    std::int32_t baseDelay = 1;
    std::int32_t excursion = 2;
    double output = 0.0;
  };

  // One half of the figure-eight tank: the modulated line, the long line, the allpass and the last line.
  struct FigureEightHalf {
    TwinLine modulated;
    TwinLine longLine;
    TwinLine allpass;
    TwinLine last;
    double readBase = 0.0;
    double damper = 0.0;
    double feedback = 0.0;
  };

  struct Taps {
    double left = 0.0;
    double right = 0.0;
  };

  void ReadTuning(const tarnwell::dsp::TuningEnvironment& environment);
  void Reset();
  Taps ReadReflections() const;
  double RunComb(Comb& comb, double sine, double input);
  // Returns the half's output; `input` is what enters its modulated allpass.
  static double RunTankHalf(TankHalf& half, double sine, double input, double g, double decay, double tankMod,
                            bool wholeReads, double& tap);
  double Diffuse(double x);
  Taps DiffuseInput(double x);
  double RunFigureEightHalf(FigureEightHalf& half, double input, double crossFeedback, double readOffset);

  Tuning tuning_;
  double sampleRate_ = 48000.0;
  bool prepared_ = false;
  std::array<tarnwell::dsp::Biquad, 2> inputLowPass_;
  std::array<tarnwell::dsp::Biquad, 2> outputHighPass_;
  double highPassQ_ = 0.707;
  std::array<double, 2> dc_{};
  double dcCoef_ = 0.0013;

  std::array<TwinLine, 2> preDelay_;
  std::array<std::int32_t, 6> leftTapDelays_{};
  std::array<std::int32_t, 6> rightTapDelays_{};
  // Left side's combs first.
  std::array<Comb, 16> combs_;
  std::array<TwinLine, 4> inputDiffusers_;
  std::array<TankHalf, 2> tank_;
  std::array<TwinLine, 4> figureEightDiffusers_;
  std::array<FigureEightHalf, 2> figureEight_;
  std::array<std::int32_t, 7> figureEightTapDelays_{};
  // The figure-eight tank's LFO phase is summed step by step, as the product sums it.
  TwinPhase figureEightLfo_;
  // The sines of the comb LFOs (left comb k and right comb k share one) and of the small tank's halves.
  tarnwell::dsp::FrameSines<8> combSines_;
  tarnwell::dsp::FrameSines<2> tankSines_;
  std::array<TwinLine, 8> chain_;
  double chainFeedback_ = 0.0;
  std::array<TwinLine, 4> reflectionDiffusers_;

  double sizeAmount_ = 0.0;
  double combFeedback_ = 0.7;
  double combDamping_ = 0.45;
  double smallTankDecay_ = 0.74;
  double figureEightDecay_ = 0.45;
};
