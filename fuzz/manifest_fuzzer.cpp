// Fuzz target: a manifest text split into lines, and the entry formed from each line.
// Input: one byte choosing the code page (odd: Shift-JIS lead bytes, even: none), then the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "extract/manifest.h"
#include "fuzz/require.h"

namespace {

const std::string kSkinsDir = "/data/Quorvel/skins";
const std::string kSoundsDir = "/data/Quorvel/sounds";

bool NoLeadByte(unsigned char) {
  return false;
}

// Shift-JIS: 0x81-0x9F and 0xE0-0xFC start a double-byte character.
bool ShiftJisLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Walks the text along the lines: each line stands where the one before ended, runs up to a line
// end (CR LF being one), and only the last may instead run to the end of the text, which the
// lines must cover up to its first NUL.
void CheckSplit(std::string_view text, const std::vector<std::string>& lines) {
  std::string_view rest = text.substr(0, text.find('\0'));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    Require(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos,
            "a line holds no CR, LF or NUL");
    Require(rest.starts_with(line), "a line is the text where the one before ended");
    rest.remove_prefix(line.size());
    if (rest.empty()) {
      Require(i + 1 == lines.size(), "only the last line runs to the end of the text");
      Require(!line.empty(), "a final line end starts no further, empty line");
    } else {
      Require(rest.front() == '\r' || rest.front() == '\n', "a line runs up to a line end");
      rest.remove_prefix(rest.starts_with("\r\n") ? 2 : 1);
    }
  }
  Require(rest.empty(), "the lines and their ends cover the text before its first NUL");
}

// The offsets of the line at which a character starts, by the lead-byte rule of the code page.
std::vector<bool> CharacterStarts(const std::string& line, const LeadByteTest& isLeadByte) {
  std::vector<bool> starts(line.size(), false);
  for (std::size_t i = 0; i < line.size(); ++i) {
    starts[i] = true;
    if (isLeadByte(static_cast<unsigned char>(line[i]))) {
      ++i;
    }
  }
  return starts;
}

// The extension is the text from the last ".", "\" or ":" that starts a character, when that
// is a "."; the second byte of a double-byte character never counts as one of them.
void CheckExtension(const ManifestEntry& entry, const LeadByteTest& isLeadByte) {
  const std::string& line = entry.Line;
  Require(entry.BaseName + entry.Extension == line, "BaseName + Extension == Line");
  Require(entry.Extension.empty() || entry.Extension.front() == '.',
          "an extension starts with a dot");
  const std::vector<bool> starts = CharacterStarts(line, isLeadByte);
  std::size_t lastDelimiter = std::string::npos;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (starts[i] && (line[i] == '.' || line[i] == '\\' || line[i] == ':')) {
      lastDelimiter = i;
    }
  }
  if (entry.Extension.empty()) {
    Require(lastDelimiter == std::string::npos || line[lastDelimiter] != '.',
            "a line without extension has no \".\" after its last \"\\\" or \":\"");
  } else {
    Require(lastDelimiter == entry.BaseName.size(),
            "an extension begins at the last delimiter, which is a \".\"");
  }
}

bool IsRemovedFromSkinName(char byte) {
  return byte == '{' || byte == '}' || byte == '-';
}

void CheckSound(const ManifestEntry& entry) {
  Require(entry.ResourceName == entry.BaseName, "a sound's resource is named by its BaseName");
  Require(entry.ResourceType == "MP3", "a sound's resource type is MP3");
  Require(entry.Destination == kSoundsDir + kDestinationJoint + entry.Line,
          "a sound goes to the sounds folder under its line");
}

void CheckSkin(const ManifestEntry& entry) {
  const std::string& name = entry.ResourceName;
  Require(name.starts_with('X'), "a skin's resource name starts with X");
  Require(std::none_of(name.begin(), name.end(), IsRemovedFromSkinName),
          "a skin's resource name holds no \"{\", \"}\" or \"-\"");
  std::string kept;
  std::copy_if(entry.BaseName.begin(), entry.BaseName.end(), std::back_inserter(kept),
               [](char byte) { return !IsRemovedFromSkinName(byte); });
  Require(name.substr(1) == kept, "a skin's resource name keeps every other byte of its BaseName");
  Require(entry.ResourceType == "ZIP", "a skin's resource type is ZIP");
  Require(entry.Destination == kSkinsDir + kDestinationJoint + entry.Line,
          "a skin goes to the skins folder under its line");
}

void CheckOther(const ManifestEntry& entry) {
  Require(entry.ResourceName.empty() && entry.ResourceType.empty() && entry.Destination.empty(),
          "a line of another kind has no resource and no destination");
}

void CheckEntry(const std::string& line, const LeadByteTest& isLeadByte) {
  const ManifestEntry entry = DeriveEntry(
      line, kSkinsDir, kSoundsDir, {isLeadByte, [](const std::string& text) { return text; }});
  Require(entry.Line == line, "Line is the line as read");
  CheckExtension(entry, isLeadByte);
  Require((entry.Kind == ekSound) == (entry.Extension == ".mp3"), "sound exactly for .mp3");
  Require((entry.Kind == ekSkin) == (entry.Extension == ".zip"), "skin exactly for .zip");
  switch (entry.Kind) {
    case ekSound:
      return CheckSound(entry);
    case ekSkin:
      return CheckSkin(entry);
    case ekOther:
      return CheckOther(entry);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const LeadByteTest isLeadByte = (data[0] & 1) != 0 ? ShiftJisLeadByte : NoLeadByte;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::vector<std::string> lines = SplitManifestLines(text);
  CheckSplit(text, lines);
  for (const std::string& line : lines) {
    CheckEntry(line, isLeadByte);
  }
  return 0;
}
