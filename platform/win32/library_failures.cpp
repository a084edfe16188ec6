// The C++ library's helpers that throw for the containers and strings, in place of libstdc++'s,
// and the exception-handling state that throwing and catching keep. The library's helpers sit in
// one object with all the others of their kind, whose std::logic_error and std::out_of_range
// bring the library's copy-on-write string and both strings' whole explicit instantiations into
// the statically linked program (the linker keeps every function of an object whose unwind table
// it keeps). These throw the program's own Failure with the library's texts, and std::bad_alloc
// as the library does, so a failure reaches the error box as before. Linked as an object of the
// program, as the terminate handler is; a helper missing here would bring the library's object
// back, and the link would fail on the ones defined twice.
#include <cstdarg>
#include <cstddef>
#include <new>
#include <string>

#include "platform/failure.h"

namespace {

// The library's message format of an index out of range: %s, %zu and %%, as its own formatter
// reads them.
std::string FormatOutOfRange(const char* format, va_list arguments) {
  std::string text;
  for (const char* at = format; *at != '\0'; ++at) {
    if (at[0] == '%' && at[1] == 's') {
      text += va_arg(arguments, const char*);
      ++at;
    } else if (at[0] == '%' && at[1] == 'z' && at[2] == 'u') {
      text += std::to_string(va_arg(arguments, std::size_t));
      at += 2;
    } else if (at[0] == '%' && at[1] == '%') {
      text += '%';
      ++at;
    } else {
      text += *at;
    }
  }
  return text;
}

}  // namespace

namespace std {

void __throw_bad_alloc() {
  throw bad_alloc();
}

void __throw_bad_array_new_length() {
  throw bad_array_new_length();
}

void __throw_length_error(const char* message) {
  throw Failure(message);
}

void __throw_logic_error(const char* message) {
  throw Failure(message);
}

void __throw_out_of_range_fmt(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::string text = FormatOutOfRange(format, arguments);
  va_end(arguments);
  throw Failure(std::move(text));
}

}  // namespace std

// The exception-handling state of the one thread that throws, as the C++ ABI lays it out: the
// caught exceptions' stack and the count of those thrown and not yet caught. The library's own
// keeps one per thread in emulated thread-local storage, whose code this single-threaded program
// does not need.
namespace __cxxabiv1 {

struct __cxa_exception;
struct __cxa_eh_globals {
  __cxa_exception* caughtExceptions;
  unsigned int uncaughtExceptions;
};

namespace {
__cxa_eh_globals exceptionState;
}

extern "C" __cxa_eh_globals* __cxa_get_globals() noexcept {
  return &exceptionState;
}

extern "C" __cxa_eh_globals* __cxa_get_globals_fast() noexcept {
  return &exceptionState;
}

}  // namespace __cxxabiv1
