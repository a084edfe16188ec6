// Writes a pack's embedding: a resource script for windres, or assembly and a table for Linux,
// and the table of the resources' checksums, a resource of the pack, for both.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "pack.h"

// A bitmap resource of the program itself (the logo at each size), from a BMP file.
struct ProgramBitmap {
  std::string name;
  std::filesystem::path file;
};

// Writes outputFolder/pack.rc.
void WriteWindowsEmbedding(const Pack& pack, const std::vector<ProgramBitmap>& bitmaps,
                           const std::filesystem::path& iconFile,
                           const std::filesystem::path& outputFolder);

// Writes outputFolder/pack.S, which holds the bytes, and outputFolder/pack_table.cpp, which
// defines the table of the resources; the icon file is embedded whole.
void WriteLinuxEmbedding(const Pack& pack, const std::vector<ProgramBitmap>& bitmaps,
                         const std::filesystem::path& iconFile,
                         const std::filesystem::path& outputFolder);

// Writes outputFolder/checksums, the table of the CRC-32 of every resource of the pack, the
// manifest included (pack/checksum_table.h), and gives it as the resource that the embedding
// holds beside them.
PackResource WriteChecksumTable(const Pack& pack, const std::filesystem::path& outputFolder);

// Writes the generated manifest to its file when the pack has no manifest of its own.
void WriteGeneratedManifest(const Pack& pack);
