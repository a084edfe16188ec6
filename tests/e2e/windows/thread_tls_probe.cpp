// thread_tls_probe: whether the threads of a 32-bit Linux process keep their own TLS descriptors,
// as the Linux kernel keeps them; exit code 0 if they do, 1 if they share them. 32-bit Wine reloads
// %fs (the thread's TEB) and %gs (glibc's thread data) from their selectors in its signal handlers
// and context switches; where the emulator keeps one descriptor table for the whole process (qemu's
// user mode), a thread that reloads them gets the newest thread's TEB and thread data.
// A static 32-bit program without a C library (the host compiler lacks a 32-bit one): one thread
// sets its descriptor and %gs, a second thread sets its own in the same entry, as glibc does for
// every thread, and the first reloads %gs and reads what it points at.

namespace {

// The layout of the kernel's struct user_desc; kFlatFlags: 32-bit, in pages, usable.
struct UserDesc {
  unsigned entry;
  unsigned base;
  unsigned limit;
  unsigned flags;
};
constexpr unsigned kFlatFlags = 0x51;
constexpr long kExit = 1, kWrite = 4, kClone = 120, kSchedYield = 158, kSetThreadArea = 243,
               kExitGroup = 252;
// CLONE_VM, CLONE_FS, CLONE_FILES, CLONE_SIGHAND, CLONE_THREAD and CLONE_SYSVSEM: a thread.
constexpr long kThreadFlags = 0x100 | 0x200 | 0x400 | 0x800 | 0x10000 | 0x40000;

unsigned firstBlock[4] = {0xAAAA};
unsigned secondBlock[4] = {0xBBBB};
alignas(16) char secondStack[16384];
volatile int secondReady = 0;
unsigned entry = 0;

long Call(long number, long argument) {
  long result;
  asm volatile("int $0x80" : "=a"(result) : "a"(number), "b"(argument) : "memory");
  return result;
}

void Print(const char* text, unsigned value) {
  char line[80];
  int length = 0;
  while (*text != '\0') {
    line[length++] = *text++;
  }
  for (int shift = 12; shift >= 0; shift -= 4) {
    line[length++] = "0123456789ABCDEF"[(value >> shift) & 15];
  }
  line[length++] = '\n';
  long result;
  asm volatile("int $0x80" : "=a"(result) : "a"(kWrite), "b"(1), "c"(line), "d"(length) : "memory");
}

// Sets the entry's base (a free entry is chosen the first time) and loads %gs with it.
void UseBlock(unsigned* block) {
  UserDesc desc{entry, reinterpret_cast<unsigned>(block), 0xfffff, kFlatFlags};
  if (Call(kSetThreadArea, reinterpret_cast<long>(&desc)) != 0) {
    Call(kExitGroup, 2);
  }
  entry = desc.entry;
  asm volatile("movw %w0, %%gs" : : "r"(entry * 8 + 3));
}

unsigned ReloadedGsWord() {
  unsigned value;
  asm volatile("movw %w1, %%gs\n\tmovl %%gs:0, %0" : "=r"(value) : "r"(entry * 8 + 3));
  return value;
}

}  // namespace

extern "C" [[noreturn]] void SecondThread() {
  UseBlock(secondBlock);
  secondReady = 1;
  for (;;) {
    Call(kExit, 0);  // this thread only
  }
}

extern "C" [[noreturn]] void _start() {
  entry = static_cast<unsigned>(-1);
  UseBlock(firstBlock);
  // The child starts on its own stack at the instruction after the call and calls SecondThread.
  asm volatile(
      "int $0x80\n\t"
      "testl %%eax, %%eax\n\t"
      "jnz 1f\n\t"
      "call SecondThread\n"
      "1:"
      :
      : "a"(kClone), "b"(kThreadFlags), "c"(secondStack + sizeof secondStack), "d"(0), "S"(0),
        "D"(0)
      : "memory");
  while (secondReady == 0) {
    Call(kSchedYield, 0);
  }
  const unsigned seen = ReloadedGsWord();
  Print("first thread's block after the second thread set its own: ", seen);
  Call(kExitGroup, seen == firstBlock[0] ? 0 : 1);
  for (;;) {
  }
}
