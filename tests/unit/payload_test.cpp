// Checks the composition of the shipped pack in payload/: manifest, sounds, skins, logo and icon.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// SOURCE_DIR must be a macro that expands to a string literal, as it is joined to "/payload" at
// compile time. The tests below read the pack from this folder and check it with the small parsers
// defined here.
const fs::path kPayload = SOURCE_DIR "/payload";

// Binary mode keeps CR LF pairs and all other bytes as they are. A file that cannot be opened
// gives an empty string, which then shows up as a wrong size or an out-of-range read.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// at() throws for an offset past the end, so a truncated file fails its test instead of reading
// stray memory. The cast stops a byte such as 0xFF from being sign-extended to 0xFFFFFFFF where
// char is signed.
std::uint32_t Byte(const std::string& data, std::size_t offset) {
  return static_cast<unsigned char>(data.at(offset));
}

// Reads an unsigned little-endian number of 1 to 4 bytes.
std::uint32_t LittleEndian(const std::string& data, std::size_t offset, int bytes) {
  // Goes from the last byte to the first, so the byte at the highest offset ends up most
  // significant: 50 4B 03 04 gives 0x04034B50.
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) {
    value = value << 8 | Byte(data, offset + i);
  }
  return value;
}

// MPEG frame headers and PNG dimensions store the most significant byte first: FF FB 90 00 gives
// 0xFFFB9000.
std::uint32_t BigEndian32(const std::string& data, std::size_t offset) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    value = value << 8 | Byte(data, offset + i);
  }
  return value;
}

std::string UpperCase(std::string text) {
  // The lambda takes an unsigned char because std::toupper is undefined for negative values other
  // than EOF.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// A little-endian header field and the value it must hold.
struct HeaderField {
  const char* name;
  std::size_t offset;
  int bytes;
  std::uint32_t expected;
};

// Offsets count from base, so one table of fields serves a record anywhere in a file. A mismatch
// does not stop the loop, and a damaged header reports each of its wrong fields by name.
void ExpectFields(const std::string& data, std::size_t base,
                  const std::vector<HeaderField>& fields) {
  for (const HeaderField& field : fields) {
    EXPECT_EQ(LittleEndian(data, base + field.offset, field.bytes), field.expected) << field.name;
  }
}

// The CRC-32 that ZIP uses, worked out bit by bit with the reflected polynomial. The register
// starts as all ones and is inverted at the end, so empty data gives 0.
std::uint32_t Crc32(const std::string& data) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (unsigned char c : data) {
    crc ^= c;
    for (int bit = 0; bit < 8; ++bit) {
      // 0 - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
      // applied only when a 1 is shifted out.
      crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
  }
  return ~crc;
}

// The file is read on the first call and kept until the program ends, so the returned reference
// stays valid.
const std::string& ManifestText() {
  static const std::string text = ReadFile(kPayload / "contents");
  return text;
}

// The manifest's lines; every line is taken to end with CR LF (checked separately).
std::vector<std::string> ManifestLines() {
  std::vector<std::string> lines;
  const std::string& text = ManifestText();
  // Text after the last CR LF is not returned: "a\r\nb" would give only "a". The manifest test
  // therefore checks separately that the text ends with CR LF.
  for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    files.push_back(entry.path());
  }
  // Directory iteration has no specified order; sorting makes the list comparable with another
  // sorted one. Subfolders are listed but not entered.
  std::sort(files.begin(), files.end());
  return files;
}

TEST(PayloadManifest, Is539AsciiBytesIn17LinesEachEndedByCrLf) {
  const std::string& text = ManifestText();
  EXPECT_EQ(text.size(), 539u);
  EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 0x20 && c < 0x7F) || c == '\r' || c == '\n';
  }));
  EXPECT_EQ(ManifestLines().size(), 17u);
  // 17 lines come from 17 CR LF pairs, so exactly 17 CRs and 17 LFs leave no room for a lone one.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 17);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 17);
  EXPECT_TRUE(text.ends_with("\r\n"));
}

TEST(PayloadManifest, EveryLineFindsItsResourceOnlyIgnoringCase) {
  // Resource names are stored upper-cased, so each line must differ from that form.
  for (const std::string& line : ManifestLines()) {
    const std::string name = line.substr(0, line.rfind('.'));
    // The name without its extension must hold at least one lower-case letter: "Bell_Ring" passes,
    // "BELL_RING" would not.
    EXPECT_NE(name, UpperCase(name)) << line;
  }
}

TEST(PayloadFolder, HoldsOnlyTheManifestLogosIconAndTheTwoFolders) {
  std::set<std::string> names;
  for (const fs::path& path : FilesIn(kPayload)) {
    names.insert(path.filename().string());
  }
  // Comparing whole sets makes a stray file fail the test just as a missing one does.
  EXPECT_EQ(names, (std::set<std::string>{"MAINICON.ico", "contents", "logo.bmp", "logo2x.bmp",
                                          "skins", "sounds"}));
}

// One group of manifest lines and the files that it lists.
struct PackGroup {
  // Serves as the subfolder of payload/, the name of the test case and the text that PrintTo
  // writes, so it must be fit for a test name.
  const char* folder;
  // Counted from 0 in the manifest.
  std::size_t first_line;
  std::size_t line_count;
  const char* line_pattern;
  std::size_t shortest_line;
  std::size_t longest_line;
  std::uintmax_t smallest_file;
  std::uintmax_t largest_file;
  std::uintmax_t total_bytes;
};

// The pattern allows one length only: 1 + 8 + 3 * 5 + 13 + 1 for the name in braces and 4 for
// ".zip", which is 42. Changing a skin changes the sizes here as well.
const PackGroup kSkinGroup{
    .folder = "skins",
    .first_line = 0,
    .line_count = 5,
    .line_pattern = R"(\{[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}\}\.zip)",
    .shortest_line = 42,
    .longest_line = 42,
    .smallest_file = 101247,
    .largest_file = 117839,
    .total_bytes = 539034,
};
const PackGroup kSoundGroup{
    .folder = "sounds",
    .first_line = 5,
    .line_count = 12,
    .line_pattern = R"([A-Za-z]+(_[A-Za-z]+){1,4}\.mp3)",
    .shortest_line = 15,
    .longest_line = 32,
    .smallest_file = 20315,
    .largest_file = 131333,
    .total_bytes = 948562,
};

// GoogleTest finds this by argument-dependent lookup and prints the folder instead of the struct's
// raw bytes. It has to stay in the same namespace as PackGroup.
void PrintTo(const PackGroup& group, std::ostream* out) {
  *out << group.folder;
}

std::vector<std::string> GroupLines(const PackGroup& group) {
  const std::vector<std::string> lines = ManifestLines();
  std::vector<std::string> group_lines;
  for (std::size_t i = 0; i < group.line_count; ++i) {
    // at() throws when the manifest has fewer lines than the group claims.
    group_lines.push_back(lines.at(group.first_line + i));
  }
  return group_lines;
}

std::vector<fs::path> GroupFiles(const PackGroup& group) {
  std::vector<fs::path> files;
  for (const std::string& line : GroupLines(group)) {
    files.push_back(kPayload / group.folder / line);
  }
  return files;
}

class PayloadGroupTest : public ::testing::TestWithParam<PackGroup> {};

TEST_P(PayloadGroupTest, LinesHaveTheirShapeInUpperCaseOrder) {
  const PackGroup& group = GetParam();
  const std::vector<std::string> lines = GroupLines(group);
  const std::regex shape(group.line_pattern);
  for (const std::string& line : lines) {
    // regex_match must cover the whole line, so text before or after the shape fails too.
    EXPECT_TRUE(std::regex_match(line, shape)) << line;
  }
  const auto [shortest, longest] = std::minmax_element(
      lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
  EXPECT_EQ(shortest->size(), group.shortest_line);
  EXPECT_EQ(longest->size(), group.longest_line);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    // Strictly less, so two lines that differ only in case are refused as well. Upper-casing
    // affects the order: "_" is 0x5F, above "S" (0x53) but below "s" (0x73), so "Bells" would have
    // to come before "Bell_Ring".
    EXPECT_LT(UpperCase(lines[i - 1]), UpperCase(lines[i])) << lines[i];
  }
}

TEST_P(PayloadGroupTest, FolderHoldsExactlyTheListedFiles) {
  std::vector<fs::path> listed = GroupFiles(GetParam());
  // The manifest is ordered by upper-cased name, FilesIn by path; both lists need the same order
  // before they are compared.
  std::sort(listed.begin(), listed.end());
  const std::vector<fs::path> present = FilesIn(kPayload / GetParam().folder);
  EXPECT_EQ(present, listed);
  for (const fs::path& path : present) {
    EXPECT_TRUE(fs::is_regular_file(path)) << path;
  }
}

TEST_P(PayloadGroupTest, FileSizesSpanTheirRangeAndSumToTheTotal) {
  const PackGroup& group = GetParam();
  std::vector<std::uintmax_t> sizes;
  for (const fs::path& path : GroupFiles(group)) {
    sizes.push_back(fs::file_size(path));
  }
  // Keeps the two dereferences below from running on an empty vector.
  ASSERT_EQ(sizes.size(), group.line_count);
  EXPECT_EQ(*std::min_element(sizes.begin(), sizes.end()), group.smallest_file);
  EXPECT_EQ(*std::max_element(sizes.begin(), sizes.end()), group.largest_file);
  std::uintmax_t total = 0;
  for (std::uintmax_t size : sizes) {
    total += size;
  }
  EXPECT_EQ(total, group.total_bytes);
}

INSTANTIATE_TEST_SUITE_P(Payload, PayloadGroupTest, ::testing::Values(kSkinGroup, kSoundGroup),
                         [](const auto& info) { return std::string(info.param.folder); });

// Sounds: an ID3v2.3 tag, then MPEG-1 Layer III frames up to the file's last byte.

// Length of the MPEG-1 Layer III frame whose header is at offset, or 0 if none is there.
std::size_t Mpeg1Layer3FrameLength(const std::string& data, std::size_t offset) {
  // Indexed by the header's four bitrate bits. Index 0 (free format) and 15 (not allowed) hold 0,
  // which makes the function report no frame.
  static const int kKilobitsPerSecond[16] = {0,   32,  40,  48,  56,  64,  80,  96,
                                             112, 128, 160, 192, 224, 256, 320, 0};
  static const int kSampleRates[4] = {44100, 48000, 32000, 0};
  const std::uint32_t header = BigEndian32(data, offset);
  // The mask covers the sync bits, the version and the layer but leaves out the protection bit, so
  // headers starting with FF FA and FF FB both pass.
  const bool sync_mpeg1_layer3 = (header & 0xFFFE0000) == 0xFFFA0000;
  const int kbps = kKilobitsPerSecond[header >> 12 & 0xF];
  const int rate = kSampleRates[header >> 10 & 0x3];
  // Must come before the division below, as the reserved sample rate index 3 gives a rate of 0.
  if (!sync_mpeg1_layer3 || kbps == 0 || rate == 0) {
    return 0;
  }
  // A frame holds 1152 samples, hence 144 bytes for each bit per sample. At 128 kbit/s and 44100
  // Hz, 18432000 / 44100 is cut to 417, and the padding bit makes it 418.
  return static_cast<std::size_t>(144000 * kbps / rate) + (header >> 9 & 1);
}

std::size_t Id3v23TagSize(const std::string& data) {
  // The length 5 is given because the literal contains a NUL that would otherwise end it early.
  // This is EXPECT and not ASSERT, since ASSERT can only be used in functions that return void.
  EXPECT_EQ(data.substr(0, 5), std::string("ID3\x03\x00", 5));
  std::size_t body = 0;
  for (std::size_t i = 6; i < 10; ++i) {
    EXPECT_LT(Byte(data, i), 0x80u) << "size byte " << i << " is not sync-safe";
    // Each size byte carries seven bits: 00 00 02 01 means 2 * 128 + 1 = 257. With the 10 bytes of
    // the tag header, which the size leaves out, the function returns 267.
    body = body << 7 | (Byte(data, i) & 0x7F);
  }
  return 10 + body;
}

TEST(PayloadSounds, EachIsAnId3v23TagThenMpegFramesToTheEnd) {
  for (const fs::path& path : GroupFiles(kSoundGroup)) {
    SCOPED_TRACE(path.filename().string());
    const std::string data = ReadFile(path);
    std::size_t offset = Id3v23TagSize(data);
    std::size_t frames = 0;
    // Stops when no full header is left. One to three stray bytes leave offset below the file's
    // size and a cut-off last frame carries it beyond, so the comparison after the loop catches
    // both.
    while (offset + 4 <= data.size()) {
      const std::size_t length = Mpeg1Layer3FrameLength(data, offset);
      // A length of 0 would never advance offset, so this has to end the test and not merely
      // record a failure.
      ASSERT_NE(length, 0u) << "no MPEG-1 Layer III frame at " << offset;
      offset += length;
      ++frames;
    }
    EXPECT_EQ(offset, data.size());
    EXPECT_GT(frames, 10u);
  }
}

// Skins: ZIP archives whose central directory lists entries that tile the archive up to it.

struct ZipEntry {
  std::string name;
  // 0 means stored and 8 deflated; ReadLocalRecord reports a failure for other values.
  std::uint32_t method;
  std::string data;  // as stored: the bytes themselves when method is 0
};

// The signatures are written as LittleEndian returns them: the bytes "PK", 05, 06 read as
// 0x06054B50.
constexpr std::uint32_t kEndRecord = 0x06054B50;
constexpr std::uint32_t kCentralHeader = 0x02014B50;
constexpr std::uint32_t kLocalHeader = 0x04034B50;
constexpr std::size_t kEndRecordSize = 22;

// Offset of the end-of-central-directory record: the one whose comment reaches the file's end.
std::size_t FindEndRecord(const std::string& zip) {
  // Tries the shortest comment first. The comment's length is a 16-bit field, hence the limit of
  // 0xFFFF, and the second condition keeps the subtraction below from wrapping in a short file.
  for (std::size_t comment = 0; comment <= 0xFFFF && comment + kEndRecordSize <= zip.size();
       ++comment) {
    const std::size_t at = zip.size() - kEndRecordSize - comment;
    // The stored comment length must equal the distance to the file's end, which rules out most
    // chance matches of the signature inside other data.
    if (LittleEndian(zip, at, 4) == kEndRecord && LittleEndian(zip, at + 20, 2) == comment) {
      return at;
    }
  }
  ADD_FAILURE() << "no end-of-central-directory record";
  // Reading a field from this offset throws, so ReadZip goes no further after the failure.
  return zip.size();
}

// Reads the local record at offset that central directory entry at central describes, and
// returns where the record ends.
std::size_t ReadLocalRecord(const std::string& zip, std::size_t central, std::size_t offset,
                            ZipEntry& entry) {
  const std::size_t name_size = LittleEndian(zip, central + 28, 2);
  entry.name = zip.substr(central + 46, name_size);
  entry.method = LittleEndian(zip, central + 10, 2);
  const std::uint32_t crc = LittleEndian(zip, central + 16, 4);
  const std::uint32_t packed = LittleEndian(zip, central + 20, 4);
  // The local header must repeat the directory's values. An archive written as a stream, with
  // zeros here and the real values after the data, would fail.
  ExpectFields(zip, offset,
               {{"local signature", 0, 4, kLocalHeader},
                {"local method", 8, 2, entry.method},
                {"local CRC", 14, 4, crc},
                {"local packed size", 18, 4, packed},
                {"local size", 22, 4, LittleEndian(zip, central + 24, 4)},
                {"local name size", 26, 2, static_cast<std::uint32_t>(name_size)}});
  EXPECT_EQ(zip.substr(offset + 30, name_size), entry.name);
  // The length of the extra field is taken from the local header, because the directory's copy of
  // that field may have a different length.
  const std::size_t data_start = offset + 30 + name_size + LittleEndian(zip, offset + 28, 2);
  entry.data = zip.substr(data_start, packed);
  EXPECT_TRUE(entry.method == 0 || entry.method == 8) << entry.name << ": method " << entry.method;
  // The CRC is that of the unpacked bytes, and nothing here inflates, so only stored entries can
  // be checked.
  if (entry.method == 0) {
    EXPECT_EQ(Crc32(entry.data), crc) << entry.name;
  }
  return data_start + packed;
}

std::vector<ZipEntry> ReadZip(const std::string& zip) {
  const std::size_t end = FindEndRecord(zip);
  const std::uint32_t count = LittleEndian(zip, end + 10, 2);
  const std::uint32_t directory_size = LittleEndian(zip, end + 12, 4);
  const std::uint32_t directory = LittleEndian(zip, end + 16, 4);
  // The directory's offset plus its size must give the end record's own position, so nothing may
  // lie between the two.
  ExpectFields(zip, end,
               {{"disk number", 4, 2, 0},
                {"directory disk", 6, 2, 0},
                {"entries on this disk", 8, 2, count},
                {"directory ends at the end record", 16, 4,
                 static_cast<std::uint32_t>(end - directory_size)}});
  std::vector<ZipEntry> entries(count);
  std::size_t central = directory;
  // Where the next local record has to begin. The first starts at byte 0: a stored entry
  // "skin.ini" of 100 bytes with no extra field ends at 30 + 8 + 100 = 138, so the second must be
  // recorded at 138. This also requires the directory to list entries in the order of their data.
  std::size_t next_local = 0;
  for (ZipEntry& entry : entries) {
    EXPECT_EQ(LittleEndian(zip, central, 4), kCentralHeader);
    EXPECT_EQ(LittleEndian(zip, central + 42, 4), next_local) << "gap before an entry";
    next_local = ReadLocalRecord(zip, central, next_local, entry);
    // A directory record is 46 fixed bytes followed by a name, an extra field and a comment of
    // varying length.
    central += 46 + LittleEndian(zip, central + 28, 2) + LittleEndian(zip, central + 30, 2) +
               LittleEndian(zip, central + 32, 2);
  }
  EXPECT_EQ(next_local, directory) << "entries do not reach the central directory";
  EXPECT_EQ(central, end) << "central directory size";
  return entries;
}

TEST(PayloadSkins, EachIsAZipWhoseDirectoryMatchesItsEntries) {
  for (const fs::path& path : GroupFiles(kSkinGroup)) {
    SCOPED_TRACE(path.filename().string());
    EXPECT_GE(ReadZip(ReadFile(path)).size(), 3u);
  }
}

// The values of an INI text's "key=value" lines.
std::vector<std::string> IniValues(const std::string& ini) {
  std::vector<std::string> values;
  std::istringstream lines(ini);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t equals = line.find('=');
    // An "=" was found, so the line is not empty and line[0] exists. Section headings without "="
    // are passed over.
    if (equals != std::string::npos && line[0] != ';') {
      // getline leaves the CR of a CR LF in place, and the count drops it: in "image=a.png\r" the
      // "=" is at 5 and the last other character at 10, which leaves the 5 characters of "a.png".
      values.push_back(line.substr(equals + 1, line.find_last_not_of('\r') - equals));
    }
  }
  return values;
}

TEST(PayloadSkins, EachHoldsSkinIniAndExactlyTheImagesItNames) {
  for (const fs::path& path : GroupFiles(kSkinGroup)) {
    SCOPED_TRACE(path.filename().string());
    std::map<std::string, ZipEntry> entries;
    for (ZipEntry& entry : ReadZip(ReadFile(path))) {
      entries[entry.name] = std::move(entry);
    }
    // Comes before the first entries["skin.ini"], which would otherwise add an empty entry and
    // hide that the file is missing.
    ASSERT_EQ(entries.count("skin.ini"), 1u);
    ASSERT_EQ(entries["skin.ini"].method, 0u) << "the description is stored, readable as is";
    // Starts with the description itself, since it is in the archive but not named by its own
    // values. An image named by several keys counts once.
    std::set<std::string> named{"skin.ini"};
    for (const std::string& value : IniValues(entries["skin.ini"].data)) {
      if (value.ends_with(".png") || value.ends_with(".bmp")) {
        named.insert(value);
      }
    }
    std::set<std::string> present;
    for (const auto& [name, entry] : entries) {
      present.insert(name);
    }
    // Equality works both ways: a named image that is not in the archive and an archived file that
    // nothing names both fail.
    EXPECT_EQ(present, named);
    EXPECT_GE(named.size(), 3u);
  }
}

// The logos, at 96 DPI and at twice the size: 24 bits, BI_RGB rows bottom-up, the disc's gold
// all around the emblem.

struct LogoFile {
  const char* name;
  int width, height;
  // Bitmap rows are padded to a multiple of 4 bytes: 142 pixels take 426 bytes and fill 428, while
  // 284 pixels take exactly 852.
  std::size_t RowBytes() const { return (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4; }
};

const LogoFile kLogos[] = {{"logo.bmp", 142, 111}, {"logo2x.bmp", 284, 222}};
// The file header and the BITMAPINFOHEADER; the pixels follow at once, as these 24-bit files have
// no palette.
constexpr std::size_t kBitmapHeaders = 14 + 40;

struct Rgb {
  std::uint32_t red, green, blue;
  bool operator==(const Rgb&) const = default;
};

Rgb LogoPixel(const LogoFile& logo, const std::string& bmp, int x, int y) {
  // y counts from the top but the rows are stored from the bottom, so the last row comes first.
  // Pixel (0, 0) of logo.bmp is at 54 + 110 * 428 = 47134.
  const std::size_t at = kBitmapHeaders +
                         static_cast<std::size_t>(logo.height - 1 - y) * logo.RowBytes() +
                         static_cast<std::size_t>(x) * 3;
  // The file stores blue, green, red.
  return {Byte(bmp, at + 2), Byte(bmp, at + 1), Byte(bmp, at)};
}

TEST(PayloadLogo, EachIsAnUncompressed24BitBitmapOfItsSize) {
  for (const LogoFile& logo : kLogos) {
    SCOPED_TRACE(logo.name);
    const std::string bmp = ReadFile(kPayload / logo.name);
    // For logo.bmp this is 54 + 428 * 111 = 47562 bytes.
    ASSERT_EQ(bmp.size(), kBitmapHeaders + logo.RowBytes() * logo.height);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    ExpectFields(bmp, 0,
                 {{"file size", 2, 4, static_cast<std::uint32_t>(bmp.size())},
                  {"pixel offset", 10, 4, kBitmapHeaders},
                  {"BITMAPINFOHEADER size", 14, 4, 40},
                  {"width", 18, 4, static_cast<std::uint32_t>(logo.width)},
                  {"height (bottom-up)", 22, 4, static_cast<std::uint32_t>(logo.height)},
                  {"planes", 26, 2, 1},
                  {"bits per pixel", 28, 2, 24},
                  {"compression BI_RGB", 30, 4, 0}});
  }
}

TEST(PayloadLogo, EachShowsAGreyEmblemOnFlatGoldUpToEveryEdge) {
  const Rgb gold{233, 211, 23};
  for (const LogoFile& logo : kLogos) {
    SCOPED_TRACE(logo.name);
    const std::string bmp = ReadFile(kPayload / logo.name);
    // Keeps each LogoPixel call below within the data.
    ASSERT_EQ(bmp.size(), kBitmapHeaders + logo.RowBytes() * logo.height);
    int greys = 0;
    for (int y = 0; y < logo.height; ++y) {
      for (int x = 0; x < logo.width; ++x) {
        const Rgb pixel = LogoPixel(logo, bmp, x, y);
        const bool edge = x == 0 || y == 0 || x == logo.width - 1 || y == logo.height - 1;
        if (edge) {
          EXPECT_EQ(pixel, gold) << "at " << x << "," << y;
        }
        // Counts pixels whose three parts are equal; the gold is not among them.
        greys += pixel.red == pixel.green && pixel.green == pixel.blue;
      }
    }
    // The limit grows with the area: 500 for the small logo and 500 * 2 * 2 = 2000 for the large
    // one. Multiplying before each division keeps the integer results exact.
    EXPECT_GT(greys, 500 * logo.width / 142 * logo.height / 111)
        << "silver and grey pixels of the emblem";
  }
}

// The same design: each pixel of the small logo is close to the mean of the 2 x 2 pixels of the
// large one that it stands for. Centring 100 pixels in 111 rounds the emblem's place up half a
// pixel, so those pixels start one row lower in the large logo.
TEST(PayloadLogo, TwiceTheSizeShowsTheSameDesign) {
  const LogoFile& small = kLogos[0];
  const LogoFile& large = kLogos[1];
  const std::string smallBmp = ReadFile(kPayload / small.name);
  const std::string largeBmp = ReadFile(kPayload / large.name);
  ASSERT_EQ(smallBmp.size(), kBitmapHeaders + small.RowBytes() * small.height);
  ASSERT_EQ(largeBmp.size(), kBitmapHeaders + large.RowBytes() * large.height);
  long long difference = 0;
  // The last row has to be left out: for y = 110 the lower row read from the large logo would be
  // 222, and its rows end at 221. The first is skipped too, which is why the mean is taken over
  // height - 2 rows.
  for (int y = 1; y < small.height - 1; ++y) {
    for (int x = 0; x < small.width; ++x) {
      const Rgb pixel = LogoPixel(small, smallBmp, x, y);
      std::uint32_t green = 0;
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          green += LogoPixel(large, largeBmp, 2 * x + dx, 2 * y + dy + 1).green;
        }
      }
      // Both values become int before the subtraction, as an unsigned difference would wrap when
      // the large logo is brighter.
      difference += std::abs(static_cast<int>(pixel.green) - static_cast<int>(green / 4));
    }
  }
  const double meanDifference =
      static_cast<double>(difference) / ((small.height - 2) * small.width);
  EXPECT_LT(meanDifference, 2) << "mean difference of green, 0 to 255";
}

// The icon: a PNG image of 256 pixels, then BMP-style images of 48, 32 and 16 pixels, all at 32
// bits with alpha.

std::set<std::uint32_t> AlphasOf(const std::string& bgra) {
  std::set<std::uint32_t> alphas;
  // Pixels are four bytes in the order blue, green, red, alpha, so the alphas are at 3, 7, 11 and
  // so on.
  for (std::size_t pixel = 3; pixel < bgra.size(); pixel += 4) {
    alphas.insert(Byte(bgra, pixel));
  }
  return alphas;
}

TEST(PayloadIcon, HoldsA256PixelPngImageThenBmpImagesOf48_32And16Pixels) {
  const std::string ico = ReadFile(kPayload / "MAINICON.ico");
  ExpectFields(ico, 0, {{"reserved", 0, 2, 0}, {"type icon", 2, 2, 1}, {"image count", 4, 2, 4}});
  // In the order of the icon's directory, because entry i is checked against sizes[i].
  const std::uint32_t sizes[] = {256, 48, 32, 16};
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    const std::uint32_t side = sizes[i];
    SCOPED_TRACE(side);
    // The directory follows a 6-byte header with 16 bytes per image, so the third entry is at 38.
    const std::size_t entry = 6 + 16 * i;
    ExpectFields(ico, entry,
                 {{"width (0: 256)", 0, 1, side % 256},
                  {"height (0: 256)", 1, 1, side % 256},
                  {"colour count", 2, 1, 0},
                  {"planes", 4, 2, 1},
                  {"bits per pixel", 6, 2, 32}});
    const std::size_t image_bytes = LittleEndian(ico, entry + 8, 4);
    const std::size_t image = LittleEndian(ico, entry + 12, 4);
    // The entry's size and offset come from the file, so they are checked before the image is read
    // through them.
    ASSERT_LE(image + image_bytes, ico.size());
    if (side == 256) {
      // The PNG signature, then the IHDR chunk: width, height, bit depth 8, colour type 6 (RGBA).
      EXPECT_EQ(ico.substr(image, 8), "\x89PNG\r\n\x1a\n");
      EXPECT_EQ(ico.substr(image + 12, 4), "IHDR");
      EXPECT_EQ(BigEndian32(ico, image + 16), side);
      EXPECT_EQ(BigEndian32(ico, image + 20), side);
      EXPECT_EQ(Byte(ico, image + 24), 8u);
      EXPECT_EQ(Byte(ico, image + 25), 6u);
      // A PNG ends with the IEND chunk: 4 bytes of length, 4 of type and 4 of CRC, which puts the
      // type 8 bytes before the end.
      EXPECT_EQ(ico.substr(image + image_bytes - 8, 4), "IEND");
      continue;
    }
    // The mask has one bit per pixel, and its rows are padded to 4 bytes. For 48 pixels that is 8
    // bytes a row and 384 in all, so the whole image takes 40 + 9216 + 384 = 9640 bytes.
    const std::size_t mask_bytes = (side + 31) / 32 * 4 * side;
    EXPECT_EQ(image_bytes, 40 + side * side * 4 + mask_bytes);
    ExpectFields(ico, image,
                 {{"BITMAPINFOHEADER size, not a PNG", 0, 4, 40},
                  {"width", 4, 4, side},
                  {"height of colour and mask", 8, 4, 2 * side},
                  {"planes", 12, 2, 1},
                  {"bits per pixel", 14, 2, 32},
                  {"compression BI_RGB", 16, 4, 0}});
    // Takes only the colour pixels after the 40-byte header; the mask behind them has no alpha
    // bytes.
    const std::set<std::uint32_t> alphas = AlphasOf(ico.substr(image + 40, side * side * 4));
    EXPECT_TRUE(alphas.count(0) && alphas.count(255)) << "transparent and opaque pixels";
  }
}

}  // namespace
