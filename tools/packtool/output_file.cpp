// Writes the tool's output through a temporary file and a rename, so that a failure or a kill
// never leaves a cut-off installer under the output's name and a link there is replaced.
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "pack.h"

namespace {

bool WriteAll(int file, std::span<const unsigned char> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(file, bytes.data(), bytes.size());
    if (written > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(written));
    } else if (written == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

[[noreturn]] void Fail(const std::filesystem::path& output, int error) {
  throw PackError(output, std::string("cannot be written (") + std::strerror(error) + ")");
}

}  // namespace

void WriteOutputFile(const std::filesystem::path& output, std::span<const unsigned char> bytes,
                     mode_t mode) {
  std::string temporary =
      (output.parent_path() / ("." + output.filename().string() + ".XXXXXX")).string();
  const int file = mkstemp(temporary.data());
  if (file == -1) {
    Fail(output, errno);
  }
  // mkstemp gives 0600; the umask is read by setting it, and set back at once.
  const mode_t umask = ::umask(0);
  ::umask(umask);
  bool written = fchmod(file, mode & ~umask) == 0 && WriteAll(file, bytes);
  int error = errno;
  if (close(file) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written && rename(temporary.c_str(), output.c_str()) != 0) {
    written = false;
    error = errno;
  }
  if (!written) {
    unlink(temporary.c_str());
    Fail(output, error);
  }
}
