// The system services of the Linux program, over the pack embedded in its own file.
#include "platform/x11/embedded_pack.h"
#include "platform/x11/system.h"

SystemServices& PlatformSystem() {
  static LinuxSystem system({kEmbeddedPack, kEmbeddedPackCount});
  return system;
}
