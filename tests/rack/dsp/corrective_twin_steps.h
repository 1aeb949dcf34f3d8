#pragma once

#include <algorithm>
#include <cmath>

#include "rack/dsp/engine_settings.h"

// Steps the De-Mud's and the De-Harsh's designs state alike, for their twins.

// The bay's amount target, clamped; on the first block after a prepare the smoothed amount takes it
// at once.
inline void TakeAmountTarget(const tarnwell::dsp::BayControl& control, double& target, double& smoothed,
                             bool& started) {
  target = std::clamp(control.amount, 0.0, 1.0);
  if (!started) {
    smoothed = target;
    started = true;
  }
}

// The loudness match's gain: once both powers are above silence it moves, by `coefficient`, towards
// the gain that brings the output power back to the input's, within 6 dB either way.
inline double NextMatchGain(double gain, double inputPower, double outputPower, double coefficient) {
  if (inputPower > 1e-10 && outputPower > 1e-10) {
    return (1.0 - coefficient) * std::clamp(std::sqrt(inputPower / outputPower), 0.5, 2.0) + coefficient * gain;
  }
  return gain;
}
