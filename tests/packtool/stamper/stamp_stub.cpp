// stamp_stub: the PE writer of the pack tool run on files, for the tests under Wine: adds each
// file as a resource of the given type and name to the stub and writes the result.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/packtool/pe_stamp.h"

namespace {

std::vector<unsigned char> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw std::runtime_error("cannot open " + path);
  }
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2 || args.size() % 3 != 2) {
    std::cerr << "usage: stamp_stub <stub> <output> [<type> <name> <file>]...\n";
    return 2;
  }
  try {
    std::vector<StampResource> resources;
    for (std::size_t i = 2; i < args.size(); i += 3) {
      resources.push_back({args[i], args[i + 1], ReadFile(args[i + 2])});
    }
    const std::vector<unsigned char> stamped = StampResources(ReadFile(args[0]), resources);
    std::ofstream out(args[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(stamped.data()),
              static_cast<std::streamsize>(stamped.size()));
    return out ? 0 : 1;
  } catch (const std::exception& failure) {
    std::cerr << "stamp_stub: " << failure.what() << "\n";
    return 1;
  }
}
