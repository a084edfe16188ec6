// Fuzz target: the pack tool's PE writer with any file as the stub. It must stamp it or refuse it
// with a reason, never crash nor read or write outside the bytes it was given; and what it stamps
// is a stub that it takes as it is: stamping nothing more into it gives its bytes back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/require.h"
#include "tools/packtool/pe_stamp.h"

namespace {

const std::vector<StampResource> kResources = {
    {"TXT", "CONTENTS", {'A', '.', 'm', 'p', '3', '\r', '\n'}},
    {"MP3", "A", std::vector<unsigned char>(300, 0x55)},
    {"MP3", "B", {}}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<unsigned char> stamped;
  try {
    stamped = StampResources({data, size}, kResources);
  } catch (const StampRefused&) {
    return 0;
  }
  try {
    Require(StampResources(stamped, {}) == stamped, "stamping nothing gives a stamped stub back");
  } catch (const StampRefused&) {
    Require(false, "a stamped stub is taken as a stub");
  }
  return 0;
}
