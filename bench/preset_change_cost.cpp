// The worst block when the rack's settings change while it plays, and the memory an instance keeps
// resident; timed without Google Benchmark so that the Windows build runs it too (under Wine).
//   preset_change_cost [--rates 44100,48000,96000,192000] [--blocks 32,64,128,512] [--runs N]
//                      [--filter TEXT] [--detail] [--only timing|memory]
// Drives Tarnwell made in this process as a DAW drives it (see playing_instance.h), each change on
// fresh instances (see change_timing.h). Prints, for every rate and block size, the worst change of
// each group as a share of the block's deadline and as a multiple of a steady block of the new
// settings, with how many changes miss the target: at most twice a steady block or 5 % of the
// deadline, whichever is larger, and below 25 % of the deadline at 192 kHz in blocks of 32. Then the
// resident memory per instance of four racks at each rate. --detail adds one line per change.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "build_text.h"
#include "change_timing.h"
#include "instance_memory.h"
#include "platform/module_path.h"
#include "rack/dsp/effect_type.h"

namespace {

constexpr double kMaxMultiple = 2.0;
constexpr double kFloorShare = 0.05;
constexpr double kTightRate = 192000.0;
constexpr int kTightBlock = 32;
constexpr double kTightShare = 0.25;
constexpr const char* kGroups[] = {"presets", "one bay", "ten bays", "processing"};

struct Options {
  std::vector<double> rates = {44100.0, 48000.0, 96000.0, 192000.0};
  std::vector<int> blocks = {32, 64, 128, 512};
  int runs = 5;
  std::string filter;
  bool detail = false;
  bool timing = true;
  bool memory = true;
  // Set in the process the memory table starts for one rack at one rate.
  std::string memoryOf;
};

bool ReadList(const char* text, double low, double high, std::vector<double>* values) {
  values->clear();
  const char* at = text;
  while (*at != '\0') {
    char* end = nullptr;
    const double value = std::strtod(at, &end);
    if (end == at || !(value >= low && value <= high) || (*end != ',' && *end != '\0')) {
      return false;
    }
    values->push_back(value);
    at = *end == ',' ? end + 1 : end;
  }
  return !values->empty();
}

bool ReadOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--detail") {
      options->detail = true;
      continue;
    }
    if (i + 1 >= argc) {
      return false;
    }
    const char* value = argv[++i];
    std::vector<double> numbers;
    if (option == "--rates" && ReadList(value, 8000.0, 768000.0, &numbers)) {
      options->rates = numbers;
    } else if (option == "--blocks" && ReadList(value, 1.0, 8192.0, &numbers)) {
      options->blocks.assign(numbers.begin(), numbers.end());
    } else if (option == "--runs" && ReadList(value, 1.0, 101.0, &numbers) && numbers.size() == 1) {
      options->runs = static_cast<int>(numbers[0]);
    } else if (option == "--memory-of") {
      options->memoryOf = value;
    } else if (option == "--filter") {
      options->filter = value;
    } else if (option == "--only" && (std::string(value) == "timing" || std::string(value) == "memory")) {
      options->timing = std::string(value) == "timing";
      options->memory = !options->timing;
    } else {
      return false;
    }
  }
  return true;
}

struct Measured {
  RackChange change;
  ChangeCost cost;
  double deadlineNs = 0.0;
  double tightShare = 1.0;

  double Share() const { return cost.worstNs / deadlineNs; }
  double Multiple() const { return cost.steadyNs > 0.0 ? cost.worstNs / cost.steadyNs : 0.0; }
  // The worst block over the most it may take; above 1 misses the target.
  double OverTarget() const {
    const double allowed = std::max(kMaxMultiple * cost.steadyNs, kFloorShare * deadlineNs);
    return std::max(cost.worstNs / allowed, cost.worstNs / (tightShare * deadlineNs));
  }
};

std::string Percent(double share) {
  char text[32];
  std::snprintf(text, sizeof text, share < 0.1 ? "%.2f %%" : "%.1f %%", 100.0 * share);
  return text;
}

// "12.3 % (10.1-15.0), 1.4x: Live over Empty"
std::string Cell(const Measured& m) {
  char text[200];
  std::snprintf(text, sizeof text, "%s (%s-%s), %.1fx: %s", Percent(m.Share()).c_str(),
                Percent(m.cost.worstLowNs / m.deadlineNs).c_str(), Percent(m.cost.worstHighNs / m.deadlineNs).c_str(),
                m.Multiple(), m.change.name.c_str());
  return text;
}

int RunTiming(const Options& options) {
  std::vector<RackChange> changes;
  for (RackChange& change : RackChanges()) {
    if (options.filter.empty() || change.name.find(options.filter) != std::string::npos ||
        change.group.find(options.filter) != std::string::npos) {
      changes.push_back(std::move(change));
    }
  }
  std::printf(
      "Worst block on a change, as a share of the block's deadline (median over %d runs; fastest and slowest "
      "run in brackets), and as a multiple of a steady block of the new settings.\n\n",
      options.runs);
  std::printf(
      "| rate / block | presets | one bay | ten bays | processing off and on | changes over target "
      "(worst: its block over the most allowed) |\n|---|---|---|---|---|---|\n");
  std::fflush(stdout);
  int failures = 0;
  AudioThread audio;
  for (double rate : options.rates) {
    const LoopedTake take = MakeLoopedTake(rate, 2.0);
    for (int block : options.blocks) {
      ChangeRun run;
      run.sampleRate = rate;
      run.blockSize = block;
      run.runs = options.runs;
      std::map<std::string, Measured> worst;
      int over = 0;
      Measured farthest;
      for (const RackChange& change : changes) {
        Measured m{change, {}, 1e9 * block / rate, rate == kTightRate && block == kTightBlock ? kTightShare : 1.0};
        std::string error;
        if (!TimeChange(change, run, take, audio, &m.cost, &error)) {
          std::fprintf(stderr, "%s: %s\n", change.name.c_str(), error.c_str());
          ++failures;
          continue;
        }
        if (options.detail) {
          std::printf("detail\t%.0f\t%d\t%s\t%s\t%.2f\t%.2f\t%d\t%.2f\n", rate, block, change.group.c_str(),
                      change.name.c_str(), 100.0 * m.Share(), m.Multiple(), m.cost.worstBlock, m.OverTarget());
          std::fflush(stdout);
        }
        auto found = worst.find(change.group);
        if (found == worst.end() || m.Share() > found->second.Share()) {
          worst[change.group] = m;
        }
        over += m.OverTarget() > 1.0 ? 1 : 0;
        if (farthest.deadlineNs == 0.0 || m.OverTarget() > farthest.OverTarget()) {
          farthest = m;
        }
      }
      std::printf("| %g kHz / %d |", rate / 1000.0, block);
      for (const char* group : kGroups) {
        const auto found = worst.find(group);
        std::printf(" %s |", found == worst.end() ? "-" : Cell(found->second).c_str());
      }
      std::printf(" %d of %zu (%.2f: %s) |\n", over, changes.size(), farthest.OverTarget(),
                  farthest.change.name.c_str());
      std::fflush(stdout);
    }
  }
  return failures;
}

struct MemoryRack {
  const char* id;
  const char* name;
  tarnwell::PresetSlots slots;
};

std::vector<MemoryRack> MemoryRacks() {
  std::vector<MemoryRack> racks;
  for (const char* id : {"empty", "present", "live"}) {
    for (const tarnwell::FactoryPreset& preset : tarnwell::FactoryPresets()) {
      if (std::string(preset.id) == id) {
        racks.push_back({preset.id, preset.name, tarnwell::SlotsOf(preset)});
      }
    }
  }
  MemoryRack delays{"delays", "ten Delays", tarnwell::SlotsOf(tarnwell::FactoryPresets()[0])};
  for (tarnwell::PresetBay& bay : delays.slots.bays) {
    bay = {static_cast<std::int32_t>(tarnwell::dsp::EffectType::Delay), 0.5f, 0};
  }
  racks.push_back(delays);
  return racks;
}

constexpr int kMemoryInstances = 3;
constexpr double kMemorySeconds = 3.0;

// In a process of its own (see RunMemory): prints the bytes per instance.
int MeasureMemoryOf(const Options& options) {
  for (const MemoryRack& rack : MemoryRacks()) {
    if (options.memoryOf == rack.id && options.rates.size() == 1) {
      const LoopedTake take = MakeLoopedTake(options.rates[0], 2.0);
      std::string error;
      const double bytes =
          ResidentBytesPerInstance(rack.slots, options.rates[0], kMemoryInstances, kMemorySeconds, take, &error);
      if (!error.empty()) {
        std::fprintf(stderr, "%s: %s\n", rack.name, error.c_str());
        return 1;
      }
      std::printf("%.0f\n", bytes);
      return 0;
    }
  }
  return 2;
}

// Each figure in a fresh process: in one that had made and freed instances before, the heap would
// hand the next ones memory that is resident already.
int RunMemory(const Options& options) {
  const std::string self = plugkit::platform::ModuleFilePath(nullptr);
  std::printf("Resident memory per instance (MB), %d instances played for %.0f s:\n\n| rack |", kMemoryInstances,
              kMemorySeconds);
  for (double rate : options.rates) {
    std::printf(" %g kHz |", rate / 1000.0);
  }
  std::printf("\n|---|");
  for (std::size_t i = 0; i < options.rates.size(); ++i) {
    std::printf("---|");
  }
  std::printf("\n");
  int failures = 0;
  for (const MemoryRack& rack : MemoryRacks()) {
    std::printf("| %s |", rack.name);
    for (double rate : options.rates) {
      // The program's path has no spaces where the benchmark is built, so it goes unquoted: the two
      // platforms' shells quote differently.
      const std::string command = self + " --memory-of " + rack.id + " --rates " + std::to_string(rate);
      double bytes = -1.0;
      if (std::FILE* child = popen(command.c_str(), "r")) {
        if (std::fscanf(child, "%lf", &bytes) != 1) {
          bytes = -1.0;
        }
        pclose(child);
      }
      failures += bytes < 0.0 ? 1 : 0;
      std::printf(bytes < 0.0 ? " ? |" : " %.1f |", bytes / (1024.0 * 1024.0));
      std::fflush(stdout);
    }
    std::printf("\n");
  }
  std::printf("\n");
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ReadOptions(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: preset_change_cost [--rates HZ,...] [--blocks FRAMES,...] [--runs N] [--filter TEXT] "
                 "[--detail] [--only timing|memory]\n");
    return 2;
  }
  if (!options.memoryOf.empty()) {
    return MeasureMemoryOf(options);
  }
  std::printf("Tarnwell, %s\n\n", BuildText(PRESET_CHANGE_BUILD_TYPE, PRESET_CHANGE_COMMIT).c_str());
  int failures = 0;
  if (options.memory) {
    failures += RunMemory(options);
  }
  if (options.timing) {
    failures += RunTiming(options);
  }
  return failures == 0 ? 0 : 1;
}
