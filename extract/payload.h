// Opening a payload resource of the program's own file.
#pragma once

#include <memory>
#include <string>

#include "platform/system.h"

// The resource's bytes, held until released; fails with "Resource <name> not found".
std::unique_ptr<PayloadResource> OpenPayloadResource(SystemServices& system,
                                                     const std::string& ResourceName,
                                                     const std::string& ResourceType);
