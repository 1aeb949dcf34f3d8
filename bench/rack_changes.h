#pragma once

#include <string>
#include <vector>

#include "rack/factory_presets.h"

// One change of what the rack holds while it plays, as the preset-change benchmark makes it.
struct RackChange {
  // The table the change is counted in: "presets", "one bay", "ten bays" or "processing".
  std::string group;
  std::string name;
  tarnwell::PresetSlots from;
  tarnwell::PresetSlots to;
  // The host switches processing off and on again at the same rate instead (from and to are equal).
  bool restartsProcessing = false;
};

// Each factory preset over each other, one bay switching between every pair of types (Empty among
// them), ten bays of each of the types with the longest lines over an empty rack, and a host
// switching processing off and on under each factory preset.
std::vector<RackChange> RackChanges();
