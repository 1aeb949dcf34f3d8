// What TarnwellTempo and TarnwellDuck share as the product's two compact plug-ins: a set-up whose
// editor has the one size of their pages, that size's rule, and the rate their DSP runs at.
#pragma once

#include <cstdint>

#include "framework/plugin_setup.h"
#include "product/product_identity.h"

namespace tarnwell {

inline constexpr int32_t kCompactEditorWidth = 227;
inline constexpr int32_t kCompactEditorHeight = 303;

// name is the plug-in's and the product's; the caller names its parameters and channel layouts.
constexpr plugkit::PluginSetup CompactPluginSetup(const char* name, const char (&uniqueId)[5], int32_t paramCount,
                                                  const char* channelLayouts) {
  plugkit::PluginSetup setup = ProductSetup();
  setup.paramCount = paramCount;
  setup.channelLayouts = channelLayouts;
  setup.pluginName = name;
  setup.productName = name;
  setup.uniqueId = plugkit::FourCharCode(uniqueId);
  setup.hasEditor = 1;
  setup.editorWidth = setup.editorMinWidth = setup.editorMaxWidth = kCompactEditorWidth;
  setup.editorHeight = setup.editorMinHeight = setup.editorMaxHeight = kCompactEditorHeight;
  setup.extraText1 = "";
  setup.extraText2 = "";
  return setup;
}

// The editor keeps its one size: a size that is not positive is left to the caller, any other
// becomes 227 x 303 and is answered false.
constexpr bool ConstrainToCompactEditor(int32_t& width, int32_t& height) {
  if (width <= 0 || height <= 0 || (width == kCompactEditorWidth && height == kCompactEditorHeight)) return true;
  width = kCompactEditorWidth;
  height = kCompactEditorHeight;
  return false;
}

// The rate the DSP is prepared for: the host's above 8 kHz, where their bands and time constants are
// designed to work; a lower rate, or one that is not a number, runs them as at 48 kHz.
constexpr double CompactDspRate(double hostRate) { return hostRate > 8000.0 ? hostRate : 48000.0; }

}  // namespace tarnwell
