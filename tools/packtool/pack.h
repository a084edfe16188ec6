// What a pack folder holds: its resources with their names and types, checked and in order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// A fault of one file or folder; the message names it.
class PackError : public std::runtime_error {
 public:
  PackError(const std::filesystem::path& file, const std::string& problem)
      : std::runtime_error(file.string() + ": " + problem) {}
};

struct PackResource {
  std::string type;  // "TXT", "MP3" or "ZIP"
  std::string name;  // upper case
  std::filesystem::path file;
  std::uintmax_t size = 0;
};

struct Pack {
  // The manifest first, then the skins, then the sounds, in the manifest's order; once it is
  // written, the table of their checksums last.
  std::vector<PackResource> resources;
  // Set when the pack has no manifest of its own: the text that the manifest resource's file
  // (the generated manifest file) is to hold.
  std::optional<std::string> generatedManifest;
};

Pack ReadPack(const std::filesystem::path& packFolder,
              const std::filesystem::path& generatedManifestFile);

// The logo is embedded without its BMP file header, as windres stores a BITMAP resource: what
// remains is a device-independent bitmap.
constexpr std::uintmax_t kBmpFileHeaderSize = 14;

std::uintmax_t ReadableFileSize(const std::filesystem::path& file);
// The whole file, read so that a file that cannot be read fails here and not in the assembler;
// fails naming it.
std::vector<unsigned char> FileContents(const std::filesystem::path& file);
// Reads the file, of the size that ReadableFileSize gave, into `place`, which is that large.
void ReadFileInto(const std::filesystem::path& file, std::span<unsigned char> place);
// The CRC-32 of the file's bytes, as the program computes it.
std::uint32_t FileChecksum(const std::filesystem::path& file);
std::uintmax_t LogoDibSize(const std::filesystem::path& logoFile);
