// The PE writer: adds resources to the resource section of a prebuilt Windows program (the stub).
#pragma once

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

// Refusal of a stub, its message saying why in plain words.
class StampRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The stub's bytes with the resources added to its resource section; throws StampRefused.
std::vector<unsigned char> StampResources(std::span<const unsigned char> stub,
                                          std::span<const StampResource> resources);
