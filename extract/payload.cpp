// Opening a payload resource of the program's own file by string name and string type.
#include "extract/payload.h"

#include "extract/integrity.h"
#include "platform/failure.h"

namespace {

// The name is in the manifest's code page; the message, like every message, in the system's
// encoding of texts.
[[noreturn]] void FailNotFound(SystemServices& system, const std::string& ResourceName) {
  throw Failure("Resource " + system.FromAnsiCodePage(ResourceName) + " not found");
}

}  // namespace

// Turns MisplacedResource into the damage failure, so callers meet only a resource, a null or a
// Failure from here. Any other exception passes through unchanged. FailDamaged does not return, so
// the catch needs no return value.
std::unique_ptr<PayloadResource> FindPayloadResourceInPlace(SystemServices& system,
                                                            const std::string& ResourceName,
                                                            const std::string& ResourceType) {
  try {
    return system.FindPayloadResource(ResourceName, ResourceType);
  } catch (const MisplacedResource&) {
    FailDamaged(ResourceName);
  }
}

std::unique_ptr<PayloadResource> OpenPayloadResource(SystemServices& system,
                                                     const std::string& ResourceName,
                                                     const std::string& ResourceType) {
  std::unique_ptr<PayloadResource> resource =
      FindPayloadResourceInPlace(system, ResourceName, ResourceType);
  if (!resource) {
    FailNotFound(system, ResourceName);
  }
  return resource;
}

// Gives one result for each entry, in manifest order, ekOther lines included. ExtractManifest
// takes the bar's maximum from this count and advances once per entry: three lines, one of them
// ekOther, give a maximum of 3.
std::vector<ResolvedEntry> ResolveEntries(SystemServices& system,
                                          std::vector<ManifestEntry> entries) {
  std::vector<ResolvedEntry> resolved;
  resolved.reserve(entries.size());
  for (ManifestEntry& entry : entries) {
    // The lookup reads the entry's name and type, so it has to come before the entry is moved from
    // below.
    std::unique_ptr<PayloadResource> resource =
        entry.Kind == ekOther
            ? nullptr
            : FindPayloadResourceInPlace(system, entry.ResourceName, entry.ResourceType);
    resolved.push_back({std::move(entry), std::move(resource)});
  }
  return resolved;
}

// A resource that ResolveEntries did not find fails only here, when its turn to be written comes.
// The span refers to the resource's own bytes, so the entry must outlive its use.
std::span<const unsigned char> ResolvedBytes(SystemServices& system,
                                             const ResolvedEntry& resolved) {
  if (!resolved.resource) {
    FailNotFound(system, resolved.entry.ResourceName);
  }
  return resolved.resource->Bytes();
}
