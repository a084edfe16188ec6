// Win32Accessible: the form's accessible tree as Microsoft Active Accessibility sees it, an
// IAccessible for the window's client area whose children are the tree's elements.
#pragma once

#include <atomic>
#include <cstddef>

#include "platform/backend.h"
#include "platform/win32/windows_api.h"

// After windows_api.h: the COM declarations need the full Windows headers.
#include <oleacc.h>

// The system's accessibility and COM functions that the object needs, fetched from the system
// folder at a screen reader's first request, so that a normal run loads none of their DLLs.
struct AccessibilityFunctions {
  decltype(&LresultFromObject) lresultFromObject = nullptr;
  decltype(&CreateStdAccessibleObject) createStdAccessibleObject = nullptr;
  decltype(&SysAllocString) sysAllocString = nullptr;
  decltype(&CoDisconnectObject) coDisconnectObject = nullptr;
};

// The functions, with COM started on the calling thread; null where the system lacks them.
const AccessibilityFunctions* LoadAccessibilityFunctions();

// Child ids are 1 and up, in the tree's order; CHILDID_SELF (0) is the client area itself. The
// children are simple elements: they have no object of their own. The object holds the form's
// events only while the window exists (Detach); a reader may keep it longer, and then learns
// that it is gone.
class Win32Accessible final : public IAccessible {
 public:
  Win32Accessible(HWND hwnd, backend::WindowEvents& events, const AccessibilityFunctions& system);
  Win32Accessible(const Win32Accessible&) = delete;
  Win32Accessible& operator=(const Win32Accessible&) = delete;

  void Detach() { events_ = nullptr; }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IDispatch: readers call IAccessible directly; there is no type information.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override;

  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override;
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override;
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override;
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override;
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override;
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override;
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override;
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override;
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override;
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override;
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focused) override;
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selected) override;
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override;
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override;
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                        VARIANT child) override;
  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override;
  HRESULT STDMETHODCALLTYPE accHitTest(long left, long top, VARIANT* child) override;
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override;
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override;
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override;

 private:
  ~Win32Accessible() = default;

  // The tree now and the element that the child id names: none for the client area itself.
  // Fails for an id that names nothing, and once the window is gone.
  HRESULT Lookup(const VARIANT& child, backend::AccessibleTree& tree,
                 const backend::AccessibleElement*& element) const;
  HRESULT Text(const std::string& text, BSTR* result) const;
  HRESULT ElementText(const VARIANT& child, std::string backend::AccessibleElement::*field,
                      BSTR* result) const;

  std::atomic<ULONG> references_{1};
  HWND hwnd_;
  backend::WindowEvents* events_;
  const AccessibilityFunctions& system_;
};

// The message that a reader's default action posts to the form's window: wParam holds the
// element's index in the tree. The action runs when the message is dispatched, not inside the
// reader's call.
constexpr UINT kAccessibleDefaultActionMessage = WM_APP + 1;
