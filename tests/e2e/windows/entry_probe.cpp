// wine_entry_probe: a program that enters as the installer does, through its own entry point
// (platform/win32/program_entry.c), for what the installer does not show from outside. Writes
// "constructed" from a static constructor, the text of a throw that main catches and "destroyed"
// from the static object's destructor, and ends with 7 from main; all through standard output,
// which msvcrt buffers for a pipe until the exit. With ENTRY_PROBE_THROW set, main throws out of
// itself instead, which must end in the program's terminate handler and abort.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

struct StaticObject {
  StaticObject() { std::puts("constructed"); }
  ~StaticObject() { std::puts("destroyed"); }
} staticObject;

constexpr int kExitCode = 7;

}  // namespace

int main() {
  try {
    throw std::runtime_error("caught in main");
  } catch (const std::exception& failure) {
    std::puts(failure.what());
  }
  if (std::getenv("ENTRY_PROBE_THROW") != nullptr) {
    // abort's message to standard error, not in a message box that would wait for a click.
    _set_error_mode(_OUT_TO_STDERR);
    throw std::runtime_error("thrown out of main");
  }
  return kExitCode;
}
