// The fixture packs and the resources that every embedding of them must hold.
#pragma once

#include <ostream>
#include <string>
#include <vector>

struct ExpectedResource {
  std::string type;
  std::string name;
  std::string bytes;

  friend auto operator<=>(const ExpectedResource&, const ExpectedResource&) = default;
};

// Names the resource in test failures; the bytes alone would be noise.
void PrintTo(const ExpectedResource& resource, std::ostream* out);

std::string FileBytes(const std::string& path);

// The folder of a fixture pack: "sorting" (no manifest of its own) or "own_manifest".
std::string FixturePackFolder(const std::string& pack);

// The manifest that the tool must generate for the pack "sorting".
extern const std::string kSortingManifest;

// The pack's resources other than the logo, sorted by type and name.
std::vector<ExpectedResource> ExpectedPackResources(const std::string& pack);
