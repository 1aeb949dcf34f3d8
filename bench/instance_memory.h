#pragma once

#include <string>

#include "playing_instance.h"

// Resident memory per instance with these settings at this rate: `instances` instances loaded,
// started and played for `seconds` (long enough for every line in use to be written round), against
// the resident memory of the process before they were made. One instance played and gone first
// brings the code in, so that it does not count. 0 with *error where the platform cannot tell.
double ResidentBytesPerInstance(const tarnwell::PresetSlots& slots, double sampleRate, int instances, double seconds,
                                const LoopedTake& take, std::string* error);
