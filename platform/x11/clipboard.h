// X11Clipboard: text that the program copies to the CLIPBOARD selection, served on request.
#pragma once

#include <X11/Xlib.h>

#include <string>

#include "platform/x11/backend.h"

class X11Clipboard : private X11EventTarget {
 public:
  explicit X11Clipboard(X11Backend& backend);
  ~X11Clipboard() override;
  X11Clipboard(const X11Clipboard&) = delete;
  X11Clipboard& operator=(const X11Clipboard&) = delete;

  // Takes the CLIPBOARD selection with this text; it is served until another program takes it
  // or this one ends.
  void Copy(const std::string& text);

 private:
  void HandleEvent(const XEvent& event) override;
  void Answer(const XSelectionRequestEvent& request);

  X11Backend& backend_;
  Display* display_;
  Window owner_;  // an unmapped window that holds the selection
  std::string text_;
};
