// frostlark-pack: makes an installer from a stub, the program without a pack, and a pack folder.
#include <sys/stat.h>

#include <filesystem>
#include <iostream>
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

std::vector<unsigned char> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// The pack's resources with their bytes, the manifest first, and last the table of their
// checksums.
std::vector<StampResource> PackResources(const Pack& pack) {
  std::vector<StampResource> resources;
  std::vector<RecordedChecksum> checksums;
  for (const PackResource& resource : pack.resources) {
    const bool generated = &resource == &pack.resources.front() && pack.generatedManifest;
    resources.push_back({resource.type, resource.name,
                         Bytes(generated ? *pack.generatedManifest : FileBytes(resource.file))});
    checksums.push_back({resource.type, resource.name, Crc32(resources.back().bytes)});
  }
  resources.push_back({kChecksumsType, kChecksumsName, EncodeChecksumTable(checksums)});
  return resources;
}

// The stub with the resources added, by the stub's own kind.
std::vector<unsigned char> Installer(const fs::path& stubFile,
                                     const std::vector<StampResource>& resources) {
  const std::vector<unsigned char> stub = Bytes(FileBytes(stubFile));
  const std::string_view start(reinterpret_cast<const char*>(stub.data()),
                               std::min<std::size_t>(stub.size(), 4));
  if (start ==
      "\x7f"
      "ELF") {
    if (CarriesAppendedPack(stub)) {
      throw PackError(stubFile, "carries a pack already; give the stub, which carries none");
    }
    return AppendPack(stub, resources);
  }
  if (start.starts_with("MZ")) {
    try {
      return StampResources(stub, resources);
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
    WriteOutputFile(output, Installer(stub, PackResources(pack)), StubMode(stub));
    return 0;
  } catch (const std::exception& failure) {
    std::cerr << "frostlark-pack: " << failure.what() << "\n";
    return 1;
  }
}
