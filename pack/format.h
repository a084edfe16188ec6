// The pack's format, in one place for the pack tool that writes it and the program that reads
// it: the kinds of payload files and the resources that they become, the letter-case rule of
// resource names, and the table that the pack tool generates for the Linux program.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

// One kind of payload file: the pack's folder of such files, the extension that a manifest line
// ends in (letter case included), and the type of their resources.
struct PayloadKind {
  const char* folder;
  const char* extension;
  const char* resourceType;
};

inline constexpr PayloadKind kSoundFiles{"sounds", ".mp3", "MP3"};
inline constexpr PayloadKind kSkinFiles{"skins", ".zip", "ZIP"};

// The manifest: one resource of its own type, which lists a line per payload file.
inline constexpr const char* kManifestName = "contents";
inline constexpr const char* kManifestType = "TXT";

// The table of the CRC-32 of the pack's other resources (pack/checksum_table.h): one resource of
// its own type, whose name the damage message gives when the table is missing or damaged.
inline constexpr const char* kChecksumsType = "CRC32";
inline constexpr const char* kChecksumsName = "CHECKSUMS";

// The program's pictures on Linux, where the embedded table gives every resource a string type:
// the logos, and the icon, which is embedded as its .ico file.
inline constexpr const char* kBitmapType = "BITMAP";
inline constexpr const char* kIconType = "ICON";

// The program's icon: on Windows the icon group of that name, on Linux the .ico file.
inline constexpr const char* kProgramIconName = "MAINICON";

// A sound's resource is named by the line's base name.
inline std::string SoundResourceName(std::string_view baseName) {
  return std::string(baseName);
}

// A skin's resource is named by "X" and the line's base name without its braces and hyphens.
inline std::string SkinResourceName(std::string_view baseName) {
  std::string name = "X";
  std::ranges::copy_if(baseName, std::back_inserter(name),
                       [](char c) { return c != '{' && c != '}' && c != '-'; });
  return name;
}

// Resource names and types are compared without regard to the letter case of ASCII letters, as
// the Windows resource lookup compares them; other bytes are compared as they are.
inline char AsciiUpper(char byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - ('a' - 'A')) : byte;
}

inline std::string AsciiUpper(std::string_view text) {
  std::string upper(text);
  std::ranges::transform(upper, upper.begin(), [](char c) { return AsciiUpper(c); });
  return upper;
}

inline bool SameIgnoringAsciiCase(std::string_view left, std::string_view right) {
  return std::ranges::equal(left, right,
                            [](char l, char r) { return AsciiUpper(l) == AsciiUpper(r); });
}

// The table that the pack tool writes as C++ for the Linux program to link, with these records
// and names: the resources that the program embeds in its own file, the pack's and the pictures.
// Their names and types are in upper case.
struct EmbeddedResource {
  const char* type;
  const char* name;
  const unsigned char* data;
  std::size_t size;
};

extern "C" const EmbeddedResource kEmbeddedPack[];
extern "C" const std::size_t kEmbeddedPackCount;
// The stretch of the program's image that holds the bytes of every record, from the first byte
// to the end of the last.
extern "C" const unsigned char kEmbeddedPackBegin[];
extern "C" const unsigned char kEmbeddedPackEnd[];

// The pack added to the end of the Linux program's file, which the program maps where it lies:
//   the program's own ELF bytes;
//   zero bytes up to a multiple of kAppendedPackAlignment, where the pack starts;
//   the resources' bytes, each starting at a multiple of kAppendedResourceAlignment from there;
//   the index: a record per resource, kAppendedRecordSize bytes (the type's length, the name's
//   length, the offset of the bytes from the pack's start, their size), followed by its type and
//   its name (upper case, no NUL);
//   the trailer, the file's last kAppendedTrailerSize bytes: kAppendedPackMagic, the pack's offset
//   in the file, the index's offset from the pack's start, the index's size.
// Every number is little-endian, of 32 bits for the lengths and of 64 bits for the others. The
// index ends where the trailer starts.
inline constexpr std::size_t kAppendedPackAlignment = 4096;
inline constexpr std::size_t kAppendedResourceAlignment = 16;
inline constexpr std::size_t kAppendedRecordSize = 24;
inline constexpr std::size_t kAppendedTrailerSize = 32;
inline constexpr std::string_view kAppendedPackMagic = "FRLKPACK";
