// The Linux installer: the stub's file with the pack added at its end, in the layout that
// pack/format.h describes.
#pragma once

#include <span>
#include <string>
#include <vector>

// One resource to add to a stub: its string type and name (upper case) and its bytes.
struct StampResource {
  std::string type, name;
  std::vector<unsigned char> bytes;
};

// Whether the file ends in a pack's trailer: a stub that carries a pack already.
bool CarriesAppendedPack(std::span<const unsigned char> file);

std::vector<unsigned char> AppendPack(std::span<const unsigned char> stub,
                                      std::span<const StampResource> resources);
