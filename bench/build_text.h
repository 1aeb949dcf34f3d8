#pragma once

#include <string>

// Which build a benchmark ran: build type, compiler, assertions, sanitizer, instruction set and the
// commit the build was configured at (none when empty).
std::string BuildText(const std::string& buildType, const std::string& commit);
