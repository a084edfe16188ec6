// wine_reader: a small screen reader for the installer's end-to-end tests under Wine. It reads
// what Microsoft Active Accessibility gives of the installer's window (AccessibleObjectFromWindow,
// AccessibleChildren) and follows a whole run through an out-of-context WinEvent hook, as a
// screen reader does, and prints one line per fact for the tests to compare.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h.
#include <oleacc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32/wide_text.h"

namespace {

constexpr DWORD kPatienceMs = 120000;
constexpr DWORD kPollMs = 10;

std::string RoleName(long role) {
  switch (role) {
    case ROLE_SYSTEM_CLIENT:
      return "client";
    case ROLE_SYSTEM_WINDOW:
      return "window";
    case ROLE_SYSTEM_DIALOG:
      return "dialog";
    case ROLE_SYSTEM_STATICTEXT:
      return "static_text";
    case ROLE_SYSTEM_PUSHBUTTON:
      return "push_button";
    case ROLE_SYSTEM_GRAPHIC:
      return "graphic";
    case ROLE_SYSTEM_PROGRESSBAR:
      return "progress_bar";
  }
  return std::to_string(role);
}

// The states that the installer's elements may have, by name, in this order.
std::string StateNames(long state) {
  const struct {
    long bit;
    const char* name;
  } kStates[] = {{STATE_SYSTEM_INVISIBLE, "invisible"},
                 {STATE_SYSTEM_READONLY, "readonly"},
                 {STATE_SYSTEM_FOCUSABLE, "focusable"},
                 {STATE_SYSTEM_FOCUSED, "focused"},
                 {STATE_SYSTEM_UNAVAILABLE, "unavailable"}};
  std::string names;
  for (const auto& known : kStates) {
    if ((state & known.bit) != 0) {
      names += (names.empty() ? "" : ",") + std::string(known.name);
    }
  }
  return names.empty() ? "none" : names;
}

VARIANT ChildId(long id) {
  VARIANT child;
  VariantInit(&child);
  child.vt = VT_I4;
  child.lVal = id;
  return child;
}

// A text property: "-" when the object has none.
template <class Getter>
std::string TextOf(Getter getter) {
  BSTR text = nullptr;
  if (getter(&text) != S_OK || text == nullptr) {
    return "-";
  }
  std::string utf8 = Utf8FromWide(text);
  SysFreeString(text);
  return utf8;
}

// "role=... name=... value=... state=... action=..." of the child of the object.
std::string Describe(IAccessible* object, long id) {
  const VARIANT child = ChildId(id);
  VARIANT role;
  VARIANT state;
  VariantInit(&role);
  VariantInit(&state);
  const std::string roleText =
      object->get_accRole(child, &role) == S_OK && role.vt == VT_I4 ? RoleName(role.lVal) : "-";
  const std::string stateText = object->get_accState(child, &state) == S_OK && state.vt == VT_I4
                                    ? StateNames(state.lVal)
                                    : "-";
  return "role=" + roleText +
         " name=" + TextOf([&](BSTR* text) { return object->get_accName(child, text); }) +
         " value=" + TextOf([&](BSTR* text) { return object->get_accValue(child, text); }) +
         " state=" + stateText +
         " action=" + TextOf([&](BSTR* text) { return object->get_accDefaultAction(child, text); });
}

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// The interface's id is the one that the header declares (__uuidof): under Wine the
// IID_IAccessible of mingw-w64's import library gets E_NOINTERFACE.
IAccessible* ClientObjectOf(HWND hwnd) {
  IAccessible* object = nullptr;
  const HRESULT found = AccessibleObjectFromWindow(hwnd, OBJID_CLIENT, __uuidof(IAccessible),
                                                   reinterpret_cast<void**>(&object));
  if (FAILED(found)) {
    std::fprintf(stderr, "AccessibleObjectFromWindow: %lx\n", static_cast<unsigned long>(found));
    return nullptr;
  }
  return object;
}

// A child object that stands for a child window (a dialog's control) is described by that
// window's client area, whose object carries the control's text, as a reader goes into it.
std::string DescribeChildWindow(IAccessible* object) {
  HWND hwnd = nullptr;
  IAccessible* client = nullptr;
  if (SUCCEEDED(WindowFromAccessibleObject(object, &hwnd)) && hwnd != nullptr) {
    client = ClientObjectOf(hwnd);
  }
  if (client == nullptr) {
    return Describe(object, CHILDID_SELF);
  }
  const std::string described = Describe(client, CHILDID_SELF);
  client->Release();
  return described;
}

// "<prefix> self ..." for the object itself, then "<prefix> <n> ..." for each child that
// AccessibleChildren gives: a simple element by its id, a child object by its own properties.
void SayTree(const std::string& prefix, IAccessible* object) {
  Say(prefix + " self " + Describe(object, CHILDID_SELF));
  long count = 0;
  object->get_accChildCount(&count);
  std::vector<VARIANT> children(static_cast<std::size_t>(count));
  long obtained = 0;
  if (count > 0 && FAILED(AccessibleChildren(object, 0, count, children.data(), &obtained))) {
    Say(prefix + " children=unreadable");
    return;
  }
  Say(prefix + " children=" + std::to_string(obtained));
  for (long at = 0; at < obtained; ++at) {
    VARIANT& child = children[static_cast<std::size_t>(at)];
    const std::string line = prefix + " " + std::to_string(at + 1) + " ";
    if (child.vt == VT_I4) {
      Say(line + Describe(object, child.lVal));
    } else if (child.vt == VT_DISPATCH && child.pdispVal != nullptr) {
      IAccessible* own = nullptr;
      if (SUCCEEDED(child.pdispVal->QueryInterface(__uuidof(IAccessible),
                                                   reinterpret_cast<void**>(&own)))) {
        Say(line + DescribeChildWindow(own));
        own->Release();
      }
    }
    VariantClear(&child);
  }
}

std::string ClassOf(HWND hwnd) {
  char name[256] = "";
  GetClassNameA(hwnd, name, sizeof name);
  return name;
}

// --- The whole run ---

// An event as the hook heard it.
struct Heard {
  DWORD event;
  HWND hwnd;
  LONG child;
};

struct Run {
  bool closePressed = false;
  // The events not yet read out. A reader's calls into the installer's process wait in a message
  // loop of COM's, where the hook is called again; so the hook only takes note, and the events
  // are read in their order outside it, as screen readers do.
  std::vector<Heard> heard;
};
Run run;

const char* EventName(DWORD event) {
  switch (event) {
    case EVENT_OBJECT_SHOW:
      return "show";
    case EVENT_OBJECT_HIDE:
      return "hide";
    case EVENT_OBJECT_FOCUS:
      return "focus";
    case EVENT_OBJECT_NAMECHANGE:
      return "name";
    case EVENT_OBJECT_VALUECHANGE:
      return "value";
  }
  return nullptr;
}

// Presses Close, the first child, and waits for the program to end before the caller lets go of
// the object: 32-bit Wine under qemu does not survive a release that meets the program in the
// middle of its exit.
bool PressCloseUntilEnd(IAccessible* client, HWND form) {
  DWORD processId = 0;
  GetWindowThreadProcessId(form, &processId);
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
  const bool pressed = client->accDoDefaultAction(ChildId(1)) == S_OK;
  if (process != nullptr) {
    WaitForSingleObject(process, kPatienceMs);
    CloseHandle(process);
  }
  return pressed;
}

// At the focus on Close: the tree as the finished display gives it, what has the focus, and then
// Close pressed through its default action.
void FinishedDisplayReached(IAccessible* client, HWND form) {
  SayTree("finished", client);
  VARIANT focus;
  VariantInit(&focus);
  const HRESULT found = client->get_accFocus(&focus);
  Say("focus=" + (found == S_OK && focus.vt == VT_I4 ? std::to_string(focus.lVal) : "none"));
  run.closePressed = PressCloseUntilEnd(client, form);
  Say("press_close=" + std::string(run.closePressed ? "ok" : "failed"));
}

// The changes of the form's elements; the system's own events for its windows (child id 0,
// other objects) are left out.
void CALLBACK EventHeard(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD,
                         DWORD) {
  if (EventName(event) != nullptr && object == OBJID_CLIENT && child > 0 &&
      ClassOf(hwnd) == "TForm") {
    run.heard.push_back({event, hwnd, child});
  }
}

// "event=<kind> child=<id> <what the child is now>"; the child may have changed again since.
void ReadOut(const Heard& heard) {
  const std::string line =
      std::string("event=") + EventName(heard.event) + " child=" + std::to_string(heard.child);
  IAccessible* client = nullptr;
  VARIANT id;
  VariantInit(&id);
  const HRESULT found =
      AccessibleObjectFromEvent(heard.hwnd, OBJID_CLIENT, heard.child, &client, &id);
  if (FAILED(found)) {
    Say(line + " unreadable " + std::to_string(found));
    return;
  }
  Say(line + " " + Describe(client, heard.child));
  if (heard.event == EVENT_OBJECT_FOCUS && !run.closePressed) {
    FinishedDisplayReached(client, heard.hwnd);
  }
  client->Release();
}

void ReadOutHeard() {
  while (!run.heard.empty()) {
    const Heard next = run.heard.front();
    run.heard.erase(run.heard.begin());
    ReadOut(next);
  }
}

bool StartProgram(const std::string& program, PROCESS_INFORMATION& process) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  std::wstring commandLine = L"\"" + WideFromUtf8(program) + L"\"";
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "cannot start %s: %lu\n", program.c_str(), GetLastError());
    return false;
  }
  CloseHandle(process.hThread);
  return true;
}

// Handles the hook's calls until the process ends or the patience runs out.
bool FollowUntilEnd(HANDLE process) {
  const ULONGLONG deadline = GetTickCount64() + kPatienceMs;
  while (GetTickCount64() < deadline) {
    if (MsgWaitForMultipleObjects(1, &process, FALSE, kPollMs, QS_ALLINPUT) == WAIT_OBJECT_0) {
      return true;
    }
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&message);
    }
    ReadOutHeard();
  }
  return false;
}

// "run <program>": starts the program, follows it to its end and prints its exit code. The hook is
// set before the program makes its window, so that no event is missed.
int FollowRun(const std::string& program) {
  PROCESS_INFORMATION process{};
  if (!StartProgram(program, process)) {
    return 1;
  }
  HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_SHOW, EVENT_OBJECT_VALUECHANGE, nullptr,
                                       &EventHeard, process.dwProcessId, 0, WINEVENT_OUTOFCONTEXT);
  if (hook == nullptr) {
    std::fprintf(stderr, "cannot hook the events: %lu\n", GetLastError());
    return 1;
  }
  const bool ended = FollowUntilEnd(process.hProcess);
  UnhookWinEvent(hook);
  DWORD exitCode = STILL_ACTIVE;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hProcess);
  Say(ended ? "exit=" + std::to_string(exitCode) : "exit=none");
  return 0;
}

// --- The window as it stands ---

HWND FindForm() {
  return FindWindowA("TForm", "Form1");
}

// "tree": the form's tree now.
int ReadTree() {
  IAccessible* client = ClientObjectOf(FindForm());
  if (client == nullptr) {
    return 1;
  }
  SayTree("tree", client);
  client->Release();
  return 0;
}

// "press-close": the default action of the form's first child, Close.
int PressClose() {
  HWND form = FindForm();
  IAccessible* client = ClientObjectOf(form);
  if (client == nullptr) {
    return 1;
  }
  const bool pressed = PressCloseUntilEnd(client, form);
  client->Release();
  return pressed ? 0 : 1;
}

// --- The error box ---

struct BoxSearch {
  std::string caption;
  HWND found;
};

BOOL CALLBACK FindBox(HWND hwnd, LPARAM lParam) {
  auto* search = reinterpret_cast<BoxSearch*>(lParam);
  char text[256] = "";
  GetWindowTextA(hwnd, text, sizeof text);
  if (ClassOf(hwnd) == "#32770" && IsWindowVisible(hwnd) && search->caption == text) {
    search->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

// "error-box <caption>": the tree of the visible dialog box with that caption, as the system's
// own objects give it, once it is there.
int ReadErrorBox(const std::string& caption) {
  BoxSearch search{caption, nullptr};
  for (DWORD waited = 0; waited < kPatienceMs && search.found == nullptr; waited += kPollMs) {
    EnumWindows(&FindBox, reinterpret_cast<LPARAM>(&search));
    Sleep(kPollMs);
  }
  if (search.found == nullptr) {
    std::fprintf(stderr, "no box \"%s\"\n", caption.c_str());
    return 1;
  }
  IAccessible* client = ClientObjectOf(search.found);
  if (client == nullptr) {
    Say("box=unreadable");
    return 1;
  }
  SayTree("box", client);
  client->Release();
  return 0;
}

}  // namespace

// Lines end in LF alone, as the shell scripts that read them expect.
int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const std::vector<std::string> args(argv + 1, argv + argc);
  int result = 2;
  if (args.size() == 2 && args[0] == "run") {
    result = FollowRun(args[1]);
  } else if (args.size() == 2 && args[0] == "error-box") {
    result = ReadErrorBox(args[1]);
  } else if (args.size() == 1 && args[0] == "tree") {
    result = ReadTree();
  } else if (args.size() == 1 && args[0] == "press-close") {
    result = PressClose();
  } else {
    std::fprintf(stderr,
                 "usage: wine_reader run <program> | tree | press-close | error-box <caption>\n");
  }
  CoUninitialize();
  return result;
}
