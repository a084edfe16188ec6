// wine_dpi_helper: the Win32 side of the installer's resolution tests under Wine. It tells the
// installer's window ("Form1") that it came to a display of another resolution, as the system
// does when the window is moved to another monitor, and reports where the progress bar stands.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

HWND FindForm() {
  return FindWindowA(nullptr, "Form1");
}

// The process that owns the window, opened to place data in its memory.
class TargetProcess {
 public:
  explicit TargetProcess(HWND window) {
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    handle_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, id);
  }
  ~TargetProcess() {
    if (handle_ != nullptr) {
      CloseHandle(handle_);
    }
  }
  TargetProcess(const TargetProcess&) = delete;
  TargetProcess& operator=(const TargetProcess&) = delete;

  // A copy of the bytes in the process's memory; null when it cannot be made. Freed with Free.
  void* Copy(const void* bytes, SIZE_T size) {
    if (handle_ == nullptr) {
      return nullptr;
    }
    void* copy = VirtualAllocEx(handle_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    SIZE_T written = 0;
    if (copy != nullptr &&
        !(WriteProcessMemory(handle_, copy, bytes, size, &written) && written == size)) {
      Free(copy);
      return nullptr;
    }
    return copy;
  }
  void Free(void* copy) { VirtualFreeEx(handle_, copy, 0, MEM_RELEASE); }

 private:
  HANDLE handle_ = nullptr;
};

// WM_DPICHANGED with both resolutions in wParam and the suggested window rectangle behind lParam.
// Wine passes this message's lParam between processes as it is, without copying the rectangle it
// points to, so the rectangle is placed in the installer's own memory first.
int SendDpiChanged(HWND form, int dpi, const RECT& suggested) {
  TargetProcess installer(form);
  void* rect = installer.Copy(&suggested, sizeof suggested);
  if (rect == nullptr) {
    std::fprintf(stderr, "cannot place the rectangle in the installer's memory: %lu\n",
                 GetLastError());
    return 1;
  }
  SendMessageA(form, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(rect));
  installer.Free(rect);
  return 0;
}

// "bar=left top width height" of the progress control in the form's client pixels, shown or not.
int PrintBar(HWND form) {
  HWND bar = FindWindowExA(form, nullptr, "msctls_progress32", nullptr);
  if (bar == nullptr) {
    std::fprintf(stderr, "the form has no progress bar\n");
    return 1;
  }
  RECT rect;
  GetWindowRect(bar, &rect);
  MapWindowPoints(HWND_DESKTOP, form, reinterpret_cast<POINT*>(&rect), 2);
  std::printf("bar=%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left,
              rect.bottom - rect.top);
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: wine_dpi_helper dpi-changed <dpi> <left> <top> <width> <height> | bar\n");
  return 2;
}

int Run(const std::vector<std::string>& args) {
  HWND form = FindForm();
  if (form == nullptr) {
    std::fprintf(stderr, "no window Form1\n");
    return 1;
  }
  if (args.size() == 6 && args[0] == "dpi-changed") {
    const auto number = [&](std::size_t i) { return std::atoi(args[i].c_str()); };
    const RECT suggested{number(2), number(3), number(2) + number(4), number(3) + number(5)};
    return SendDpiChanged(form, number(1), suggested);
  }
  if (args.size() == 1 && args[0] == "bar") {
    return PrintBar(form);
  }
  return Usage();
}

}  // namespace

// Lines end in LF alone, as the shell scripts that read them expect.
int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  return Run(std::vector<std::string>(argv + 1, argv + argc));
}
