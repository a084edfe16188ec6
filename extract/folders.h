// The destination folders below the current user's application-data folder.
#pragma once

#include <string>

#include "platform/system.h"

struct DestinationFolders {
  std::string SkinsDir;
  std::string SoundsDir;
};

// Resolves the two folders and requests their creation; both stay empty when the system names
// no application-data folder.
DestinationFolders PrepareFolders(SystemServices& system);
