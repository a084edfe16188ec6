// The pack added to the end of the Linux program's file (its layout: pack/format.h), found through
// the file's trailer and mapped read-only where it lies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// One record of the index: the resource's bytes are [offset, offset + size) of the pack's
// resources, as far as the record tells; the lookup checks that before it reads them.
struct AppendedRecord {
  std::string type;
  std::string name;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;

  friend bool operator==(const AppendedRecord&, const AppendedRecord&) = default;
};

// Where the trailer puts the pack and its index.
struct AppendedLayout {
  std::uint64_t packOffset = 0;   // in the file
  std::uint64_t indexOffset = 0;  // from the pack's start; the resources' bytes end there
  std::uint64_t indexSize = 0;

  friend bool operator==(const AppendedLayout&, const AppendedLayout&) = default;
};

std::optional<AppendedLayout> ReadAppendedTrailer(std::span<const unsigned char> trailer,
                                                  std::uint64_t fileSize);
std::optional<std::vector<AppendedRecord>> ReadAppendedIndex(std::span<const unsigned char> index);

// The pack of one file, mapped until this object goes; empty when the file carries none.
class AppendedPack {
 public:
  AppendedPack() = default;
  static AppendedPack Map(const char* path);
  AppendedPack(AppendedPack&& other) noexcept;
  AppendedPack& operator=(AppendedPack&& other) noexcept;
  ~AppendedPack();

  // The resources' bytes: every record must lie within them.
  std::span<const unsigned char> Bytes() const { return bytes_; }
  const std::vector<AppendedRecord>& Records() const { return records_; }
  // Takes the pages that hold these bytes of the pack out of the program's memory; the next read
  // of them maps them again from the file, which the system's cache most likely still holds.
  void LeaveOut(std::span<const unsigned char> bytes) const;

 private:
  void* mapping_ = nullptr;
  std::size_t mappingSize_ = 0;
  std::span<const unsigned char> bytes_;
  std::vector<AppendedRecord> records_;
};
