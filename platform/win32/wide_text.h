// Text at the edge of the Windows back end: the portable code holds UTF-8, the wide calls want
// UTF-16.
#pragma once

#include <string>

std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const std::wstring& text);
// Text in the system's ANSI code page, as UTF-8.
std::string Utf8FromAnsi(const std::string& text);
