// The program's failures: an exception that carries the text that the error box shows.
#pragma once

#include <exception>
#include <string>
#include <utility>

// The one exception class that the program throws (besides the library's std::bad_alloc), caught
// as a std::exception. Its own class in place of std::runtime_error, whose constructors bring
// libstdc++'s copy-on-write string and its whole instantiation into the statically linked Windows
// program.
class Failure : public std::exception {
 public:
  explicit Failure(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};
