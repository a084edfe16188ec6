// The tool's output, written whole or not at all.
#pragma once

#include <sys/types.h>
#include <filesystem>
#include <span>

// Writes the bytes to a new temporary file in the output's folder, with the permissions `mode`
// (less the umask), and renames it over the output; removes it when a step fails. Fails with a
// PackError that names the output.
void WriteOutputFile(const std::filesystem::path& output, std::span<const unsigned char> bytes,
                     mode_t mode);
