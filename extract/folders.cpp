// The destination folders of skins and sounds below the user's application-data folder.
#include "extract/folders.h"

// The host product's folder is requested first, so that the pack also installs for a user who
// has never started the product. Each request creates one folder; what became of it is not
// looked at, since a missing folder shows later, when the run cannot create its files.
DestinationFolders PrepareFolders(SystemServices& system) {
  const std::optional<std::string> base = system.UserDataFolder();
  if (!base) {
    return {};
  }
  DestinationFolders folders{*base + "/Quorvel/skins", *base + "/Quorvel/sounds"};
  system.CreateFolder(*base + "/Quorvel");
  system.CreateFolder(folders.SkinsDir);
  system.CreateFolder(folders.SoundsDir);
  return folders;
}
