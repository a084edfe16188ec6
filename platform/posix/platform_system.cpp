// The system services of the Linux program, over the pack embedded in its own file.
#include "pack/format.h"
#include "platform/posix/system.h"

SystemServices& PlatformSystem() {
  static LinuxSystem system({kEmbeddedPack, kEmbeddedPackCount},
                            {kEmbeddedPackBegin, kEmbeddedPackEnd});
  return system;
}
