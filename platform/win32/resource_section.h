// Where the loaded program's resources lie, by its own PE headers: the range that every resource's
// bytes must lie in before the program or the system reads them.
#pragma once

#include <cstdint>
#include <span>

#include "platform/resource_bounds.h"
#include "platform/win32/windows_api.h"

// The module's resource section as its loaded headers give it: empty when the directory's range
// does not lie within the image itself.
inline std::span<const unsigned char> ResourceSection(HMODULE module) {
  const auto* image = reinterpret_cast<const unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
  const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory =
      headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE];
  if (!LiesWithin(0, headers->OptionalHeader.SizeOfImage, directory.VirtualAddress,
                  directory.Size)) {
    return {};
  }
  return {image + directory.VirtualAddress, directory.Size};
}

// Whether the loaded resource's bytes, as its data entry gives them, lie in the resource section.
// The loader takes the entry's address and size as the file gives them, so a damaged entry could
// point anywhere.
inline bool LiesInResourceSection(HMODULE module, HRSRC found, HGLOBAL loaded) {
  const std::span<const unsigned char> section = ResourceSection(module);
  return LiesWithin(reinterpret_cast<std::uintptr_t>(section.data()), section.size(),
                    reinterpret_cast<std::uintptr_t>(LockResource(loaded)),
                    SizeofResource(module, found));
}
