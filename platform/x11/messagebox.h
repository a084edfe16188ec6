// X11MessageBox: the error box of the X11 back end, a dialog with a stop icon, text and OK.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/x11/context.h"
#include "platform/x11/surface.h"

struct X11Font;

class X11MessageBox : private X11EventTarget {
 public:
  // A box transient for the owner (None for no owner), laid out for the text; not yet shown.
  X11MessageBox(X11Context& context, const std::string& caption, const std::string& text,
                Window owner);
  X11MessageBox(const X11MessageBox&) = delete;
  X11MessageBox& operator=(const X11MessageBox&) = delete;

  void Show();
  bool Dismissed() const { return dismissed_; }
  Window XWindow() const { return surface_.XWindow(); }

 private:
  // The window manager's frame around the box, on each side.
  struct Decoration {
    int left = 0, right = 0, top = 0, bottom = 0;
    bool operator==(const Decoration&) const = default;
  };

  backend::Rect Layout(const X11Font* font);
  void HandleEvent(const XEvent& event) override;
  void TakeFrameExtents();
  void HandleKey(const XKeyEvent& key);
  void HandleButton(const XEvent& event);
  void Paint() override;
  void DrawFrameAndCaption();
  void DrawStopIcon();
  void DrawButton();
  void DrawFrame(const backend::Rect& box, backend::Colour topLeft, backend::Colour bottomRight);
  // The box's text in the form Windows copies a message box with Ctrl+C.
  std::string CopiedText() const;

  X11Context& context_;
  Display* display_;
  std::string caption_, text_;
  const X11Font* font_;  // owned by the back end's fonts
  bool framed_;          // no window manager frames the box, so it draws a frame and caption itself
  Decoration decoration_;  // as the window manager last gave it; none until then
  std::vector<std::string> lines_;
  int width_ = 0, height_ = 0, lineHeight_ = 0;
  backend::Rect icon_, textBox_, button_;
  X11Surface surface_;  // made at the laid-out size, so after the layout's members
  bool activateOnMap_ = false;
  bool buttonHeld_ = false;    // the left button went down on OK and is still down
  bool buttonSunken_ = false;  // ... and the pointer is over OK
  bool dismissed_ = false;
};
