// The pack's manifest: splitting it into lines and forming each line's entry.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pack/checksum_table.h"
#include "pack/format.h"
#include "platform/system.h"

enum EntryKind { ekSound, ekSkin, ekOther };

// One manifest line and what is derived from it.
struct ManifestEntry {
  std::string Line;
  std::string Extension;
  std::string BaseName;
  EntryKind Kind = ekOther;
  std::string ResourceName;  // empty for ekOther
  std::string ResourceType;  // "MP3", "ZIP"; empty for ekOther
  std::string Destination;   // empty for ekOther
};

// Whether a byte starts a double-byte character of the ANSI code page.
using LeadByteTest = std::function<bool(unsigned char)>;

// The ANSI code page that the manifest's lines are written in.
struct AnsiCodePage {
  LeadByteTest isLeadByte;
  // A line in the encoding of paths.
  std::function<std::string(const std::string&)> toPathText;
};

AnsiCodePage SystemCodePage(SystemServices& system);

// The joint between a destination folder and a manifest line.
#ifdef _WIN32
inline constexpr char kDestinationJoint = '\\';
#else
inline constexpr char kDestinationJoint = '/';
#endif

std::vector<std::string> SplitManifestLines(std::string_view text);
// The lines of the manifest resource, once its bytes are found to be those recorded.
std::vector<std::string> ReadManifest(SystemServices& system,
                                      std::span<const RecordedChecksum> checksums);
ManifestEntry DeriveEntry(const std::string& Line, const std::string& SkinsDir,
                          const std::string& SoundsDir, const AnsiCodePage& codePage);
