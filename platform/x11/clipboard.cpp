// The CLIPBOARD selection of the X11 back end: targets TARGETS, UTF8_STRING and STRING.
#include "platform/x11/clipboard.h"

#include <X11/Xatom.h>

X11Clipboard::X11Clipboard(Display* display, Window root, const X11Atoms& atoms)
    : display_(display), atoms_(atoms) {
  XSetWindowAttributes attributes{};
  owner_ =
      XCreateWindow(display_, root, -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, &attributes);
}

X11Clipboard::~X11Clipboard() {
  XDestroyWindow(display_, owner_);
}

void X11Clipboard::Copy(const std::string& text) {
  text_ = text;
  XSetSelectionOwner(display_, atoms_.clipboard, owner_, CurrentTime);
}

void X11Clipboard::HandleEvent(const XEvent& event) {
  if (event.type == SelectionRequest) {
    Answer(event.xselectionrequest);
  }
}

// Stores the answer in the requestor's property and tells it; the property is None when the
// target is not one of ours.
void X11Clipboard::Answer(const XSelectionRequestEvent& request) {
  // Requestors of old leave the property out: the target names it then.
  Atom property = request.property == None ? request.target : request.property;
  if (request.target == atoms_.targets) {
    const Atom targets[] = {atoms_.targets, atoms_.utf8String, XA_STRING};
    XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(targets), 3);
  } else if (request.target == atoms_.utf8String || request.target == XA_STRING) {
    XChangeProperty(display_, request.requestor, property, request.target, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text_.data()),
                    static_cast<int>(text_.size()));
  } else {
    property = None;
  }
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.property = property;
  reply.xselection.time = request.time;
  XSendEvent(display_, request.requestor, False, 0, &reply);
}
