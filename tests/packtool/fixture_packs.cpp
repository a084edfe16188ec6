// The fixture packs' resources, named as the program looks them up.
#include "tests/packtool/fixture_packs.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

void PrintTo(const ExpectedResource& resource, std::ostream* out) {
  *out << resource.type << " " << resource.name << " (" << resource.bytes.size() << " bytes)";
}

std::string FileBytes(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream) {
    throw std::runtime_error("cannot read " + path);
  }
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

std::string FixturePackFolder(const std::string& pack) {
  return FIXTURE_PACKS "/" + pack;
}

// Skins first, then sounds, each by upper-cased text: "{A" before "{B", "AB" before "A_X"
// before "B" before "C".
const std::string kSortingManifest =
    "{a0000000-0000-0000-0000-000000000001}.zip\r\n"
    "{B0000000-0000-0000-0000-000000000002}.zip\r\n"
    "ab.mp3\r\n"
    "a_x.mp3\r\n"
    "b.mp3\r\n"
    "C.mp3\r\n";

namespace {

ExpectedResource FileResource(const std::string& pack, const std::string& type,
                              const std::string& name, const std::string& file) {
  return {type, name, FileBytes(FixturePackFolder(pack) + "/" + file)};
}

std::vector<ExpectedResource> SortingPack() {
  const std::string pack = "sorting";
  return {
      {"TXT", "CONTENTS", kSortingManifest},
      FileResource(pack, "ZIP", "XA0000000000000000000000000000001",
                   "skins/{a0000000-0000-0000-0000-000000000001}.zip"),
      FileResource(pack, "ZIP", "XB0000000000000000000000000000002",
                   "skins/{B0000000-0000-0000-0000-000000000002}.zip"),
      FileResource(pack, "MP3", "AB", "sounds/ab.mp3"),
      FileResource(pack, "MP3", "A_X", "sounds/a_x.mp3"),
      FileResource(pack, "MP3", "B", "sounds/b.mp3"),
      FileResource(pack, "MP3", "C", "sounds/C.mp3"),
  };
}

// Its manifest holds a lone CR, an empty line, a line without a resource and a NUL byte.
std::vector<ExpectedResource> OwnManifestPack() {
  const std::string pack = "own_manifest";
  return {
      FileResource(pack, "TXT", "CONTENTS", "contents"),
      FileResource(pack, "ZIP", "X0A1B2C3D00004E5F8A9B00112233AABB",
                   "skins/{0a1b2c3d-0000-4e5f-8a9b-00112233aabb}.zip"),
      FileResource(pack, "MP3", "BELL_RING", "sounds/Bell_Ring.mp3"),
  };
}

}  // namespace

std::vector<ExpectedResource> ExpectedPackResources(const std::string& pack) {
  if (pack != "sorting" && pack != "own_manifest") {
    throw std::invalid_argument("no fixture pack " + pack);
  }
  std::vector<ExpectedResource> resources = pack == "sorting" ? SortingPack() : OwnManifestPack();
  std::sort(resources.begin(), resources.end());
  return resources;
}
