// X11Atoms: the atoms that the X11 back end speaks, interned once.
#pragma once

#include <X11/Xlib.h>

struct X11Atoms {
  Atom wmProtocols, wmDeleteWindow, motifWmHints, netWmName, utf8String, netActiveWindow,
      netSupportingWmCheck, netWmWindowType, netWmWindowTypeDialog, netWmState, netWmStateModal,
      netWmPid, netWmIcon, netFrameExtents, netRequestFrameExtents, clipboard, targets;
};

X11Atoms InternAtoms(Display* display);
