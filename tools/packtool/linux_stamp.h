// The Linux installer: the stub's file with the pack added at its end, in the layout that
// pack/format.h describes.
#pragma once

#include <span>
#include <vector>

#include "pe_stamp.h"  // StampResource, the resources that either kind of stub is given

// Whether the file ends in a pack's trailer: a stub that carries a pack already.
bool CarriesAppendedPack(std::span<const unsigned char> file);

std::vector<unsigned char> AppendPack(std::span<const unsigned char> stub,
                                      std::span<const StampResource> resources);
