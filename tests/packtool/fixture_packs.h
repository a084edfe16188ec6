// The fixture packs and the resources that every embedding of them must hold.
#pragma once

#include <filesystem>
#include <ostream>
#include <span>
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

// How a test puts a file into a pack.
enum class Make { file, folder, danglingLink };

// A file that the pack tools refuse, with the reason that they give after its path.
struct BadFile {
  const char* path;  // in the pack folder
  Make make;
  const char* problem;
};

void PutInPack(const std::filesystem::path& path, Make make);

// Files whose names give no valid resource name or that cannot be read; the problem is the start
// of the reason.
extern const std::span<const BadFile> kBadFiles;
// Names that Windows cannot create: the installer would fail at that file for every user. A pack
// is made for both platforms, so both refuse them. The problem is the whole reason.
extern const std::span<const BadFile> kWindowsNames;
