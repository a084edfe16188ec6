/* The tests' stub: a tiny Windows program with resources of its own (an icon group, a version
   resource, a text of a string type), into which the tests stamp resources. Run as
   "probe TYPE NAME LANGUAGE...", it prints for each triple the size and CRC-32 of its resource of
   that type, name and language ("#" and a number for a numbered type or name), or "missing"; and
   last its PE checksum as its header records it and as imagehlp computes it from its file. */
#include <windows.h>
/* After windows.h, which it needs. */
#include <imagehlp.h>
#include <stdio.h>
#include <stdlib.h>

/* The CRC-32 of zlib, bit by bit. */
static unsigned long Crc32(const unsigned char* bytes, unsigned long size) {
  unsigned long crc = 0xFFFFFFFFul;
  for (unsigned long i = 0; i < size; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc >> 1) ^ (0xEDB88320ul & (0ul - (crc & 1)));
    }
  }
  return ~crc & 0xFFFFFFFFul;
}

static void PrintResource(const char* type, const char* name, const char* language) {
  HRSRC found = FindResourceExA(NULL, type, name, (WORD)atoi(language));
  if (found == NULL) {
    printf("%s %s %s missing\n", type, name, language);
    return;
  }
  const DWORD size = SizeofResource(NULL, found);
  const unsigned char* bytes = LockResource(LoadResource(NULL, found));
  printf("%s %s %s %lu %08lx\n", type, name, language, (unsigned long)size, Crc32(bytes, size));
}

int main(int argc, char** argv) {
  for (int i = 1; i + 2 < argc; i += 3) {
    PrintResource(argv[i], argv[i + 1], argv[i + 2]);
  }
  char path[MAX_PATH];
  DWORD recorded = 0, computed = 0;
  if (GetModuleFileNameA(NULL, path, MAX_PATH) == 0 ||
      MapFileAndCheckSumA(path, &recorded, &computed) != CHECKSUM_SUCCESS) {
    puts("checksum unreadable");
    return 1;
  }
  printf("checksum %08lx %08lx\n", (unsigned long)recorded, (unsigned long)computed);
  return 0;
}
