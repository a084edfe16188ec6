// The installer's entry: start-up of the application object with its one window, and its loop.
#include <exception>

#include "app/foMain.h"
#include "pack/format.h"

// A failure outside the window's creation event ends the program with the fatal-error box.
int main() {
  try {
    TApplication application(backend::PlatformBackend(), PlatformSystem());
    Application->Initialize();
    Application->SetTitle("Quorvel Frostlark");
    Application->SetIcon(kProgramIconName);
    Application->CreateForm(Form1);
    Application->Run();
  } catch (const std::exception& failure) {
    return ShowFatalError(backend::PlatformBackend(), failure);
  }
  return 0;
}
