// The installer's entry point, in place of the C runtime's start-up (crt2.o), which would bring
// in what this program never uses: the command line's parsing into argv, the pseudo-relocation of
// auto-imported data (the link allows none), the TLS support (the program has no thread_local)
// and a filter that turns system exceptions into signals (the program sets no signal handlers).
// Written in C, where a program may call main. msvcrt initialises itself, its heap included, when
// it is loaded, before this runs.
#include <float.h>
#include <stdlib.h>
#include <windows.h>

int main(void);
// From libgcc: the static constructors, which also registers the static destructors with atexit.
void __main(void);
// msvcrt's: a window program's run-time errors (abort's message) are shown in a message box.
void __cdecl __set_app_type(int type);
enum { kWindowProgram = 2 };

// The start-up also held atexit, which the static destructors are registered with: an entry in
// msvcrt's table, which its exit runs.
int atexit(void (*handler)(void)) {
  return _onexit((_onexit_t)handler) == NULL ? -1 : 0;
}

#ifdef __SEH__
// On x86_64 libgcc throws through the system's exception dispatch, with codes of its own. A throw
// that no frame catches comes to the top-level filter; continuing there returns it to libgcc,
// which calls std::terminate and so the program's terminate handler, as the C runtime's filter
// does.
static LONG WINAPI ReturnUncaughtThrowToLibgcc(EXCEPTION_POINTERS* exception) {
  // 'GCC' with the customer bit; the top byte tells throw, unwind and forced unwind apart.
  const DWORD kLibgccCode = 0x20474343, kLibgccMask = 0x20ffffff;
  const EXCEPTION_RECORD* record = exception->ExceptionRecord;
  return (record->ExceptionCode & kLibgccMask) == kLibgccCode &&
                 (record->ExceptionFlags & EXCEPTION_NONCONTINUABLE) == 0
             ? EXCEPTION_CONTINUE_EXECUTION
             : EXCEPTION_CONTINUE_SEARCH;
}
#endif

// Windows enters with the stack at 4-byte alignment on i686, where GCC's code assumes 16.
// exit, not ExitProcess: the atexit handlers and the static destructors run, and msvcrt's files
// are flushed, as after the C runtime's start-up.
__attribute__((force_align_arg_pointer, noreturn)) void ProgramStart(void) {
  __set_app_type(kWindowProgram);
  // The x87 unit as the C runtime leaves it: fninit's 64-bit precision in place of the 53 bits
  // that Windows starts a process with.
  _fpreset();
#ifdef __SEH__
  SetUnhandledExceptionFilter(ReturnUncaughtThrowToLibgcc);
#endif
  // GCC also calls __main at main's top, where it finds the work done; called here, the
  // constructors run before main also should the whole-program optimiser inline main.
  __main();
  exit(main());
}
