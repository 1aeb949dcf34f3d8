/*
 * Builds the list of settings changes the benchmark times: every ordered pair of distinct factory
 * presets, every ordered pair of distinct effect types in bay 1, three ten-bay racks over the
 * empty rack, and one processing restart per preset.
 */
#include "rack_changes.h"

#include "rack/dsp/effect_type.h"

namespace {

using tarnwell::PresetBay;
using tarnwell::PresetSlots;
using tarnwell::dsp::EffectType;

constexpr float kAmount = 0.5f;

// The first factory preset serves as the empty rack that every bay layout starts from.
PresetSlots EmptyRack() { return tarnwell::SlotsOf(tarnwell::FactoryPresets()[0]); }

// Bay 1 holds the type (Empty as an unused slot, as a preset stores it), every other bay is empty.
PresetSlots OneBay(std::int32_t type) {
  PresetSlots slots = EmptyRack();
  const bool empty = type == static_cast<std::int32_t>(EffectType::Empty);
  slots.bays[0] = PresetBay{empty ? -1 : type, kAmount, 0};
  return slots;
}

PresetSlots TenBays(EffectType type) {
  PresetSlots slots = EmptyRack();
  for (PresetBay& bay : slots.bays) {
    bay = PresetBay{static_cast<std::int32_t>(type), kAmount, 0};
  }
  return slots;
}

}  // namespace

std::vector<RackChange> RackChanges() {
  std::vector<RackChange> changes;
  const auto& presets = tarnwell::FactoryPresets();
  for (const tarnwell::FactoryPreset& to : presets) {
    for (const tarnwell::FactoryPreset& from : presets) {
      // Compares addresses, so a preset is skipped only against itself; n presets give n×(n−1)
      // changes, twelve for four.
      if (&from != &to) {
        changes.push_back(
            {"presets", std::string(to.name) + " over " + from.name, tarnwell::SlotsOf(from), tarnwell::SlotsOf(to)});
      }
    }
  }
  // Types are counted as Empty's value plus one, so they run from 0 up to Empty, which comes last,
  // and each ordered pair of distinct types gives one change.
  const auto typeCount = static_cast<std::int32_t>(EffectType::Empty) + 1;
  for (std::int32_t to = 0; to < typeCount; ++to) {
    for (std::int32_t from = 0; from < typeCount; ++from) {
      if (from != to) {
        changes.push_back(
            {"one bay", std::string(tarnwell::dsp::EffectTypeName(to)) + " over " + tarnwell::dsp::EffectTypeName(from),
             OneBay(from), OneBay(to)});
      }
    }
  }
  for (EffectType type : {EffectType::Delay, EffectType::Plate, EffectType::Shimmer}) {
    changes.push_back(
        {"ten bays",
         std::string("ten ") + tarnwell::dsp::EffectTypeName(static_cast<std::int32_t>(type)) + "s over Empty",
         EmptyRack(), TenBays(type)});
  }
  for (const tarnwell::FactoryPreset& preset : presets) {
    changes.push_back({"processing", std::string("processing off and on under ") + preset.name,
                       tarnwell::SlotsOf(preset), tarnwell::SlotsOf(preset), true});
  }
  return changes;
}
