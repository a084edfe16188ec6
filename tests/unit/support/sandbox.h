// Scratch state for tests that touch the file system or the environment: a fresh temporary
// folder, an environment variable and the working folder, each restored when the test ends.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// A new, empty folder below $TMPDIR (or /tmp), removed with all it holds.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Sets or unsets one environment variable for the test's duration.
class ScopedEnvironmentVariable {
 public:
  ScopedEnvironmentVariable(std::string name, const std::optional<std::string>& value);
  ~ScopedEnvironmentVariable();
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

// Changes the working folder for the test's duration.
class ScopedWorkingFolder {
 public:
  explicit ScopedWorkingFolder(const std::string& path);
  ~ScopedWorkingFolder();
  ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
  ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

 private:
  std::string saved_;
};

// Files of this process stop growing at that size, also for root. The signal that a write past it
// raises (SIGXFSZ) keeps its default action, which ends the process unless the code under test
// keeps it from doing so. For a child process of a death test: it holds to the process's end.
void LimitFileSize(std::size_t bytes);

// The names in a folder, sorted: a temporary file left behind shows here.
std::vector<std::string> NamesIn(const std::string& folder);

// The file's bytes; none when it cannot be read.
std::optional<std::string> FileContents(const std::string& path);
void WriteFileContents(const std::string& path, const std::string& bytes);
