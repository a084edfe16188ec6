// The Linux installer: the stub's file with the pack added at its end, in the layout that
// pack/format.h describes.
#pragma once

#include <span>
#include <vector>

#include "pe_stamp.h"  // SizedResource and WriteResourceBytes, as either kind of stub is given them

// Whether the file ends in a pack's trailer: a stub that carries a pack already.
bool CarriesAppendedPack(std::span<const unsigned char> file);

// The stub's bytes with the pack after them; the resources' bytes are written in their places.
std::vector<unsigned char> AppendPack(std::span<const unsigned char> stub,
                                      std::span<const SizedResource> resources,
                                      const WriteResourceBytes& writeBytes);
