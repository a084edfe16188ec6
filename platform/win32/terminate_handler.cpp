// The program's own terminate handler, in place of libstdc++'s verbose one of the same name. That
// one names the exception's type through the C++ demangler, which alone would add about 77 KB to
// the statically linked program. This one writes the type as the compiler encodes it and, for a
// std::exception, its message to standard error, and then aborts, as the library's does. Linked as
// an object of the program, it is found before the library's, which is then never linked.
#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  if (type == nullptr) {
    std::fputs("terminate called without an active exception\n", stderr);
    std::abort();
  }
  std::fputs("terminate called after throwing an instance of '", stderr);
  std::fputs(type->name(), stderr);
  std::fputs("'\n", stderr);
  try {
    throw;
  } catch (const std::exception& failure) {
    std::fputs("  what():  ", stderr);
    std::fputs(failure.what(), stderr);
    std::fputs("\n", stderr);
  } catch (...) {
  }
  std::abort();
}

}  // namespace __gnu_cxx
