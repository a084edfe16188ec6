// The system services of the Linux program, over the resources compiled into it and the pack
// appended to its file.
#include "pack/format.h"
#include "platform/posix/system.h"

SystemServices& PlatformSystem() {
  static LinuxSystem system({kEmbeddedPack, kEmbeddedPackCount},
                            {kEmbeddedPackBegin, kEmbeddedPackEnd},
                            AppendedPack::Map("/proc/self/exe"));
  return system;
}
