/*
 * Supplies the twin renders. ControlAt turns a script into the bay's settings at a given time, and
 * TwinInput builds and keeps the take for each rate, length and take. CompareOutputs reduces the
 * product's output to its largest difference from the twin's and its largest change from the
 * input.
 */
#include "twin_render.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "signals.h"
#include "signals/vocal_signal.h"

tarnwell::dsp::BayControl ControlAt(const ControlScript& script, double seconds) {
  tarnwell::dsp::BayControl control;
  control.on = true;
  control.amount = script.front().amount;
  control.character = script.front().character;
  for (std::size_t i = 0; i < script.size(); ++i) {
    const ControlPoint& point = script[i];
    if (point.seconds > seconds) {
      if (i == 0) {
        break;
      }
      const ControlPoint& before = script[i - 1];
      // Here before.seconds ≤ seconds < point.seconds, so the divisor is positive. In the moving
      // script, 0.9 s lies between 0.5 s (amount 0.15) and 1.3 s (amount 1.0), giving share 0.5
      // and amount 0.575.
      const double share = (seconds - before.seconds) / (point.seconds - before.seconds);
      control.amount = before.amount + share * (point.amount - before.amount);
      break;
    }
    // Each point reached sets both values, so when two points share a time the later one wins, as
    // at 2.4 s.
    control.amount = point.amount;
    control.character = point.character;
  }
  return control;
}

const StereoSignal& TwinInput(double sampleRate, double seconds, Take take) {
  // Made once for each rate, length and take: synthesising the take costs more than a block renders it.
  static std::map<std::tuple<double, double, Take>, StereoSignal> takes;
  const auto key = std::tuple{sampleRate, seconds, take};
  auto found = takes.find(key);
  if (found == takes.end()) {
    tarnwell::signals::StereoBuffer made = tarnwell::signals::MakeVocalSignal(sampleRate, seconds);
    StereoSignal signal{std::move(made.left), std::move(made.right)};
    const auto frames = static_cast<std::int32_t>(signal.left.size());
    if (take == Take::Muddy) {
      const std::vector<double> hum = Sine(250.0, 0.15, sampleRate, frames);
      signal = {Sum(signal.left, hum), Sum(signal.right, hum)};
    } else if (take == Take::Hot) {
      for (std::vector<double>* channel : {&signal.left, &signal.right}) {
        for (double& sample : *channel) {
          sample *= 4.0;
        }
      }
    }
    // A std::map keeps its elements in place on insertion, so references returned earlier stay
    // valid.
    found = takes.emplace(key, std::move(signal)).first;
  }
  return found->second;
}

TwinComparison CompareOutputs(const StereoSignal& input, const StereoSignal& product, const StereoSignal& twin) {
  TwinComparison comparison;
  const auto compare = [&](const std::vector<double>& in, const std::vector<double>& out,
                           const std::vector<double>& reference) {
    for (std::size_t i = 0; i < out.size(); ++i) {
      const double difference = std::fabs(out[i] - reference[i]);
      comparison.finite = comparison.finite && std::isfinite(out[i]) && std::isfinite(difference);
      if (difference > comparison.largestDifference) {
        comparison.largestDifference = difference;
        // This is the frame within its channel. The right channel takes over only with a strictly
        // larger difference.
        comparison.atFrame = static_cast<std::int64_t>(i);
      }
      comparison.largestChange = std::max(comparison.largestChange, std::fabs(out[i] - in[i]));
    }
  };
  compare(input.left, product.left, twin.left);
  compare(input.right, product.right, twin.right);
  return comparison;
}
