// The search of an .eh_frame section, as loaded, for the frame description record (FDE) whose
// code range holds an address: each record's length, then the offset of its common record (CIE),
// which gives the encoding of the record's code addresses. Only what GCC emits is read: absolute
// and pc-relative addresses of four bytes or of the pointer's size. Anything else ends the search
// with no record, as a section that cannot be read must not send the unwinder to a wrong handler.
#include "platform/frame_descriptions.h"

#include <cstring>

namespace {

// The encodings of addresses: the low four bits the value's form, the high ones its base.
constexpr unsigned kFormBits = 0x0f;
constexpr unsigned kPointerSized = 0x00;
constexpr unsigned kUnsigned4 = 0x03;
constexpr unsigned kSigned4 = 0x0b;
constexpr unsigned kAbsolute = 0x00;
constexpr unsigned kPcRelative = 0x10;
constexpr unsigned kAligned = 0x50;
constexpr std::uint32_t kCommonRecordId = 0;
// This length says that a 64-bit one follows, which GCC never writes into .eh_frame.
constexpr std::uint32_t kExtendedLength = 0xffffffff;

// Reads the fields of one record, in order, up to the record's end; past its end, or on a form it
// does not know, it fails and reads nothing more.
class FieldReader {
 public:
  FieldReader(const unsigned char* at, const unsigned char* end) : at_(at), end_(end) {}

  bool Failed() const { return at_ == nullptr; }

  unsigned Byte() { return Take(1) ? at_[-1] : 0; }

  // Passes over an unsigned or signed LEB128 number, whose value is not needed.
  void SkipLeb128() {
    while (Take(1) && (at_[-1] & 0x80) != 0) {
    }
  }

  // The characters up to and with the terminating zero.
  const char* Text() {
    const unsigned char* text = at_;
    while (Byte() != 0) {
    }
    return reinterpret_cast<const char*>(text);
  }

  // A value in the form of an encoding's low bits, its base not applied.
  std::uintptr_t Value(unsigned encoding) {
    switch (encoding & kFormBits) {
      case kPointerSized:
        return Read<std::uintptr_t>();
      case kUnsigned4:
        return Read<std::uint32_t>();
      case kSigned4:
        return static_cast<std::uintptr_t>(static_cast<std::intptr_t>(Read<std::int32_t>()));
      default:
        at_ = nullptr;
        return 0;
    }
  }

  // An address in an encoding, with its base: none, or the field's own address.
  std::uintptr_t Address(unsigned encoding) {
    const auto field = reinterpret_cast<std::uintptr_t>(at_);
    const std::uintptr_t value = Value(encoding);
    switch (encoding & ~kFormBits) {
      case kAbsolute:
        return value;
      case kPcRelative:
        return value + field;
      default:
        at_ = nullptr;
        return 0;
    }
  }

 private:
  bool Take(std::size_t count) {
    if (at_ == nullptr || static_cast<std::size_t>(end_ - at_) < count) {
      at_ = nullptr;
      return false;
    }
    at_ += count;
    return true;
  }

  template <typename Number>
  Number Read() {
    Number value{};
    if (Take(sizeof value)) {
      std::memcpy(&value, at_ - sizeof value, sizeof value);
    }
    return value;
  }

  const unsigned char* at_;
  const unsigned char* end_;
};

// The end of the record at `record`, or nullptr where the section ends there (its zero length,
// which crtend.o writes) or the record does not fit in the section or holds no id.
const unsigned char* RecordEnd(const unsigned char* record, const unsigned char* sectionEnd) {
  std::uint32_t length = 0;
  if (sectionEnd - record < 8) {
    return nullptr;
  }
  std::memcpy(&length, record, sizeof length);
  if (length < 4 || length == kExtendedLength ||
      length > static_cast<std::size_t>(sectionEnd - record) - 4) {
    return nullptr;
  }
  return record + 4 + length;
}

// The encoding of the code addresses in the descriptions of the common record at `record`; a
// value the reader fails on where the record cannot be read.
unsigned AddressEncoding(const unsigned char* record, const unsigned char* sectionEnd) {
  constexpr unsigned kUnreadable = kFormBits;
  const unsigned char* end = RecordEnd(record, sectionEnd);
  std::uint32_t id = 1;
  if (end != nullptr) {
    std::memcpy(&id, record + 4, sizeof id);
  }
  if (id != kCommonRecordId) {
    return kUnreadable;
  }
  FieldReader fields(record + 8, end);
  const unsigned version = fields.Byte();
  const char* augmentation = fields.Text();
  fields.SkipLeb128();  // the code's alignment
  fields.SkipLeb128();  // the data's alignment
  if (version == 1) {
    fields.Byte();  // the return address's register
  } else {
    fields.SkipLeb128();
  }
  if (fields.Failed()) {
    return kUnreadable;
  }
  if (augmentation[0] == '\0') {
    return kPointerSized;
  }
  if (augmentation[0] != 'z') {
    return kUnreadable;
  }
  fields.SkipLeb128();  // the length of the augmentation's data, which the letters say in turn
  for (const char* letter = augmentation + 1; *letter != '\0'; ++letter) {
    if (*letter == 'R') {
      const unsigned encoding = fields.Byte();
      return fields.Failed() ? kUnreadable : encoding;
    }
    if (*letter == 'P') {
      const unsigned personality = fields.Byte();
      if ((personality & 0x70) == kAligned) {
        return kUnreadable;
      }
      fields.Value(personality);
    } else if (*letter == 'L') {
      fields.Byte();
    } else if (*letter != 'S') {
      return kUnreadable;
    }
  }
  return kPointerSized;
}

}  // namespace

FrameDescription FindFrameDescription(const unsigned char* section, std::size_t size,
                                      std::uintptr_t pc) {
  const unsigned char* sectionEnd = section + size;
  for (const unsigned char* record = section;
       const unsigned char* end = RecordEnd(record, sectionEnd); record = end) {
    std::uint32_t commonOffset = 0;
    std::memcpy(&commonOffset, record + 4, sizeof commonOffset);
    if (commonOffset == kCommonRecordId) {
      continue;
    }
    // The offset leads back from its own field to a common record earlier in the section.
    if (commonOffset > static_cast<std::size_t>(record + 4 - section)) {
      return {nullptr, 0};
    }
    const unsigned encoding = AddressEncoding(record + 4 - commonOffset, sectionEnd);
    FieldReader fields(record + 8, end);
    const std::uintptr_t begin = fields.Address(encoding);
    const std::uintptr_t range = fields.Value(encoding);
    if (fields.Failed()) {
      return {nullptr, 0};
    }
    if (pc - begin < range) {
      return {record, begin};
    }
  }
  return {nullptr, 0};
}
