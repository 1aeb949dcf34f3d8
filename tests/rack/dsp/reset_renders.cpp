/*
 * Lists the reset cases and renders any one of them. Each case holds a timeline of rack settings
 * switched at frame offsets, optional frames where the engine is prepared again, a length and a
 * block size. RenderResetCase fits the golden signal to that length and feeds it through an engine
 * tuned by the case. It applies switches and prepares only at block starts. The cases switch a bay
 * to another effect and back while tails still sound, or prepare the engine again mid-render.
 */
#include "reset_renders.h"

#include <string>

#include "rack/dsp/engine.h"

using namespace tarnwell::dsp;

namespace {

// With 97-frame blocks, a switch at frame 1500 takes effect at 1552 (16 × 97), the first block
// start at or after it.
constexpr std::int32_t kOddBlock = 97;
// Each block size from 1 up to this gets its own presets case.
constexpr std::int32_t kLargestSweptBlock = 512;

// One bay's effect, amount and character, in the order Rack places them.
struct Bay {
  EffectType type;
  double amount;
  std::int32_t character;
};

// Fills bays from index 0 in list order, and bays past the list keep EngineSettings' defaults.
EngineSettings Rack(std::initializer_list<Bay> bays, bool safety = false) {
  EngineSettings settings;
  settings.safety = safety;
  std::size_t b = 0;
  for (const Bay& bay : bays) {
    settings.bays[b++] = BayControl{true, false, static_cast<std::int32_t>(bay.type), bay.character, bay.amount};
  }
  return settings;
}

// One bay in slot 0, with safety off.
EngineSettings One(EffectType type, double amount, std::int32_t character = 0) {
  return Rack({{type, amount, character}});
}

using enum EffectType;

// The factory preset "Live", and a rack that puts another block with lines in each of its bays.
EngineSettings LivePreset() {
  return Rack({{Gate, 0.075703, 1},
               {DeMud, 0.181211, 1},
               {Compressor, 0.254512, 1},
               {Compressor, 0.212695, 0},
               {DeEsser, 0.402676, 1},
               {Presence, 0.365898, 0},
               {Shimmer, 0.272832, 1},
               {Delay, 0.030898, 5},
               {Plate, 0.233594, 1},
               {Clip, 0.231758, 1}},
              true);
}

// Its effect differs from LivePreset's in every bay, so each switch between the two replaces all
// ten blocks.
EngineSettings LinesPreset() {
  return Rack({{Delay, 1.0, 18},
               {Plate, 1.0, 0},
               {Shimmer, 1.0, 0},
               {DeHarsh, 0.8, 0},
               {Clip, 0.7, 0},
               {Gate, 0.3, 0},
               {Plate, 0.5, 0},
               {Shimmer, 0.6, 0},
               {Delay, 0.7, 12},
               {DeHarsh, 0.4, 0}},
              true);
}

// Truncates to whole hertz for the case name, so 44100.0 gives "44100".
std::string RateText(double rate) { return std::to_string(static_cast<int>(rate)); }

}  // namespace

std::vector<ResetCase> ResetCases() {
  // Static, so the pointer stored in the case stays valid after this function returns.
  static constexpr GoldenTuning kFigureEightTank = {"figure-eight", "TARNWELL_PLATE_TANK", "2"};
  std::vector<ResetCase> cases;
  // Three cases per rate, six in all, and each switches its bay away and back while the tail still
  // sounds.
  for (double rate : {48000.0, 192000.0}) {
    // Echoes of a sixty-fourth triplet (1000 frames at 48 kHz) run on in the lines while the bay is away.
    cases.push_back({"delay/short echo/" + RateText(rate),
                     rate,
                     {{0, One(Delay, 1.0, 18)},
                      {1500, One(Gate, 0.5)},
                      {2200, One(Delay, 1.0, 18)},
                      {3500, One(Empty, 0.0)},
                      {3900, One(Delay, 0.6, 18)}},
                     {},
                     8192,
                     kOddBlock});
    cases.push_back({"plate/tail/" + RateText(rate),
                     rate,
                     {{0, One(Plate, 1.0)},
                      {2500, One(Shimmer, 1.0)},
                      {3000, One(Plate, 1.0)},
                      {6000, One(Delay, 0.5)},
                      {6500, One(Plate, 0.7)}},
                     {},
                     12000,
                     kOddBlock});
    cases.push_back({"shimmer/tail/" + RateText(rate),
                     rate,
                     {{0, One(Shimmer, 1.0)},
                      {2500, One(Plate, 1.0)},
                      {3200, One(Shimmer, 1.0)},
                      {8000, One(Gate, 0.2)},
                      {8300, One(Shimmer, 0.8)}},
                     {},
                     16000,
                     kOddBlock});
  }
  // A beat at 120 BPM is 24000 frames: what went in before the bay left must never come back.
  cases.push_back({"delay/long echo/48000",
                   48000.0,
                   {{0, One(Delay, 0.8, 5)}, {2000, One(Plate, 0.5)}, {3000, One(Delay, 0.8, 5)}},
                   {},
                   30000,
                   kOddBlock});
  // The plate tail timeline with the tank variable set, at one rate only.
  cases.push_back({"plate/tail/48000/figure-eight",
                   48000.0,
                   {{0, One(Plate, 1.0)}, {2500, One(Shimmer, 1.0)}, {3000, One(Plate, 1.0)}},
                   {},
                   12000,
                   kOddBlock,
                   &kFigureEightTank});
  // With 97-frame blocks, the Clip at 2100 runs only for the block starting at 2134, before
  // DeHarsh takes over at 2231.
  cases.push_back({"look-ahead/44100",
                   44100.0,
                   {{0, One(Gate, 0.5)},
                    {1000, One(Clip, 0.3)},
                    {1500, One(DeHarsh, 1.0)},
                    {2000, One(Gate, 0.5)},
                    {2100, One(Clip, 0.3)},
                    {2150, One(DeHarsh, 1.0)}},
                   {},
                   4096,
                   kOddBlock});
  // A host switching processing off and on, which prepares the engine at the rate it has.
  cases.push_back(
      {"prepared again/48000", 48000.0, {{0, LivePreset()}, {1800, LinesPreset()}}, {1200, 3000}, 8192, kOddBlock});
  // Presets alternate every 480 frames, and each block size moves the block start at which those
  // switches land.
  for (std::int32_t block = 1; block <= kLargestSweptBlock; ++block) {
    cases.push_back(
        {"presets/block " + std::to_string(block),
         48000.0,
         {{0, LivePreset()}, {480, LinesPreset()}, {960, LivePreset()}, {1440, LinesPreset()}, {1920, LivePreset()}},
         {},
         2400,
         block});
  }
  // Holds 522 cases: ten fixed ones and 512 block sizes.
  return cases;
}

StereoSignal RenderResetCase(const ResetCase& reset) {
  return RenderWithTunedEngine(reset.tuning, reset.sampleRate, [&](RackEngine& engine) {
    // Cut, or padded with zeros, to the case's length.
    StereoSignal signal = GoldenSignal();
    signal.left.resize(static_cast<std::size_t>(reset.frames), 0.0);
    signal.right.resize(static_cast<std::size_t>(reset.frames), 0.0);
    std::size_t segment = 0;
    std::size_t prepare = 0;
    std::int32_t start = 0;
    ProcessInBlocks(signal.left, signal.right, reset.blockSize, [&](double* left, double* right, std::int32_t frames) {
      // Skips every segment whose start has been reached, so segments must be ascending; the first
      // one applies from frame 0 whatever its start.
      while (segment + 1 < reset.segments.size() && reset.segments[segment + 1].from <= start) {
        ++segment;
      }
      // At most one prepare runs per block, before that block is processed. With 97-frame blocks,
      // the prepares at 1200 and 3000 happen at 1261 and 3007.
      if (prepare < reset.preparedAt.size() && reset.preparedAt[prepare] <= start) {
        engine.Prepare(reset.sampleRate);
        ++prepare;
      }
      double* channels[2] = {left, right};
      engine.Process(channels, 2, frames, reset.segments[segment].settings);
      start += frames;
    });
    return signal;
  });
}

// RESET_RENDERS_PATH must be defined as a string when this file is compiled.
std::string ResetFingerprintPath() { return RESET_RENDERS_PATH; }
