#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "host/plugin_instance.h"
#include "rack/factory_presets.h"

class Tarnwell;

// The vocal-like take in 32-bit samples, as a host hands it over; played round and round.
struct LoopedTake {
  std::vector<float> left;
  std::vector<float> right;
};
LoopedTake MakeLoopedTake(double sampleRate, double seconds);

// A Tarnwell instance made in this process and driven as a DAW drives it: 32-bit buffers, a transport
// playing at 120 BPM, the take fed block after block. Presets are loaded as the page loads them, on
// the calling thread between two blocks.
class PlayingInstance {
 public:
  // False (with *error) when the plug-in refuses to be created or started.
  bool Start(const tarnwell::PresetSlots& slots, double sampleRate, int blockSize, std::string* error);

  void Load(const tarnwell::PresetSlots& slots);
  // One block of the take; false when the plug-in fails the call.
  bool ProcessBlock(const LoopedTake& take);
  // The host switches processing off and on again, as hosts do from their audio thread.
  void RestartProcessing();

  int BlockSize() const { return blockSize_; }

 private:
  tarnwell::host::PluginInstance instance_;
  Tarnwell* plugin_ = nullptr;
  double sampleRate_ = 48000.0;
  int blockSize_ = 128;
  std::size_t position_ = 0;
  std::vector<float> outLeft_;
  std::vector<float> outRight_;
  std::vector<float*> in_;
  std::vector<float*> out_;
};
