// wine_helper: the Win32 side of the installer's end-to-end tests under Wine. It finds the
// installer's window ("Form1") and its error box, reads their state and texts, sends the messages
// that the system or another program would send, holds a file in the ways another program reads
// it, starts the installer in a show state (waiting for its end, or beside a window of its own that
// is active) and keeps a window of its own below the installer's.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/wide_text.h"

namespace {

constexpr DWORD kPatienceMs = 120000;
constexpr DWORD kPollMs = 10;

HWND FindForm() {
  return FindWindowA(nullptr, "Form1");
}

// The window's text as UTF-8, read with the wide call, so that no letter is lost to a code page.
std::string TextOf(HWND hwnd) {
  wchar_t text[1024] = L"";
  SendMessageW(hwnd, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text));
  return Utf8FromWide(text);
}

std::string ClassOf(HWND hwnd) {
  char name[256] = "";
  GetClassNameA(hwnd, name, sizeof name);
  return name;
}

// Polls until the test holds; false after the patience runs out.
template <class Test>
bool AwaitCondition(Test test) {
  for (DWORD waited = 0; waited < kPatienceMs; waited += kPollMs) {
    if (test()) {
      return true;
    }
    Sleep(kPollMs);
  }
  return false;
}

bool FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

struct ErrorBoxSearch {
  DWORD process;
  HWND found;
};

BOOL CALLBACK FindErrorBoxOf(HWND hwnd, LPARAM lParam) {
  auto* search = reinterpret_cast<ErrorBoxSearch*>(lParam);
  DWORD process = 0;
  GetWindowThreadProcessId(hwnd, &process);
  if (process == search->process && ClassOf(hwnd) == "#32770" && IsWindowVisible(hwnd)) {
    search->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

// The dialog box of the installer's process: the message box.
HWND FindErrorBox(HWND form) {
  ErrorBoxSearch search{0, nullptr};
  GetWindowThreadProcessId(form, &search.process);
  EnumWindows(&FindErrorBoxOf, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

BOOL CALLBACK CollectStaticText(HWND hwnd, LPARAM lParam) {
  if (ClassOf(hwnd) == "Static") {
    const std::string text = TextOf(hwnd);
    if (!text.empty()) {
      *reinterpret_cast<std::string*>(lParam) = text;
    }
  }
  return TRUE;
}

// "error_box_text=<text>" for each installer's error box, whichever installer's window is found
// first: two installers may run at once.
BOOL CALLBACK PrintAnyErrorBoxText(HWND hwnd, LPARAM) {
  if (ClassOf(hwnd) == "#32770" && IsWindowVisible(hwnd) && TextOf(hwnd) == "Quorvel Frostlark") {
    std::string text;
    EnumChildWindows(hwnd, &CollectStaticText, reinterpret_cast<LPARAM>(&text));
    std::printf("error_box_text=%s\n", text.c_str());
  }
  return TRUE;
}

// Prints one line per fact, "name=value", for the tests to grep.
int PrintState() {
  HWND form = FindForm();
  if (form == nullptr) {
    std::printf("form=absent\n");
    return 0;
  }
  RECT rect;
  GetWindowRect(form, &rect);
  HWND owner = GetWindow(form, GW_OWNER);
  std::printf("form=present\nvisible=%d\nenabled=%d\nactive=%d\n", IsWindowVisible(form) ? 1 : 0,
              IsWindowEnabled(form) ? 1 : 0, GetForegroundWindow() == form ? 1 : 0);
  std::printf("rect=%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left,
              rect.bottom - rect.top);
  std::printf("error_box=%d\n", FindErrorBox(form) != nullptr ? 1 : 0);
  EnumWindows(&PrintAnyErrorBoxText, 0);
  std::printf("foreground_class=%s\n", ClassOf(GetForegroundWindow()).c_str());
  std::printf("style_popup=%d\nexstyle_appwindow=%d\n",
              (GetWindowLongA(form, GWL_STYLE) & WS_POPUP) != 0 ? 1 : 0,
              (GetWindowLongA(form, GWL_EXSTYLE) & WS_EX_APPWINDOW) != 0 ? 1 : 0);
  if (owner != nullptr) {
    std::printf("owner_text=%s\nowner_visible=%d\nowner_iconic=%d\nowner_owned=%d\n",
                TextOf(owner).c_str(), IsWindowVisible(owner) ? 1 : 0, IsIconic(owner) ? 1 : 0,
                GetWindow(owner, GW_OWNER) != nullptr ? 1 : 0);
  }
  return 0;
}

// Waits for the installer's form and its error box.
bool AwaitErrorBox(HWND& form, HWND& box) {
  if (!AwaitCondition([&] {
        form = FindForm();
        box = form != nullptr ? FindErrorBox(form) : nullptr;
        return box != nullptr;
      })) {
    std::fprintf(stderr, "no error box\n");
    return false;
  }
  return true;
}

bool PressOk(HWND box) {
  SendMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  if (!AwaitCondition([&] { return !IsWindow(box); })) {
    std::fprintf(stderr, "the error box stayed\n");
    return false;
  }
  return true;
}

// Prints the error box's caption and text, whether it is owned by the form and whether the form
// is disabled meanwhile; with "dismiss" it then presses OK.
int ReadErrorBox(bool dismiss) {
  HWND form = nullptr;
  HWND box = nullptr;
  if (!AwaitErrorBox(form, box)) {
    return 1;
  }
  std::string text;
  EnumChildWindows(box, &CollectStaticText, reinterpret_cast<LPARAM>(&text));
  std::printf("caption=%s\ntext=%s\nowner_is_form=%d\nform_enabled=%d\n", TextOf(box).c_str(),
              text.c_str(), GetWindow(box, GW_OWNER) == form ? 1 : 0,
              IsWindowEnabled(form) ? 1 : 0);
  std::fflush(stdout);
  return dismiss && !PressOk(box) ? 1 : 0;
}

struct TopLevelSearch {
  DWORD process;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectVisibleTopLevel(HWND hwnd, LPARAM lParam) {
  auto* search = reinterpret_cast<TopLevelSearch*>(lParam);
  DWORD process = 0;
  GetWindowThreadProcessId(hwnd, &process);
  if (process == search->process && IsWindowVisible(hwnd)) {
    search->found.push_back(hwnd);
  }
  return TRUE;
}

// "<when> <class> enabled=<0 or 1>" for every visible top-level window of the form's process but
// the box.
void PrintEnabledWindows(const char* when, HWND form, HWND box) {
  TopLevelSearch search{0, {}};
  GetWindowThreadProcessId(form, &search.process);
  EnumWindows(&CollectVisibleTopLevel, reinterpret_cast<LPARAM>(&search));
  for (HWND hwnd : search.found) {
    if (hwnd != box) {
      std::printf("%s %s enabled=%d\n", when, ClassOf(hwnd).c_str(), IsWindowEnabled(hwnd) ? 1 : 0);
    }
  }
  std::fflush(stdout);
}

// With the error box open: which windows are enabled, and whether the box outlives the close
// requests that the taskbar's Close and other programs send to the application window and to the
// form. Then OK, and whether the form is active and the windows enabled again.
int CheckErrorBoxBlocks() {
  HWND form = nullptr;
  HWND box = nullptr;
  if (!AwaitErrorBox(form, box)) {
    return 1;
  }
  PrintEnabledWindows("open", form, box);
  HWND application = GetWindow(form, GW_OWNER);
  PostMessageA(application, WM_SYSCOMMAND, SC_CLOSE, 0);
  PostMessageA(application, WM_CLOSE, 0, 0);
  PostMessageA(form, WM_CLOSE, 0, 0);
  Sleep(2000);  // the time that the program is given to end, if it would
  const bool boxStayed = IsWindow(box) && IsWindowVisible(box);
  std::printf("box_after_close_requests=%d\n", boxStayed ? 1 : 0);
  if (!boxStayed || !PressOk(box)) {
    return 1;
  }
  const bool active = AwaitCondition([&] { return GetForegroundWindow() == form; });
  std::printf("form_active_after=%d\n", active ? 1 : 0);
  PrintEnabledWindows("after", form, nullptr);
  return 0;
}

// --- A window of the helper's own ---

// Clicks that reach the window are printed as "click=<x> <y>" in screen pixels (the window lies
// at the screen's origin); a click does not activate it, so that it stays below the installer.
LRESULT CALLBACK OwnWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_LBUTTONDOWN:
      std::printf("click=%d %d\n", static_cast<short>(LOWORD(lParam)),
                  static_cast<short>(HIWORD(lParam)));
      std::fflush(stdout);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND CreateOwnWindow(DWORD exStyle, int width, int height) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &OwnWindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  windowClass.lpszClassName = L"WineHelperWindow";
  RegisterClassW(&windowClass);
  return CreateWindowExW(exStyle, windowClass.lpszClassName, L"wine_helper", WS_POPUP, 0, 0, width,
                         height, nullptr, nullptr, windowClass.hInstance, nullptr);
}

void DispatchOwnMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    DispatchMessageW(&message);
  }
}

// Polls like AwaitCondition, dispatching the helper's own messages meanwhile.
template <class Test>
bool AwaitDispatching(Test test) {
  return AwaitCondition([&] {
    DispatchOwnMessages();
    return test();
  });
}

// Starts the program as a shortcut or the taskbar would, in the given show state.
bool StartProgram(int showState, const std::string& program, PROCESS_INFORMATION& process) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(showState);
  std::wstring commandLine = L"\"" + WideFromUtf8(program) + L"\"";
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "cannot start %s: %lu\n", program.c_str(), GetLastError());
    return false;
  }
  CloseHandle(process.hThread);
  return true;
}

// "run <show state> <program>": the program's exit code once it has ended.
int RunInShowState(int showState, const std::string& program) {
  PROCESS_INFORMATION process{};
  if (!StartProgram(showState, program, process)) {
    return 1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 1;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hProcess);
  return static_cast<int>(exitCode);
}

// "start <show state> <program> <release file>": the helper's window is active when the program
// is started with that show state; "started" once the form is visible. The window stays until the
// release file appears.
int StartInShowState(int showState, const std::string& program, const std::string& releaseFile) {
  HWND own = CreateOwnWindow(0, 200, 100);
  ShowWindow(own, SW_SHOW);
  SetForegroundWindow(own);
  if (!AwaitDispatching([&] { return GetForegroundWindow() == own; })) {
    std::fprintf(stderr, "the helper's window did not become active\n");
    return 1;
  }
  PROCESS_INFORMATION process{};
  if (!StartProgram(showState, program, process)) {
    return 1;
  }
  CloseHandle(process.hProcess);
  if (!AwaitDispatching([] {
        HWND form = FindForm();
        return form != nullptr && IsWindowVisible(form);
      })) {
    std::fprintf(stderr, "the form was not shown\n");
    return 1;
  }
  std::printf("started\n");
  std::fflush(stdout);
  AwaitDispatching([&] { return FileExists(releaseFile); });
  return 0;
}

// "below <release file>": a window over the whole screen that is never activated, so that the
// installer's windows lie above it; "ready" once it is shown, then the clicks that reach it.
int RecordClicksBelow(const std::string& releaseFile) {
  HWND own = CreateOwnWindow(WS_EX_NOACTIVATE, GetSystemMetrics(SM_CXSCREEN),
                             GetSystemMetrics(SM_CYSCREEN));
  ShowWindow(own, SW_SHOWNA);
  DispatchOwnMessages();
  std::printf("ready\n");
  std::fflush(stdout);
  AwaitDispatching([&] { return FileExists(releaseFile); });
  return 0;
}

int PrintErrorText(DWORD code) {
  char text[1024];
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, code, 0, text, sizeof text, nullptr);
  std::fwrite(text, 1, length, stdout);
  return 0;
}

// The ways in which another program holds a file that it reads, as the host product holds a skin
// or a sound: the sharing of its open, and whether it reads through a mapped view, and then
// whether it keeps its handle of the file or only the view.
struct HoldWay {
  const char* name;
  DWORD sharing;
  bool mapped;
  bool keepsHandle;
};

constexpr HoldWay kHoldWays[] = {
    {"unshared", 0, false, true},
    {"read-shared", FILE_SHARE_READ, false, true},
    {"read-delete-shared", FILE_SHARE_READ | FILE_SHARE_DELETE, false, true},
    {"mapped", FILE_SHARE_READ, true, true},
    {"mapped-view-only", FILE_SHARE_READ, true, false},
};

const HoldWay* FindHoldWay(const std::string& name) {
  for (const HoldWay& way : kHoldWays) {
    if (name == way.name) {
      return &way;
    }
  }
  return nullptr;
}

// "hold <way> <path> <release file>": holds the existing file in that way, "held" once it does,
// until the release file appears.
int Hold(const HoldWay& way, const std::string& path, const std::string& releaseFile) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, way.sharing, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "cannot open %s: %lu\n", path.c_str(), GetLastError());
    return 1;
  }
  const void* view = nullptr;
  if (way.mapped) {
    // The view keeps the mapping, and the mapping the file, after their handles are closed.
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    view = mapping != nullptr ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
    if (view == nullptr) {
      std::fprintf(stderr, "cannot map %s: %lu\n", path.c_str(), GetLastError());
      return 1;
    }
    CloseHandle(mapping);
  }
  if (!way.keepsHandle) {
    CloseHandle(file);
    file = nullptr;
  }
  std::printf("held\n");
  std::fflush(stdout);
  AwaitCondition([&] { return FileExists(releaseFile); });
  if (view != nullptr) {
    UnmapViewOfFile(view);
  }
  if (file != nullptr) {
    CloseHandle(file);
  }
  return 0;
}

// The log-off: the question, whose answer is printed, then the end. The installer ends its
// process inside the second message, so that send returns without an answer.
int EndSession(HWND form) {
  const LRESULT agreed = SendMessageA(form, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
  std::printf("query_end_session=%ld\n", static_cast<long>(agreed));
  std::fflush(stdout);
  SendMessageA(form, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  return 0;
}

int Run(std::vector<std::string> args);

// The system time as Unix seconds, the clock that the shell's date reads.
int PrintNow() {
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  const ULONGLONG ticks = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  constexpr ULONGLONG kUnixEpoch = 116444736000000000ull;  // 1970-01-01 in 100 ns ticks
  const ULONGLONG sinceEpoch = ticks - kUnixEpoch;
  std::printf("%llu.%07llu\n", sinceEpoch / 10000000, sinceEpoch % 10000000);
  return 0;
}

// "await-visible <command...>", "await-active <command...>" and "await-file <path>
// <command...>" wait, then run the command.
int AwaitThen(const std::vector<std::string>& args, std::size_t commandAt, bool awaited) {
  if (!awaited) {
    std::fprintf(stderr, "gave up waiting for %s\n", args[0].c_str());
    return 1;
  }
  return commandAt < args.size() ? Run(std::vector<std::string>(
                                       args.begin() + static_cast<long>(commandAt), args.end()))
                                 : 0;
}

int Run(std::vector<std::string> args) {
  const std::string command = args.empty() ? "" : args[0];
  if (command == "await-visible") {
    return AwaitThen(args, 1, AwaitCondition([] {
                       HWND form = FindForm();
                       return form != nullptr && IsWindowVisible(form);
                     }));
  }
  if (command == "await-active") {
    return AwaitThen(args, 1, AwaitCondition([] {
                       HWND form = FindForm();
                       return form != nullptr && GetForegroundWindow() == form;
                     }));
  }
  if (command == "await-file" && args.size() >= 2) {
    return AwaitThen(args, 2, AwaitCondition([&] { return FileExists(args[1]); }));
  }
  // "ready <command...>" says that the helper runs, then runs the command.
  if (command == "ready") {
    std::printf("ready\n");
    std::fflush(stdout);
    return AwaitThen(args, 1, true);
  }
  if (command == "now") {
    return PrintNow();
  }
  if (command == "state") {
    return PrintState();
  }
  if (command == "error-box") {
    return ReadErrorBox(args.size() > 1 && args[1] == "dismiss");
  }
  if (command == "error-box-blocks") {
    return CheckErrorBoxBlocks();
  }
  if (command == "run" && args.size() == 3) {
    return RunInShowState(std::atoi(args[1].c_str()), args[2]);
  }
  if (command == "start" && args.size() == 4) {
    return StartInShowState(std::atoi(args[1].c_str()), args[2], args[3]);
  }
  if (command == "below" && args.size() == 2) {
    return RecordClicksBelow(args[1]);
  }
  if (command == "error-text" && args.size() == 2) {
    return PrintErrorText(static_cast<DWORD>(std::strtoul(args[1].c_str(), nullptr, 10)));
  }
  if (command == "hold" && args.size() == 4 && FindHoldWay(args[1]) != nullptr) {
    return Hold(*FindHoldWay(args[1]), args[2], args[3]);
  }
  HWND form = FindForm();
  if (form == nullptr) {
    std::fprintf(stderr, "no window Form1\n");
    return 1;
  }
  if (command == "close") {
    return PostMessageA(form, WM_CLOSE, 0, 0) ? 0 : 1;
  }
  if (command == "end-session") {
    return EndSession(form);
  }
  // What the taskbar sends when the user restores the program: to the form's owner, which
  // carries the taskbar entry.
  if (command == "restore") {
    return PostMessageA(GetWindow(form, GW_OWNER), WM_SYSCOMMAND, SC_RESTORE, 0) ? 0 : 1;
  }
  std::fprintf(stderr,
               "usage: wine_helper state | error-box [dismiss] | error-box-blocks |\n"
               "       error-text <code> | run <show state> <program> |\n"
               "       start <show state> <program> <release file> |\n"
               "       below <release file> |\n"
               "       hold unshared|read-shared|read-delete-shared|mapped|mapped-view-only\n"
               "            <path> <release file> |\n"
               "       close | end-session | restore | now |\n"
               "       ready <command...> |\n"
               "       await-visible <command...> | await-active <command...> |\n"
               "       await-file <path> <command...>\n");
  return 2;
}

}  // namespace

// Lines end in LF alone, as the shell scripts that read them expect.
int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  return Run(std::vector<std::string>(argv + 1, argv + argc));
}
