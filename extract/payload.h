// Opening a payload resource of the program's own file, and the resource of each manifest entry.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "extract/manifest.h"
#include "platform/system.h"

// The resource's bytes, held until released; fails with "Resource <name> not found".
std::unique_ptr<PayloadResource> OpenPayloadResource(SystemServices& system,
                                                     const std::string& ResourceName,
                                                     const std::string& ResourceType);

// The resource, or null when the pack lacks it; one whose entry points outside the program's
// image is damage, found before anything reads its bytes.
std::unique_ptr<PayloadResource> FindPayloadResourceInPlace(SystemServices& system,
                                                            const std::string& ResourceName,
                                                            const std::string& ResourceType);

// A manifest entry with the resource that it names, found once for the damage check, the
// free-space check and the write; null for a line of another kind and for a resource that the
// pack lacks.
struct ResolvedEntry {
  ManifestEntry entry;
  std::unique_ptr<PayloadResource> resource;
};

std::vector<ResolvedEntry> ResolveEntries(SystemServices& system,
                                          std::vector<ManifestEntry> entries);
// The bytes of the entry's resource; fails with "Resource <name> not found" when the pack lacks
// it.
std::span<const unsigned char> ResolvedBytes(SystemServices& system, const ResolvedEntry& resolved);
