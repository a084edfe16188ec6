// The PE writer: adds resources to the resource section of a prebuilt Windows program (the stub).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// A resource to add: string type and string name, both upper case; language 1031 (German), as
// the pack's resources are today.
struct StampResource {
  std::string type;
  std::string name;
  std::vector<unsigned char> bytes;
};

// A resource to add by the size of its bytes, which the caller writes once the installer is laid
// out, straight into their place.
struct SizedResource {
  std::string type;
  std::string name;
  std::uint64_t size = 0;
};

// Writes the bytes of the resource of that index into its place, which is as large as its size.
// The writers of both kinds of stub call it for each resource once, in the order given, when
// nothing is left to refuse.
using WriteResourceBytes = std::function<void(std::size_t index, std::span<unsigned char> place)>;

// Refusal of a stub, its message saying why in plain words.
class StampRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The stub's bytes with the resources added to its resource section; throws StampRefused.
std::vector<unsigned char> StampResources(std::span<const unsigned char> stub,
                                          std::span<const SizedResource> resources,
                                          const WriteResourceBytes& writeBytes);
// The same with the resources' bytes at hand.
std::vector<unsigned char> StampResources(std::span<const unsigned char> stub,
                                          std::span<const StampResource> resources);
