// Pins the fingerprints of golden cases with the code as it is now:
//   rack_golden_writer tests/rack/dsp/golden/rack_renders.bin            adds the cases the file lacks
//   rack_golden_writer --replace tests/rack/dsp/golden/rack_renders.bin  renders every case anew
//   rack_golden_writer --resets tests/rack/dsp/golden/reset_renders.bin  the renders across resets instead
// Cases already in the file keep the fingerprint of the code they were pinned with, so a new block's
// goldens can be added without moving the others' reference. Replace only for deliberate changes of
// sound, never to make a test pass.
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "golden_renders.h"
#include "render_fingerprint.h"
#include "reset_renders.h"

namespace {

struct NamedRender {
  std::string name;
  std::function<StereoSignal()> render;
};

std::vector<NamedRender> Renders(bool resets) {
  std::vector<NamedRender> renders;
  if (resets) {
    for (const ResetCase& reset : ResetCases()) {
      renders.push_back({reset.name, [reset] { return RenderResetCase(reset); }});
    }
  } else {
    for (const GoldenCase& golden : GoldenCases()) {
      renders.push_back({golden.Name(), [golden] { return RenderGoldenCase(golden); }});
    }
  }
  return renders;
}

}  // namespace

int main(int argc, char** argv) {
  bool replace = false;
  bool resets = false;
  int arg = 1;
  for (; arg < argc - 1; ++arg) {
    const std::string option = argv[arg];
    if (option == "--replace") {
      replace = true;
    } else if (option == "--resets") {
      resets = true;
    } else {
      break;
    }
  }
  if (arg != argc - 1) {
    std::fprintf(stderr, "usage: %s [--replace] [--resets] <fingerprint file>\n", argv[0]);
    return 2;
  }
  const std::string path = argv[arg];
  std::vector<NamedFingerprint> kept;
  if (!replace) {
    ReadFingerprints(path, kept);
  }
  std::set<std::string> pinned;
  for (const NamedFingerprint& entry : kept) {
    pinned.insert(entry.name);
  }
  std::vector<NamedFingerprint> entries = kept;
  for (const NamedRender& render : Renders(resets)) {
    if (pinned.count(render.name) == 0) {
      entries.push_back({render.name, TakeFingerprint(render.render())});
    }
  }
  if (!WriteFingerprints(path, entries)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  std::printf("%zu fingerprints in %s, %zu of them new\n", entries.size(), path.c_str(), entries.size() - kept.size());
  return 0;
}
