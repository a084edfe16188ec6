// frostlark-pack: makes an installer from a stub, the program without a pack, and a pack folder.
#include <sys/stat.h>

#include <filesystem>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "linux_stamp.h"
#include "output_file.h"
#include "pack.h"
#include "pack/checksum_table.h"
#include "pack/crc32.h"
#include "pack/format.h"
#include "pe_stamp.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: frostlark-pack STUB PACK_FOLDER OUTPUT\n"
    "Writes OUTPUT, the installer of the pack: the stub (quorvel-frostlark-stub or\n"
    "QuorvelFrostlark-stub.exe) with the pack's manifest, skins, sounds and checksums added.\n";

// The pack's resources by their sizes, the manifest first, and last the table of their checksums.
std::vector<SizedResource> PackResources(const Pack& pack) {
  std::vector<SizedResource> resources;
  std::vector<RecordedChecksum> records;
  for (const PackResource& resource : pack.resources) {
    resources.push_back({resource.type, resource.name, resource.size});
    records.push_back({resource.type, resource.name, 0});
  }
  // The table's size does not depend on the checksums that it records.
  resources.push_back({kChecksumsType, kChecksumsName, EncodeChecksumTable(records).size()});
  return resources;
}

// Writes the bytes of the pack's resources where the installer holds them, each file read once,
// and records their checksums for the table, which comes last.
class PackBytesWriter {
 public:
  explicit PackBytesWriter(const Pack& pack) : pack_(pack) {}

  void operator()(std::size_t index, std::span<unsigned char> place) {
    if (index == pack_.resources.size()) {
      std::ranges::copy(EncodeChecksumTable(checksums_), place.begin());
      return;
    }
    const PackResource& resource = pack_.resources[index];
    if (index == 0 && pack_.generatedManifest) {
      std::ranges::copy(*pack_.generatedManifest, place.begin());
    } else {
      ReadFileInto(resource.file, place);
    }
    checksums_.push_back({resource.type, resource.name, Crc32(place)});
  }

 private:
  const Pack& pack_;
  std::vector<RecordedChecksum> checksums_;
};

// The stub with the pack added, by the stub's own kind.
std::vector<unsigned char> Installer(const fs::path& stubFile, const Pack& pack) {
  const std::vector<unsigned char> stub = FileContents(stubFile);
  const std::vector<SizedResource> resources = PackResources(pack);
  const std::string_view start(reinterpret_cast<const char*>(stub.data()),
                               std::min<std::size_t>(stub.size(), 4));
  if (start ==
      "\x7f"
      "ELF") {
    if (CarriesAppendedPack(stub)) {
      throw PackError(stubFile, "carries a pack already; give the stub, which carries none");
    }
    return AppendPack(stub, resources, PackBytesWriter(pack));
  }
  if (start.starts_with("MZ")) {
    try {
      return StampResources(stub, resources, PackBytesWriter(pack));
    } catch (const StampRefused& refusal) {
      throw PackError(stubFile, refusal.what());
    }
  }
  throw PackError(stubFile, "is no stub: neither a Linux (ELF) nor a Windows (PE) program");
}

// The installer keeps the stub's permissions, as the umask leaves them: executable where the stub
// is.
mode_t StubMode(const fs::path& stubFile) {
  struct stat status;
  return stat(stubFile.c_str(), &status) == 0 ? status.st_mode & 07777 : 0666;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << kUsage;
    return 2;
  }
  const fs::path stub = argv[1], packFolder = argv[2], output = argv[3];
  try {
    const Pack pack = ReadPack(packFolder, packFolder / kManifestName);
    WriteOutputFile(output, Installer(stub, pack), StubMode(stub));
    return 0;
  } catch (const std::exception& failure) {
    std::cerr << "frostlark-pack: " << failure.what() << "\n";
    return 1;
  }
}
