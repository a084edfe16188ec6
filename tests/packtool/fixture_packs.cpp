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

void PutInPack(const std::filesystem::path& path, Make make) {
  std::filesystem::create_directories(path.parent_path());
  switch (make) {
    case Make::file:
      std::ofstream(path) << "bytes";
      break;
    case Make::folder:
      std::filesystem::create_directory(path);
      break;
    case Make::danglingLink:
      std::filesystem::create_symlink(path.parent_path() / "nowhere", path);
      break;
  }
}

namespace {

const BadFile kBadFileTable[] = {
    {"sounds/a b.mp3", Make::file, "gives no valid resource name"},
    {"sounds/quote\".mp3", Make::file,
     "holds the character '\"', which Windows does not allow in a file name"},
    {"sounds/back\\slash.mp3", Make::file,
     "holds the character '\\', which Windows does not allow in a file name"},
    {"sounds/caf\xc3\xa9.mp3", Make::file, "gives no valid resource name"},
    {"sounds/upper.MP3", Make::file, "gives no valid resource name"},
    {"sounds/.mp3", Make::file, "gives no valid resource name"},
    {"sounds/#12.mp3", Make::file, "gives no valid resource name"},
    {"sounds/notes.txt", Make::file, "gives no valid resource name"},
    {"skins/{0a1b2c3d-0000-4e5f-8a9b-00112233aabb}.mp3", Make::file,
     "gives no valid resource name"},
    {"sounds/gone.mp3", Make::danglingLink, "cannot be read"},
    {"sounds/folder.mp3", Make::folder, "cannot be read"},
    {"skins/gone.zip", Make::danglingLink, "cannot be read"},
    {"contents", Make::danglingLink, "cannot be read"},
};

const BadFile kWindowsNameTable[] = {
    {"sounds/CON.mp3", Make::file, "\"CON\" is a device name on Windows"},
    {"skins/nul.zip", Make::file, "\"nul\" is a device name on Windows"},
    {"sounds/aux.mp3", Make::file, "\"aux\" is a device name on Windows"},
    {"sounds/PrN.mp3", Make::file, "\"PrN\" is a device name on Windows"},
    {"sounds/COM1.mp3", Make::file, "\"COM1\" is a device name on Windows"},
    {"sounds/com0.mp3", Make::file, "\"com0\" is a device name on Windows"},
    {"sounds/LPT9.mp3", Make::file, "\"LPT9\" is a device name on Windows"},
    {"sounds/nul.tar.mp3", Make::file, "\"nul\" is a device name on Windows"},
    {"sounds/CON  .mp3", Make::file, "\"CON\" is a device name on Windows"},
    {"sounds/COM\xc2\xb9.mp3", Make::file, "\"COM\xc2\xb9\" is a device name on Windows"},
    {"skins/lpt\xc2\xb3.zip", Make::file, "\"lpt\xc2\xb3\" is a device name on Windows"},
    {"sounds/a|b.mp3", Make::file,
     "holds the character '|', which Windows does not allow in a file name"},
    {"sounds/a<b.mp3", Make::file,
     "holds the character '<', which Windows does not allow in a file name"},
    {"sounds/a>b.mp3", Make::file,
     "holds the character '>', which Windows does not allow in a file name"},
    {"sounds/a:b.mp3", Make::file,
     "holds the character ':', which Windows does not allow in a file name"},
    {"sounds/what?.mp3", Make::file,
     "holds the character '?', which Windows does not allow in a file name"},
    {"skins/star*.zip", Make::file,
     "holds the character '*', which Windows does not allow in a file name"},
    {"sounds/tab\t.mp3", Make::file,
     "holds the control character 0x09, which Windows does not allow in a file name"},
    {"sounds/\x01.mp3", Make::file,
     "holds the control character 0x01, which Windows does not allow in a file name"},
    {"sounds/line\nend.mp3", Make::file,
     "holds the control character 0x0A, which Windows does not allow in a file name"},
    {"sounds/\x1f.mp3", Make::file,
     "holds the control character 0x1F, which Windows does not allow in a file name"},
    {"sounds/dot.mp3.", Make::file, "ends in a dot, which Windows drops from a file name"},
    {"sounds/blank.mp3 ", Make::file, "ends in a blank, which Windows drops from a file name"},
};

}  // namespace

const std::span<const BadFile> kBadFiles = kBadFileTable;
const std::span<const BadFile> kWindowsNames = kWindowsNameTable;
