// Conversions between UTF-8, UTF-16 and the ANSI code page. A byte that is no character of the
// source encoding becomes U+FFFD, as the system's own conversion makes it.
#include "platform/win32/wide_text.h"

#include "platform/win32/windows_api.h"

namespace {

std::wstring WideFrom(UINT codePage, const std::string& text) {
  if (text.empty()) {
    return {};
  }
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length);
  return wide;
}

}  // namespace

std::wstring WideFromUtf8(const std::string& text) {
  return WideFrom(CP_UTF8, text);
}

std::string Utf8FromWide(const std::wstring& text) {
  if (text.empty()) {
    return {};
  }
  const int size = static_cast<int>(text.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::string Utf8FromAnsi(const std::string& text) {
  return Utf8FromWide(WideFrom(CP_ACP, text));
}
