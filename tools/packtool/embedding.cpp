// Writes the embedding of a pack for windres (Windows) or for the assembler (Linux).
#include "embedding.h"

#include "pack/checksum_table.h"
#include "pack/format.h"

#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& file, const std::string& bytes) {
  std::ofstream stream(file, std::ios::binary);
  stream << bytes;
  stream.close();
  if (!stream) {
    throw PackError(file, "cannot be written");
  }
}

// A string for windres, which doubles a quote and takes a backslash as an escape.
std::string RcString(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    quoted += c == '"' ? "\"\"" : c == '\\' ? "\\\\" : std::string(1, c);
  }
  return quoted + '"';
}

// A string for the GNU assembler, which takes a backslash as an escape.
std::string AssemblerString(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
    }
    quoted += c;
  }
  return quoted + '"';
}

std::string AbsolutePath(const fs::path& file) {
  return fs::absolute(file).generic_string();
}

// One resource of the Linux table: its bytes are a file's, less the first skippedBytes.
struct EmbeddedFile {
  std::string type;
  std::string name;
  fs::path file;
  std::uintmax_t skippedBytes;
  std::uintmax_t size;
};

std::vector<EmbeddedFile> LinuxResources(const Pack& pack,
                                         const std::vector<ProgramBitmap>& bitmaps,
                                         const fs::path& iconFile) {
  std::vector<EmbeddedFile> resources;
  for (const PackResource& resource : pack.resources) {
    resources.push_back({resource.type, resource.name, resource.file, 0, resource.size});
  }
  for (const ProgramBitmap& bitmap : bitmaps) {
    resources.push_back(
        {kBitmapType, bitmap.name, bitmap.file, kBmpFileHeaderSize, LogoDibSize(bitmap.file)});
  }
  resources.push_back({kIconType, kProgramIconName, iconFile, 0, ReadableFileSize(iconFile)});
  return resources;
}

std::string DataSymbol(std::size_t index) {
  return "kEmbeddedPackData" + std::to_string(index);
}

std::string AssemblyText(const std::vector<EmbeddedFile>& resources) {
  std::ostringstream text;
  text << "/* The bytes of the pack's resources, from kEmbeddedPackBegin to kEmbeddedPackEnd; "
          "pack_table.cpp names them (written by packtool). */\n"
       << "\t.section .rodata\n"
       << "\t.balign 16\n"
       << "\t.globl kEmbeddedPackBegin\n"
       << "kEmbeddedPackBegin:\n";
  for (std::size_t index = 0; index < resources.size(); ++index) {
    const EmbeddedFile& resource = resources[index];
    const std::string symbol = DataSymbol(index);
    text << "\t.balign 16\n"
         << "\t.globl " << symbol << "\n"
         << "\t.type " << symbol << ", @object\n"
         << symbol << ":\n"
         << "\t.incbin " << AssemblerString(AbsolutePath(resource.file));
    if (resource.skippedBytes != 0) {
      text << ", " << resource.skippedBytes;
    }
    text << "\n\t.size " << symbol << ", . - " << symbol << "\n";
  }
  text << "\t.globl kEmbeddedPackEnd\n"
       << "kEmbeddedPackEnd:\n"
       << "\t.section .note.GNU-stack,\"\",@progbits\n";
  return text.str();
}

std::string TableText(const std::vector<EmbeddedFile>& resources) {
  std::ostringstream text;
  text << "// The table of the pack's resources, whose bytes pack.S holds (written by packtool).\n"
       << "#include <iterator>\n\n"
       << "#include \"pack/format.h\"\n\n";
  for (std::size_t index = 0; index < resources.size(); ++index) {
    text << "extern \"C\" const unsigned char " << DataSymbol(index) << "[];\n";
  }
  text << "\nextern \"C\" const EmbeddedResource kEmbeddedPack[] = {\n";
  for (std::size_t index = 0; index < resources.size(); ++index) {
    const EmbeddedFile& resource = resources[index];
    // Names hold no quote and no backslash, so they are C strings as they stand. Each field is
    // named, so that the record and this text cannot drift apart unnoticed.
    text << "    {.type = \"" << resource.type << "\", .name = \"" << resource.name
         << "\", .data = " << DataSymbol(index) << ", .size = " << resource.size << "},\n";
  }
  text << "};\n"
       << "extern \"C\" const std::size_t kEmbeddedPackCount = std::size(kEmbeddedPack);\n";
  return text.str();
}

// Names are quoted so that the preprocessor that windres runs cannot replace one that happens
// to be a macro (WIN32, for one). windres joins a string to a string before it, so each quoted
// name follows a language statement rather than the file name of the line before.
std::string RcScriptText(const Pack& pack, const std::vector<ProgramBitmap>& bitmaps,
                         const fs::path& iconFile) {
  const std::string languageStatement = "LANGUAGE LANG_GERMAN, SUBLANG_GERMAN\n";
  std::ostringstream text;
  text << "// The pack's resources, for windres (written by packtool).\n"
       << "#include <winresrc.h>\n"
       << languageStatement << kProgramIconName << " ICON " << RcString(AbsolutePath(iconFile))
       << "\n";
  for (const ProgramBitmap& bitmap : bitmaps) {
    text << languageStatement << RcString(bitmap.name) << " BITMAP "
         << RcString(AbsolutePath(bitmap.file)) << "\n";
  }
  for (const PackResource& resource : pack.resources) {
    text << languageStatement << RcString(resource.name) << " " << resource.type << " "
         << RcString(AbsolutePath(resource.file)) << "\n";
  }
  return text.str();
}

}  // namespace

void WriteWindowsEmbedding(const Pack& pack, const std::vector<ProgramBitmap>& bitmaps,
                           const fs::path& iconFile, const fs::path& outputFolder) {
  // Checked here so that a bad file fails with its name rather than somewhere in windres.
  for (const ProgramBitmap& bitmap : bitmaps) {
    LogoDibSize(bitmap.file);
  }
  ReadableFileSize(iconFile);
  WriteFile(outputFolder / "pack.rc", RcScriptText(pack, bitmaps, iconFile));
}

void WriteLinuxEmbedding(const Pack& pack, const std::vector<ProgramBitmap>& bitmaps,
                         const fs::path& iconFile, const fs::path& outputFolder) {
  const std::vector<EmbeddedFile> resources = LinuxResources(pack, bitmaps, iconFile);
  WriteFile(outputFolder / "pack.S", AssemblyText(resources));
  WriteFile(outputFolder / "pack_table.cpp", TableText(resources));
}

PackResource WriteChecksumTable(const Pack& pack, const fs::path& outputFolder) {
  std::vector<RecordedChecksum> records;
  for (const PackResource& resource : pack.resources) {
    records.push_back({resource.type, resource.name, FileChecksum(resource.file)});
  }
  const std::vector<unsigned char> table = EncodeChecksumTable(records);
  const fs::path file = outputFolder / "checksums";
  WriteFile(file, std::string(table.begin(), table.end()));
  return {kChecksumsType, kChecksumsName, file, table.size()};
}

void WriteGeneratedManifest(const Pack& pack) {
  if (pack.generatedManifest) {
    WriteFile(pack.resources.front().file, *pack.generatedManifest);
  }
}
