// The form's accessible tree mapped to IAccessible: roles, states, names, values, places, hit
// tests, navigation and the default action, each element a simple child of the client area.
#include "platform/win32/accessible.h"

#include "platform/win32/system_library.h"
#include "platform/win32/wide_text.h"

namespace {

// The three DLLs stay loaded for the process, as the object's marshalling lives in them. The thread
// is the user interface's, a single-threaded apartment, whose message loop carries the reader's
// calls; COM stays up until the process ends.
AccessibilityFunctions Loaded() {
  HMODULE ole32 = LoadSystemLibrary(L"ole32.dll");
  HMODULE oleaut32 = LoadSystemLibrary(L"oleaut32.dll");
  HMODULE oleacc = LoadSystemLibrary(L"oleacc.dll");
  const auto coInitializeEx = LibraryFunction<decltype(&CoInitializeEx)>(ole32, "CoInitializeEx");
  if (coInitializeEx == nullptr || FAILED(coInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    return {};
  }
  return {
      LibraryFunction<decltype(&LresultFromObject)>(oleacc, "LresultFromObject"),
      LibraryFunction<decltype(&CreateStdAccessibleObject)>(oleacc, "CreateStdAccessibleObject"),
      LibraryFunction<decltype(&SysAllocString)>(oleaut32, "SysAllocString"),
      LibraryFunction<decltype(&CoDisconnectObject)>(ole32, "CoDisconnectObject")};
}

bool IsChildId(const VARIANT& child) {
  return child.vt == VT_I4;
}

long RoleOf(backend::AccessibleRole role) {
  switch (role) {
    case backend::AccessibleRole::staticText:
      return ROLE_SYSTEM_STATICTEXT;
    case backend::AccessibleRole::pushButton:
      return ROLE_SYSTEM_PUSHBUTTON;
    case backend::AccessibleRole::graphic:
      return ROLE_SYSTEM_GRAPHIC;
    case backend::AccessibleRole::progressBar:
      return ROLE_SYSTEM_PROGRESSBAR;
  }
  return ROLE_SYSTEM_CLIENT;
}

// The focus is shown where the keyboard's input goes: only while the window has it. While a modal
// box holds the window disabled, nothing in it takes input.
long StateOf(const backend::AccessibleElement& element, bool windowFocused, bool windowEnabled) {
  long state = windowEnabled ? 0 : STATE_SYSTEM_UNAVAILABLE;
  if (!element.visible) {
    state |= STATE_SYSTEM_INVISIBLE;
  }
  if (element.role == backend::AccessibleRole::staticText ||
      element.role == backend::AccessibleRole::progressBar) {
    state |= STATE_SYSTEM_READONLY;
  }
  if (element.focusable) {
    state |= STATE_SYSTEM_FOCUSABLE;
  }
  if (element.focused && windowFocused) {
    state |= STATE_SYSTEM_FOCUSED;
  }
  return state;
}

void SetChildId(VARIANT* result, long id) {
  result->vt = VT_I4;
  result->lVal = id;
}

void SetEmpty(VARIANT* result) {
  result->vt = VT_EMPTY;
}

long ChildIdOf(std::size_t index) {
  return static_cast<long>(index) + 1;
}

}  // namespace

const AccessibilityFunctions* LoadAccessibilityFunctions() {
  static const AccessibilityFunctions functions = Loaded();
  const bool complete =
      functions.lresultFromObject != nullptr && functions.createStdAccessibleObject != nullptr &&
      functions.sysAllocString != nullptr && functions.coDisconnectObject != nullptr;
  return complete ? &functions : nullptr;
}

Win32Accessible::Win32Accessible(HWND hwnd, backend::WindowEvents& events,
                                 const AccessibilityFunctions& system)
    : hwnd_(hwnd), events_(&events), system_(system) {}

HRESULT Win32Accessible::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) {
    return E_POINTER;
  }
  if (riid == __uuidof(IUnknown) || riid == __uuidof(IDispatch) || riid == __uuidof(IAccessible)) {
    *object = static_cast<IAccessible*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG Win32Accessible::AddRef() {
  return ++references_;
}

ULONG Win32Accessible::Release() {
  const ULONG left = --references_;
  if (left == 0) {
    delete this;
  }
  return left;
}

HRESULT Win32Accessible::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) {
    return E_POINTER;
  }
  *count = 0;
  return S_OK;
}

HRESULT Win32Accessible::GetTypeInfo(UINT, LCID, ITypeInfo**) {
  return E_NOTIMPL;
}

HRESULT Win32Accessible::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
  return E_NOTIMPL;
}

HRESULT Win32Accessible::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                UINT*) {
  return E_NOTIMPL;
}

HRESULT Win32Accessible::Lookup(const VARIANT& child, backend::AccessibleTree& tree,
                                const backend::AccessibleElement*& element) const {
  if (events_ == nullptr) {
    return CO_E_OBJNOTCONNECTED;
  }
  if (!IsChildId(child)) {
    return E_INVALIDARG;
  }
  tree = events_->Accessible();
  if (child.lVal == CHILDID_SELF) {
    element = nullptr;
    return S_OK;
  }
  if (child.lVal < 1 || static_cast<std::size_t>(child.lVal) > tree.children.size()) {
    return E_INVALIDARG;
  }
  element = &tree.children[static_cast<std::size_t>(child.lVal) - 1];
  return S_OK;
}

// The caller frees the string; the system's allocator makes it, so that COM can pass it on.
HRESULT Win32Accessible::Text(const std::string& text, BSTR* result) const {
  *result = system_.sysAllocString(WideFromUtf8(text).c_str());
  return *result != nullptr ? S_OK : E_OUTOFMEMORY;
}

// A text that only an element has, such as its value or its default action; the client area has
// none, nor has an element whose text is empty.
HRESULT Win32Accessible::ElementText(const VARIANT& child,
                                     std::string backend::AccessibleElement::*field,
                                     BSTR* result) const {
  if (result == nullptr) {
    return E_POINTER;
  }
  *result = nullptr;
  backend::AccessibleTree tree;
  const backend::AccessibleElement* element = nullptr;
  if (const HRESULT found = Lookup(child, tree, element); FAILED(found)) {
    return found;
  }
  if (element == nullptr || (element->*field).empty()) {
    return DISP_E_MEMBERNOTFOUND;
  }
  return Text(element->*field, result);
}

// The window's own object, as the system makes it, holds the client area.
HRESULT Win32Accessible::get_accParent(IDispatch** parent) {
  if (parent == nullptr) {
    return E_POINTER;
  }
  *parent = nullptr;
  if (events_ == nullptr) {
    return CO_E_OBJNOTCONNECTED;
  }
  return system_.createStdAccessibleObject(hwnd_, OBJID_WINDOW, __uuidof(IDispatch),
                                           reinterpret_cast<void**>(parent));
}

HRESULT Win32Accessible::get_accChildCount(long* count) {
  if (count == nullptr) {
    return E_POINTER;
  }
  if (events_ == nullptr) {
    return CO_E_OBJNOTCONNECTED;
  }
  *count = static_cast<long>(events_->Accessible().children.size());
  return S_OK;
}

// The children are simple elements, asked about through this object with their ids.
HRESULT Win32Accessible::get_accChild(VARIANT child, IDispatch** object) {
  if (object == nullptr) {
    return E_POINTER;
  }
  *object = nullptr;
  backend::AccessibleTree tree;
  const backend::AccessibleElement* element = nullptr;
  if (const HRESULT found = Lookup(child, tree, element); FAILED(found)) {
    return found;
  }
  return element != nullptr ? S_FALSE : E_INVALIDARG;
}

HRESULT Win32Accessible::get_accName(VARIANT child, BSTR* name) {
  if (name == nullptr) {
    return E_POINTER;
  }
  *name = nullptr;
  backend::AccessibleTree tree;
  const backend::AccessibleElement* element = nullptr;
  if (const HRESULT found = Lookup(child, tree, element); FAILED(found)) {
    return found;
  }
  return Text(element != nullptr ? element->name : tree.name, name);
}

HRESULT Win32Accessible::get_accValue(VARIANT child, BSTR* value) {
  return ElementText(child, &backend::AccessibleElement::value, value);
}

HRESULT Win32Accessible::get_accDescription(VARIANT, BSTR* description) {
  if (description == nullptr) {
    return E_POINTER;
  }
  *description = nullptr;
  return DISP_E_MEMBERNOTFOUND;
}

// The client area is a client, as the system's own object for it says.
HRESULT Win32Accessible::get_accRole(VARIANT child, VARIANT* role) {
  if (role == nullptr) {
    return E_POINTER;
  }
  SetEmpty(role);
  backend::AccessibleTree tree;
  const backend::AccessibleElement* element = nullptr;
  if (const HRESULT found = Lookup(child, tree, element); FAILED(found)) {
    return found;
  }
  SetChildId(role, element != nullptr ? RoleOf(element->role) : ROLE_SYSTEM_CLIENT);
  return S_OK;
}

HRESULT Win32Accessible::get_accState(VARIANT child, VARIANT* state) {
  if (state == nullptr) {
    return E_POINTER;
  }
  SetEmpty(state);
  backend::AccessibleTree tree;
  const backend::AccessibleElement* element = nullptr;
  if (const HRESULT found = Lookup(child, tree, element); FAILED(found)) {
    return found;
  }
  const bool windowFocused = GetFocus() == hwnd_;
  const bool windowEnabled = IsWindowEnabled(hwnd_) != FALSE;
  if (element != nullptr) {
    SetChildId(state, StateOf(*element, windowFocused, windowEnabled));
    return S_OK;
  }
  long windowState = STATE_SYSTEM_FOCUSABLE;
  if (!windowEnabled) {
    windowState |= STATE_SYSTEM_UNAVAILABLE;
  }
  if (!IsWindowVisible(hwnd_)) {
    windowState |= STATE_SYSTEM_INVISIBLE;
  }
  if (windowFocused) {
    windowState |= STATE_SYSTEM_FOCUSED;
  }
  SetChildId(state, windowState);
  return S_OK;
}

HRESULT Win32Accessible::get_accHelp(VARIANT, BSTR* help) {
  if (help == nullptr) {
    return E_POINTER;
  }
  *help = nullptr;
  return DISP_E_MEMBERNOTFOUND;
}

HRESULT Win32Accessible::get_accHelpTopic(BSTR* file, VARIANT, long* topic) {
  if (file == nullptr || topic == nullptr) {
    return E_POINTER;
  }
  *file = nullptr;
  *topic = 0;
  return DISP_E_MEMBERNOTFOUND;
}

HRESULT Win32Accessible::get_accKeyboardShortcut(VARIANT, BSTR* shortcut) {
  if (shortcut == nullptr) {
    return E_POINTER;
  }
  *shortcut = nullptr;
  return DISP_E_MEMBERNOTFOUND;
}

// Nothing while the window lacks the keyboard focus; else the focused element, or the client
// area itself when no element has the focus.
HRESULT Win32Accessible::get_accFocus(VARIANT* focused) {
  if (focused == nullptr) {
    return E_POINTER;
  }
  SetEmpty(focused);
  if (events_ == nullptr) {
    return CO_E_OBJNOTCONNECTED;
  }
  if (GetFocus() != hwnd_) {
    return S_FALSE;
  }
  const backend::AccessibleTree tree = events_->Accessible();
  SetChildId(focused, CHILDID_SELF);
  for (std::size_t index = 0; index < tree.children.size(); ++index) {
    if (tree.children[index].focused) {
      SetChildId(focused, ChildIdOf(index));
    }
  }
  return S_OK;
}

HRESULT Win32Accessible::get_accSelection(VARIANT* selected) {
  if (selected == nullptr) {
    return E_POINTER;
  }
  SetEmpty(selected);
  return DISP_E_MEMBERNOTFOUND;
}

HRESULT Win32Accessible::get_accDefaultAction(VARIANT child, BSTR* action) {
  return ElementText(child, &backend::AccessibleElement::defaultAction, action);
}

HRESULT Win32Accessible::accSelect(long, VARIANT) {
  return DISP_E_MEMBERNOTFOUND;
}

// In screen pixels; an element's box is in the client area's.
HRESULT Win32Accessible::accLocation(long* left, long* top, long* width, long* height,
                                     VARIANT child) {
  if (left == nullptr || top == nullptr || width == nullptr || height == nullptr) {
    return E_POINTER;
  }
  backend::AccessibleTree tree;
  const backend::AccessibleElement* element = nullptr;
  if (const HRESULT found = Lookup(child, tree, element); FAILED(found)) {
    return found;
  }
  RECT client;
  GetClientRect(hwnd_, &client);
  const backend::Rect box =
      element != nullptr ? element->box : backend::Rect{0, 0, client.right, client.bottom};
  POINT origin{box.left, box.top};
  ClientToScreen(hwnd_, &origin);
  *left = origin.x;
  *top = origin.y;
  *width = box.width;
  *height = box.height;
  return S_OK;
}

// Among the children in the tree's order; the client area leads to its first and last child.
// There is no layout in space to go by.
HRESULT Win32Accessible::accNavigate(long direction, VARIANT start, VARIANT* end) {
  if (end == nullptr) {
    return E_POINTER;
  }
  SetEmpty(end);
  backend::AccessibleTree tree;
  const backend::AccessibleElement* element = nullptr;
  if (const HRESULT found = Lookup(start, tree, element); FAILED(found)) {
    return found;
  }
  const long count = static_cast<long>(tree.children.size());
  long target = CHILDID_SELF;
  if (element == nullptr && direction == NAVDIR_FIRSTCHILD) {
    target = 1;
  } else if (element == nullptr && direction == NAVDIR_LASTCHILD) {
    target = count;
  } else if (element != nullptr && direction == NAVDIR_NEXT) {
    target = start.lVal + 1;
  } else if (element != nullptr && direction == NAVDIR_PREVIOUS) {
    target = start.lVal - 1;
  } else if (direction != NAVDIR_FIRSTCHILD && direction != NAVDIR_LASTCHILD &&
             direction != NAVDIR_NEXT && direction != NAVDIR_PREVIOUS) {
    return E_NOTIMPL;
  }
  if (target < 1 || target > count) {
    return S_FALSE;
  }
  SetChildId(end, target);
  return S_OK;
}

// Outside the client area nothing of this object is hit.
HRESULT Win32Accessible::accHitTest(long left, long top, VARIANT* child) {
  if (child == nullptr) {
    return E_POINTER;
  }
  SetEmpty(child);
  if (events_ == nullptr) {
    return CO_E_OBJNOTCONNECTED;
  }
  POINT point{left, top};
  ScreenToClient(hwnd_, &point);
  RECT client;
  GetClientRect(hwnd_, &client);
  if (!PtInRect(&client, point)) {
    return S_FALSE;
  }
  const std::optional<std::size_t> hit = events_->AccessibleChildAt(point.x, point.y);
  SetChildId(child, hit ? ChildIdOf(*hit) : CHILDID_SELF);
  return S_OK;
}

HRESULT Win32Accessible::accDoDefaultAction(VARIANT child) {
  backend::AccessibleTree tree;
  const backend::AccessibleElement* element = nullptr;
  if (const HRESULT found = Lookup(child, tree, element); FAILED(found)) {
    return found;
  }
  if (element == nullptr || element->defaultAction.empty()) {
    return DISP_E_MEMBERNOTFOUND;
  }
  const auto index = static_cast<WPARAM>(child.lVal - 1);
  return PostMessageW(hwnd_, kAccessibleDefaultActionMessage, index, 0) ? S_OK : E_FAIL;
}

// Names and values are the form's; a reader does not set them.
HRESULT Win32Accessible::put_accName(VARIANT, BSTR) {
  return E_NOTIMPL;
}

HRESULT Win32Accessible::put_accValue(VARIANT, BSTR) {
  return E_NOTIMPL;
}
