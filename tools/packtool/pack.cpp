// Reads a pack folder: names its files as resources, checks them and orders them.
#include "pack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pack/crc32.h"
#include "pack/format.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// One of the two folders of payload files and how its files become resources, stored under their
// names in upper case.
struct PayloadFolder {
  PayloadKind kind;
  std::string (*resourceNameOf)(std::string_view baseName);
};

const PayloadFolder kSkins{kSkinFiles, SkinResourceName};
const PayloadFolder kSounds{kSoundFiles, SoundResourceName};

std::string ResourceName(const PayloadFolder& folder, std::string_view baseName) {
  return AsciiUpper(folder.resourceNameOf(baseName));
}

// Whether Windows takes the name for a device: CON, PRN, AUX, NUL, or COM or LPT and one digit,
// letter case ignored. The digits 1 to 3 count also as the superscripts, in UTF-8.
bool IsWindowsDeviceName(std::string_view name) {
  for (const std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
    if (SameIgnoringAsciiCase(name, device)) {
      return true;
    }
  }
  const std::string_view port = name.substr(0, 3);
  if (!SameIgnoringAsciiCase(port, "COM") && !SameIgnoringAsciiCase(port, "LPT")) {
    return false;
  }
  const std::string_view digit = name.substr(3);
  return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xc2\xb9" ||
         digit == "\xc2\xb2" || digit == "\xc2\xb3";
}

// The characters that a Windows file name cannot hold besides the control characters: the path
// separator (a name on Linux never holds '/'), the drive or stream colon, and the characters of
// wildcards, quoting and redirection.
constexpr std::string_view kCharactersNotInWindowsNames = "<>:\"\\|?*";

std::string HexByte(unsigned char byte) {
  char text[5];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

// Why Windows cannot create a file of that name as named; nothing when it can. An installer that
// carried it would fail at that file, or write it under another name, for every user.
std::optional<std::string> WindowsNameProblem(std::string_view fileName) {
  for (const char c : fileName) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < ' ') {
      return "holds the control character " + HexByte(byte) +
             ", which Windows does not allow in a file name";
    }
    if (kCharactersNotInWindowsNames.find(c) != std::string_view::npos) {
      return std::string("holds the character '") + c +
             "', which Windows does not allow in a file name";
    }
  }
  // Windows compares the part before the first dot, blanks at its end left out.
  std::string_view stem = fileName.substr(0, fileName.find('.'));
  stem = stem.substr(0, stem.find_last_not_of(' ') + 1);
  if (IsWindowsDeviceName(stem)) {
    return "\"" + std::string(stem) + "\" is a device name on Windows";
  }
  if (fileName.ends_with('.')) {
    return "ends in a dot, which Windows drops from a file name";
  }
  if (fileName.ends_with(' ')) {
    return "ends in a blank, which Windows drops from a file name";
  }
  return std::nullopt;
}

// Why a payload file's name gives no valid resource name; nothing when it gives one.
// - The name ends in its folder's extension exactly, letter case included: the program takes a
//   manifest line ending in ".MP3" for neither a sound nor a skin and never extracts it.
// - The base name before it is not empty.
// - Only visible ASCII characters other than '"' and '\': the name passes unchanged through the
//   manifest, the resource script and the lookup, and upper-casing changes ASCII letters only.
// - The resource name does not start with '#': FindResource reads "#12" as the number 12.
std::optional<std::string> NameProblem(const std::string& fileName, const PayloadFolder& folder) {
  const std::string extension = folder.kind.extension;
  if (!fileName.ends_with(extension)) {
    return "the name must end in \"" + extension + "\"";
  }
  if (fileName.size() == extension.size()) {
    return "the name before \"" + extension + "\" is empty";
  }
  const bool visibleAscii = std::all_of(fileName.begin(), fileName.end(), [](char c) {
    return c > ' ' && c <= '~' && c != '"' && c != '\\';
  });
  if (!visibleAscii) {
    return "only visible ASCII characters other than '\"' and '\\' may be used";
  }
  const std::string baseName = fileName.substr(0, fileName.size() - extension.size());
  if (ResourceName(folder, baseName).starts_with('#')) {
    return "a resource name starting with '#' is read as a number";
  }
  return std::nullopt;
}

PackResource PayloadResource(const fs::path& file, const PayloadFolder& folder) {
  const std::string fileName = file.filename().string();
  if (const std::optional<std::string> problem = WindowsNameProblem(fileName)) {
    throw PackError(file, *problem);
  }
  if (const std::optional<std::string> problem = NameProblem(fileName, folder)) {
    throw PackError(file, "gives no valid resource name (" + *problem + ")");
  }
  const std::string baseName =
      fileName.substr(0, fileName.size() - std::strlen(folder.kind.extension));
  return {folder.kind.resourceType, ResourceName(folder, baseName), file, ReadableFileSize(file)};
}

// The manifest lists each group in ascending order of its upper-cased text, byte by byte.
bool ManifestOrder(const fs::path& a, const fs::path& b) {
  const std::string nameA = a.filename().string();
  const std::string nameB = b.filename().string();
  return std::pair(AsciiUpper(nameA), nameA) < std::pair(AsciiUpper(nameB), nameB);
}

// The files of a payload folder in manifest order; a pack may leave out either folder.
std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  if (!fs::exists(fs::symlink_status(folder))) {
    return files;
  }
  std::error_code error;
  for (fs::directory_iterator entry(folder, error); !error && entry != fs::directory_iterator();
       entry.increment(error)) {
    files.push_back(entry->path());
  }
  if (error) {
    throw PackError(folder, "cannot be listed (" + error.message() + ")");
  }
  std::sort(files.begin(), files.end(), ManifestOrder);
  return files;
}

// The folder's resources in manifest order; two files that give one name are a fault, since
// the lookup could find only one of them.
std::vector<PackResource> ReadPayloadFolder(const fs::path& packFolder,
                                            const PayloadFolder& folder) {
  std::vector<PackResource> resources;
  std::map<std::string, fs::path> fileOfName;
  for (const fs::path& file : FilesIn(packFolder / folder.kind.folder)) {
    PackResource resource = PayloadResource(file, folder);
    const auto [earlier, isNew] = fileOfName.emplace(resource.name, file);
    if (!isNew) {
      throw PackError(file, "gives the resource name \"" + resource.name + "\", as " +
                                earlier->second.string() + " does");
    }
    resources.push_back(std::move(resource));
  }
  return resources;
}

// One line per file, each ended by CR LF.
std::string ManifestText(const std::vector<PackResource>& skins,
                         const std::vector<PackResource>& sounds) {
  std::string text;
  for (const std::vector<PackResource>* group : {&skins, &sounds}) {
    for (const PackResource& resource : *group) {
      text += resource.file.filename().string() + "\r\n";
    }
  }
  return text;
}

[[noreturn]] void FailReading(const fs::path& file, int error) {
  throw PackError(file, std::string("cannot be read (") + std::strerror(error) + ")");
}

// A file open for reading, closed with the object.
class InputFile {
 public:
  explicit InputFile(const fs::path& file)
      : file_(file), descriptor_(open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (descriptor_ == -1) {
      FailReading(file_, errno);
    }
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() { close(descriptor_); }

  // The size that the system gives. A folder opens, but fails as reading it would.
  std::uintmax_t Size() const {
    struct stat status;
    if (fstat(descriptor_, &status) != 0) {
      FailReading(file_, errno);
    }
    if (S_ISDIR(status.st_mode)) {
      FailReading(file_, EISDIR);
    }
    return static_cast<std::uintmax_t>(status.st_size);
  }

  // Reads until `place` is full or the file ends; the count of bytes read.
  std::size_t Read(std::span<unsigned char> place) const {
    std::size_t filled = 0;
    while (filled < place.size()) {
      const ssize_t count = read(descriptor_, place.data() + filled, place.size() - filled);
      if (count > 0) {
        filled += static_cast<std::size_t>(count);
      } else if (count == 0) {
        break;
      } else if (errno != EINTR) {
        FailReading(file_, errno);
      }
    }
    return filled;
  }

 private:
  const fs::path& file_;
  const int descriptor_;
};

}  // namespace

Pack ReadPack(const fs::path& packFolder, const fs::path& generatedManifestFile) {
  if (!fs::is_directory(packFolder)) {
    throw PackError(packFolder, "is not a pack folder");
  }
  const std::vector<PackResource> skins = ReadPayloadFolder(packFolder, kSkins);
  const std::vector<PackResource> sounds = ReadPayloadFolder(packFolder, kSounds);

  Pack pack;
  const fs::path ownManifest = packFolder / "contents";
  if (fs::exists(fs::symlink_status(ownManifest))) {
    pack.resources.push_back(
        {kManifestType, AsciiUpper(kManifestName), ownManifest, ReadableFileSize(ownManifest)});
  } else {
    pack.generatedManifest = ManifestText(skins, sounds);
    pack.resources.push_back({kManifestType, AsciiUpper(kManifestName), generatedManifestFile,
                              pack.generatedManifest->size()});
  }
  pack.resources.insert(pack.resources.end(), skins.begin(), skins.end());
  pack.resources.insert(pack.resources.end(), sounds.begin(), sounds.end());
  return pack;
}

std::uintmax_t ReadableFileSize(const fs::path& file) {
  return InputFile(file).Size();
}

// One byte of room more than the file's size, so that a file that keeps its size is read in one
// go and its end seen; a pipe, of no size, is read in growing steps.
std::vector<unsigned char> FileContents(const fs::path& file) {
  const InputFile input(file);
  std::vector<unsigned char> bytes(input.Size() + 1);
  std::size_t filled = 0;
  while ((filled += input.Read(std::span(bytes).subspan(filled))) == bytes.size()) {
    bytes.resize(2 * bytes.size());
  }
  bytes.resize(filled);
  return bytes;
}

// A file that has grown or shrunk since its size was taken would not match the installer's layout.
void ReadFileInto(const fs::path& file, std::span<unsigned char> place) {
  const InputFile input(file);
  unsigned char beyond;
  if (input.Read(place) != place.size() || input.Read({&beyond, 1}) != 0) {
    throw PackError(file, "changed while the installer was made");
  }
}

std::uint32_t FileChecksum(const fs::path& file) {
  return Crc32(FileContents(file));
}

std::uintmax_t LogoDibSize(const fs::path& logoFile) {
  const std::vector<unsigned char> bytes = FileContents(logoFile);
  if (bytes.size() <= kBmpFileHeaderSize || bytes[0] != 'B' || bytes[1] != 'M') {
    throw PackError(logoFile, "is not a BMP file");
  }
  return bytes.size() - kBmpFileHeaderSize;
}
