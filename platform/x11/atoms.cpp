// The atoms of the X11 back end, interned in one round trip.
#include "platform/x11/atoms.h"

#include <iterator>

X11Atoms InternAtoms(Display* display) {
  const char* names[] = {"WM_PROTOCOLS",
                         "WM_DELETE_WINDOW",
                         "_MOTIF_WM_HINTS",
                         "_NET_WM_NAME",
                         "UTF8_STRING",
                         "_NET_ACTIVE_WINDOW",
                         "_NET_SUPPORTING_WM_CHECK",
                         "_NET_WM_WINDOW_TYPE",
                         "_NET_WM_WINDOW_TYPE_DIALOG",
                         "_NET_WM_STATE",
                         "_NET_WM_STATE_MODAL",
                         "_NET_WM_PID",
                         "_NET_WM_ICON",
                         "_NET_FRAME_EXTENTS",
                         "_NET_REQUEST_FRAME_EXTENTS",
                         "CLIPBOARD",
                         "TARGETS"};
  Atom atoms[std::size(names)];
  XInternAtoms(display, const_cast<char**>(names), std::size(names), False, atoms);
  return {atoms[0],  atoms[1],  atoms[2],  atoms[3],  atoms[4],  atoms[5],
          atoms[6],  atoms[7],  atoms[8],  atoms[9],  atoms[10], atoms[11],
          atoms[12], atoms[13], atoms[14], atoms[15], atoms[16]};
}
