// The pack at the end of the program's file: its trailer and index read with every number
// checked against the bytes that are there, since a damaged file could hold any.
#include "platform/posix/appended_pack.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "pack/format.h"

namespace {

std::uint64_t LittleEndian(std::span<const unsigned char> bytes) {
  std::uint64_t value = 0;
  for (std::size_t at = bytes.size(); at-- > 0;) {
    value = value << 8 | bytes[at];
  }
  return value;
}

}  // namespace

// The trailer fits the file only when the index ends where the trailer starts and the pack starts
// inside the file.
std::optional<AppendedLayout> ReadAppendedTrailer(std::span<const unsigned char> trailer,
                                                  std::uint64_t fileSize) {
  if (trailer.size() != kAppendedTrailerSize || fileSize < kAppendedTrailerSize ||
      !std::ranges::equal(trailer.first(kAppendedPackMagic.size()), kAppendedPackMagic)) {
    return std::nullopt;
  }
  const AppendedLayout layout{LittleEndian(trailer.subspan(8, 8)),
                              LittleEndian(trailer.subspan(16, 8)),
                              LittleEndian(trailer.subspan(24, 8))};
  const std::uint64_t beforeTrailer = fileSize - kAppendedTrailerSize;
  if (layout.packOffset > beforeTrailer) {
    return std::nullopt;
  }
  const std::uint64_t packSize = beforeTrailer - layout.packOffset;
  if (layout.indexOffset > packSize || layout.indexSize != packSize - layout.indexOffset) {
    return std::nullopt;
  }
  return layout;
}

// Each record's fixed part and its type and name must lie within the index, which they fill.
std::optional<std::vector<AppendedRecord>> ReadAppendedIndex(std::span<const unsigned char> index) {
  std::vector<AppendedRecord> records;
  while (!index.empty()) {
    if (index.size() < kAppendedRecordSize) {
      return std::nullopt;
    }
    const std::uint64_t typeSize = LittleEndian(index.subspan(0, 4));
    const std::uint64_t nameSize = LittleEndian(index.subspan(4, 4));
    AppendedRecord record;
    record.offset = LittleEndian(index.subspan(8, 8));
    record.size = LittleEndian(index.subspan(16, 8));
    index = index.subspan(kAppendedRecordSize);
    if (typeSize > index.size() || nameSize > index.size() - typeSize) {
      return std::nullopt;
    }
    const auto text = reinterpret_cast<const char*>(index.data());
    record.type.assign(text, typeSize);
    record.name.assign(text + typeSize, nameSize);
    index = index.subspan(typeSize + nameSize);
    records.push_back(std::move(record));
  }
  return records;
}

// The stretch from the page that holds the pack's start to the file's end is mapped; the file
// is closed at once, as the mapping holds it. A file that cannot be opened, read or mapped, or
// whose trailer or index does not fit, carries no pack.
AppendedPack AppendedPack::Map(const char* path) {
  AppendedPack pack;
  const int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file == -1) {
    return pack;
  }
  struct stat status;
  unsigned char trailer[kAppendedTrailerSize];
  std::optional<AppendedLayout> layout;
  if (fstat(file, &status) == 0 && S_ISREG(status.st_mode) &&
      static_cast<std::uint64_t>(status.st_size) >= kAppendedTrailerSize &&
      pread(file, trailer, sizeof trailer, status.st_size - kAppendedTrailerSize) ==
          static_cast<ssize_t>(sizeof trailer)) {
    layout = ReadAppendedTrailer(trailer, static_cast<std::uint64_t>(status.st_size));
  }
  if (!layout) {
    close(file);
    return pack;
  }
  const auto pageSize = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  const std::uint64_t mapStart = layout->packOffset / pageSize * pageSize;
  const std::size_t mapSize = static_cast<std::size_t>(status.st_size) - mapStart;
  void* mapping =
      mmap(nullptr, mapSize, PROT_READ, MAP_PRIVATE, file, static_cast<off_t>(mapStart));
  close(file);
  if (mapping == MAP_FAILED) {
    return pack;
  }
  const auto packStart =
      static_cast<const unsigned char*>(mapping) + (layout->packOffset - mapStart);
  std::optional<std::vector<AppendedRecord>> records =
      ReadAppendedIndex({packStart + layout->indexOffset, layout->indexSize});
  if (!records) {
    munmap(mapping, mapSize);
    return pack;
  }
  pack.mapping_ = mapping;
  pack.mappingSize_ = mapSize;
  pack.bytes_ = {packStart, layout->indexOffset};
  pack.records_ = std::move(*records);
  return pack;
}

// The mapping is read-only and private, so no page of it was ever written: dropping a page loses
// nothing, also one that it shares with a neighbouring resource. The stretch is widened to whole
// pages within the mapping.
void AppendedPack::LeaveOut(std::span<const unsigned char> bytes) const {
  const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto mappingStart = reinterpret_cast<std::uintptr_t>(mapping_);
  const auto start = reinterpret_cast<std::uintptr_t>(bytes.data()) / pageSize * pageSize;
  const auto end = std::min(reinterpret_cast<std::uintptr_t>(bytes.data() + bytes.size()),
                            mappingStart + mappingSize_);
  if (mapping_ != nullptr && start >= mappingStart && end > start) {
    madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
  }
}

AppendedPack::AppendedPack(AppendedPack&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      mappingSize_(std::exchange(other.mappingSize_, 0)),
      bytes_(std::exchange(other.bytes_, {})),
      records_(std::move(other.records_)) {}

AppendedPack& AppendedPack::operator=(AppendedPack&& other) noexcept {
  std::swap(mapping_, other.mapping_);
  std::swap(mappingSize_, other.mappingSize_);
  std::swap(bytes_, other.bytes_);
  std::swap(records_, other.records_);
  return *this;
}

AppendedPack::~AppendedPack() {
  if (mapping_ != nullptr) {
    munmap(mapping_, mappingSize_);
  }
}
