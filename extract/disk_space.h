// The check that the destination folders have room for what the run will write, made before any
// write.
#pragma once

#include <string>
#include <vector>

#include "extract/payload.h"
#include "platform/system.h"

// Fails with "Not enough free disk space in "<folder>": <n> KB more are needed" when a folder's
// file system lacks room for the run at its fullest: the files written so far, less the files
// they replaced, and the whole next file beside the one it replaces, each in whole blocks. Two
// folders on one file system are counted together, under the skins folder's name. A folder whose
// space the system cannot tell is passed over: the run fails there as before.
void CheckFreeSpace(SystemServices& system, const std::vector<ResolvedEntry>& entries,
                    const std::string& SkinsDir, const std::string& SoundsDir);
