// The pack's manifest: its lines, and the kind, resource and destination of each line.
#include "extract/manifest.h"

#include <algorithm>

#include "extract/integrity.h"
#include "extract/payload.h"

namespace {

// The extension begins at the last ".", unless a "\" or ":" follows it. The scan walks from the
// start because only there is it known which bytes are the second bytes of double-byte
// characters, and those may hold the code of "\" (0x5C in Shift-JIS, for one).
std::size_t ExtensionStart(const std::string& Line, const LeadByteTest& isLeadByte) {
  std::size_t lastDelimiter = std::string::npos;
  for (std::size_t i = 0; i < Line.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(Line[i]);
    if (byte == '.' || byte == '\\' || byte == ':') {
      lastDelimiter = i;
    } else if (isLeadByte(byte)) {
      ++i;  // past the trail byte
    }
  }
  if (lastDelimiter == std::string::npos || Line[lastDelimiter] != '.') {
    return Line.size();
  }
  return lastDelimiter;
}

EntryKind KindOf(const std::string& Extension) {
  if (Extension == kSoundFiles.extension) {
    return ekSound;
  }
  if (Extension == kSkinFiles.extension) {
    return ekSkin;
  }
  return ekOther;
}

}  // namespace

// A line ends at CR, LF or CR LF; the text ends at its first NUL.
std::vector<std::string> SplitManifestLines(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::vector<std::string> lines;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') {
      continue;
    }
    lines.emplace_back(text.substr(lineStart, i - lineStart));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
    }
    lineStart = i + 1;
  }
  if (lineStart < text.size()) {
    lines.emplace_back(text.substr(lineStart));
  }
  return lines;
}

// The manifest resource is released on return; the lines are copies of its text. A damaged
// manifest could name other files, so it is checked before it is read.
std::vector<std::string> ReadManifest(SystemServices& system,
                                      std::span<const RecordedChecksum> checksums) {
  const std::unique_ptr<PayloadResource> manifest =
      OpenPayloadResource(system, kManifestName, kManifestType);
  const std::span<const unsigned char> bytes = manifest->Bytes();
  CheckIntact(checksums, kManifestName, kManifestType, bytes);
  return SplitManifestLines(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

AnsiCodePage SystemCodePage(SystemServices& system) {
  return {[&system](unsigned char byte) { return system.IsLeadByte(byte); },
          [&system](const std::string& line) { return system.FromAnsiCodePage(line); }};
}

// The line is scanned in its own code page, and joined to the folder in the encoding of paths.
ManifestEntry DeriveEntry(const std::string& Line, const std::string& SkinsDir,
                          const std::string& SoundsDir, const AnsiCodePage& codePage) {
  ManifestEntry entry;
  entry.Line = Line;
  const std::size_t extensionStart = ExtensionStart(Line, codePage.isLeadByte);
  entry.Extension = Line.substr(extensionStart);
  entry.BaseName = Line.substr(0, extensionStart);
  entry.Kind = KindOf(entry.Extension);
  if (entry.Kind == ekSound) {
    entry.ResourceName = SoundResourceName(entry.BaseName);
    entry.ResourceType = kSoundFiles.resourceType;
    entry.Destination = SoundsDir + kDestinationJoint + codePage.toPathText(Line);
  } else if (entry.Kind == ekSkin) {
    entry.ResourceName = SkinResourceName(entry.BaseName);
    entry.ResourceType = kSkinFiles.resourceType;
    entry.Destination = SkinsDir + kDestinationJoint + codePage.toPathText(Line);
  }
  return entry;
}
