// Opening a payload resource of the program's own file by string name and string type.
#include "extract/payload.h"

#include <stdexcept>

std::unique_ptr<PayloadResource> OpenPayloadResource(SystemServices& system,
                                                     const std::string& ResourceName,
                                                     const std::string& ResourceType) {
  std::unique_ptr<PayloadResource> resource =
      system.FindPayloadResource(ResourceName, ResourceType);
  if (!resource) {
    throw std::runtime_error("Resource " + ResourceName + " not found");
  }
  return resource;
}
