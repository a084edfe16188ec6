// X11Clipboard: text that the program copies to the CLIPBOARD selection, served on request.
#pragma once

#include <X11/Xlib.h>

#include <string>

#include "platform/x11/atoms.h"
#include "platform/x11/event_target.h"

class X11Clipboard : public X11EventTarget {
 public:
  // Its owner window takes the selection's requests once registered with the back end.
  X11Clipboard(Display* display, Window root, const X11Atoms& atoms);
  ~X11Clipboard() override;
  X11Clipboard(const X11Clipboard&) = delete;
  X11Clipboard& operator=(const X11Clipboard&) = delete;

  Window Owner() const { return owner_; }
  // Takes the CLIPBOARD selection with this text; it is served until another program takes it
  // or this one ends.
  void Copy(const std::string& text);

 private:
  void HandleEvent(const XEvent& event) override;
  void Answer(const XSelectionRequestEvent& request);

  Display* display_;
  const X11Atoms& atoms_;
  Window owner_;  // an unmapped window that holds the selection
  std::string text_;
};
