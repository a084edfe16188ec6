// packtool: writes the embedding of the program's own pictures for the Windows or the Linux
// build, which the stub carries; or, for the tests of the compiled embedding, that of a pack folder
// with them.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "embedding.h"
#include "pack.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: packtool windows <pack folder> <logo.bmp> <logo2x.bmp> <icon.ico> <output folder>\n"
    "       packtool linux <pack folder> <logo.bmp> <logo2x.bmp> <icon.ico> <output folder>\n"
    "       packtool windows-program <logo.bmp> <logo2x.bmp> <icon.ico> <output folder>\n"
    "       packtool linux-program <logo.bmp> <logo2x.bmp> <icon.ico> <output folder>\n"
    "Writes pack.rc (windows) or pack.S and pack_table.cpp (linux), and the table of checksums\n"
    "that they embed, into the output folder, and there also the manifest \"contents\" when the\n"
    "pack folder has none. The -program forms embed the logos and the icon alone.\n";

Pack ReadPackFor(const fs::path& packFolder, const fs::path& outputFolder) {
  Pack pack = ReadPack(packFolder, outputFolder / "contents");
  WriteGeneratedManifest(pack);
  pack.resources.push_back(WriteChecksumTable(pack, outputFolder));
  return pack;
}

// The logo, and the logo at twice the size for displays above 150 %.
std::vector<ProgramBitmap> Logos(const std::string& logo, const std::string& logo2x) {
  return {{"LOGO", logo}, {"LOGO2X", logo2x}};
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 6 && args[0] == "windows") {
      WriteWindowsEmbedding(ReadPackFor(args[1], args[5]), Logos(args[2], args[3]), args[4],
                            args[5]);
      return 0;
    }
    if (args.size() == 6 && args[0] == "linux") {
      WriteLinuxEmbedding(ReadPackFor(args[1], args[5]), Logos(args[2], args[3]), args[4], args[5]);
      return 0;
    }
    if (args.size() == 5 && args[0] == "windows-program") {
      WriteWindowsEmbedding(Pack{}, Logos(args[1], args[2]), args[3], args[4]);
      return 0;
    }
    if (args.size() == 5 && args[0] == "linux-program") {
      WriteLinuxEmbedding(Pack{}, Logos(args[1], args[2]), args[3], args[4]);
      return 0;
    }
    std::cerr << kUsage;
    return 2;
  } catch (const std::exception& failure) {
    std::cerr << "packtool: " << failure.what() << "\n";
    return 1;
  }
}
