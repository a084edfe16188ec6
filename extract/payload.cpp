// Opening a payload resource of the program's own file by string name and string type.
#include "extract/payload.h"

#include <stdexcept>

// The name is in the manifest's code page; the message, like every message, in the system's
// encoding of texts.
std::unique_ptr<PayloadResource> OpenPayloadResource(SystemServices& system,
                                                     const std::string& ResourceName,
                                                     const std::string& ResourceType) {
  std::unique_ptr<PayloadResource> resource =
      system.FindPayloadResource(ResourceName, ResourceType);
  if (!resource) {
    throw std::runtime_error("Resource " + system.FromAnsiCodePage(ResourceName) + " not found");
  }
  return resource;
}
