/*
 * Builds a one-line build description from compiler-defined macros, appending each property as a
 * comma-separated phrase and the commit only when it is not empty.
 */
#include "build_text.h"

std::string BuildText(const std::string& buildType, const std::string& commit) {
  std::string text = "build " + buildType;
#if defined(__clang__)
  text += ", clang " __clang_version__;
#elif defined(__GNUC__)
  text += ", GCC " __VERSION__;
#endif
#if defined(NDEBUG)
  text += ", assertions off";
#else
  text += ", assertions on";
#endif
#if defined(__SANITIZE_ADDRESS__)
  text += ", AddressSanitizer";
#endif
#if defined(__AVX__)
  text += ", AVX";
#else
  text += ", SSE2 baseline";
#endif
#if defined(__FAST_MATH__)
  text += ", fast-math";
#endif
  return text + (commit.empty() ? std::string() : ", configured at commit " + commit);
}
