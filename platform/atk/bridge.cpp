// The accessibility module of the X11 back end: each window's portable accessible tree as ATK
// objects, put on the AT-SPI bus by atk-bridge, and GLib's main context run from the back end's
// loop. It implements the ATK objects of an application, its frames and their elements, the
// toolkit's AtkUtil (the root, and the global event listeners through which atk-bridge hears the
// objects' signals) and the entry point of platform/x11/accessibility_bridge.h.
#include <atk-bridge.h>
#include <atk/atk.h>
#include <glib.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/x11/accessibility_bridge.h"

class BusWindow;

namespace {

AtkRole RoleOf(backend::AccessibleRole role) {
  switch (role) {
    case backend::AccessibleRole::staticText:
      return ATK_ROLE_LABEL;
    case backend::AccessibleRole::pushButton:
      return ATK_ROLE_PUSH_BUTTON;
    case backend::AccessibleRole::graphic:
      return ATK_ROLE_IMAGE;
    case backend::AccessibleRole::progressBar:
      return ATK_ROLE_PROGRESS_BAR;
  }
  return ATK_ROLE_UNKNOWN;
}

}  // namespace

// --- The GObject types: the application, a frame, and an element with or without an action or
// a value. Each element asks its window for the tree as it stands; a window that is gone leaves
// its objects defunct until the bridge lets them go.

extern "C" {

struct FlkRoot {
  AtkObject parent;
};
struct FlkRootClass {
  AtkObjectClass parent_class;
};

struct FlkFrame {
  AtkObject parent;
  BusWindow* window;
};
struct FlkFrameClass {
  AtkObjectClass parent_class;
};

struct FlkElement {
  AtkObject parent;
  BusWindow* window;
  std::size_t index;
};
struct FlkElementClass {
  AtkObjectClass parent_class;
};

using FlkButton = FlkElement;
using FlkButtonClass = FlkElementClass;
using FlkBar = FlkElement;
using FlkBarClass = FlkElementClass;

GType flk_root_get_type();
GType flk_frame_get_type();
GType flk_element_get_type();
GType flk_button_get_type();
GType flk_bar_get_type();

}  // extern "C"

namespace {

// The windows on the bus, in the order they were made; the application object's children.
std::vector<AtkObject*> frames;
AtkObject* root = nullptr;

}  // namespace

// One window's objects: its frame and its elements, made as the tree first shows them.
class BusWindow : public AccessibleWindowBridge {
 public:
  explicit BusWindow(backend::WindowEvents& events) : events_(events) {
    frame_ = ATK_OBJECT(g_object_new(flk_frame_get_type(), nullptr));
    reinterpret_cast<FlkFrame*>(frame_)->window = this;
    atk_object_set_role(frame_, ATK_ROLE_FRAME);
    atk_object_set_parent(frame_, root);
    atk_object_set_name(frame_, events_.Accessible().name.c_str());
    frames.push_back(frame_);
    g_signal_emit_by_name(root, "children-changed::add", static_cast<gint>(frames.size() - 1),
                          frame_);
  }

  ~BusWindow() override {
    if (actionSource_ != 0) {
      g_source_remove(actionSource_);
    }
    for (AtkObject* element : elements_) {
      reinterpret_cast<FlkElement*>(element)->window = nullptr;
      atk_object_notify_state_change(element, ATK_STATE_DEFUNCT, TRUE);
      g_object_unref(element);
    }
    reinterpret_cast<FlkFrame*>(frame_)->window = nullptr;
    const auto place = std::find(frames.begin(), frames.end(), frame_);
    const auto index = static_cast<gint>(place - frames.begin());
    frames.erase(place);
    g_signal_emit_by_name(root, "children-changed::remove", index, frame_);
    atk_object_notify_state_change(frame_, ATK_STATE_DEFUNCT, TRUE);
    g_object_unref(frame_);
  }

  BusWindow(const BusWindow&) = delete;
  BusWindow& operator=(const BusWindow&) = delete;

  void Changed(std::size_t child, backend::AccessibleChange change) override;

  std::size_t Count() {
    MakeElements();
    return elements_.size();
  }
  AtkObject* Element(std::size_t child) {
    MakeElements();
    return child < elements_.size() ? elements_[child] : nullptr;
  }
  backend::AccessibleElement Read(std::size_t child) {
    backend::AccessibleTree tree = events_.Accessible();
    return child < tree.children.size() ? tree.children[child] : backend::AccessibleElement{};
  }
  // ATK returns the action's name without giving it away, so the window keeps it.
  const char* ActionName(std::size_t child) {
    actionNames_.resize(std::max(actionNames_.size(), child + 1));
    actionNames_[child] = Read(child).defaultAction;
    return actionNames_[child].c_str();
  }
  void RequestAction(std::size_t child);

 private:
  void MakeElements();
  static gboolean RunAction(gpointer window);

  backend::WindowEvents& events_;
  AtkObject* frame_;                  // a reference of ours
  std::vector<AtkObject*> elements_;  // a reference of ours each
  std::vector<std::string> actionNames_;
  guint actionSource_ = 0;  // the idle source that runs a requested action, or 0
  std::size_t actionChild_ = 0;
};

namespace {

// An element's type says which interfaces it answers: an action for one that has a default
// action, a value for a progress bar.
GType ElementTypeOf(const backend::AccessibleElement& element) {
  if (!element.defaultAction.empty()) {
    return flk_button_get_type();
  }
  if (element.range) {
    return flk_bar_get_type();
  }
  return flk_element_get_type();
}

}  // namespace

void BusWindow::MakeElements() {
  const backend::AccessibleTree tree = events_.Accessible();
  while (elements_.size() < tree.children.size()) {
    const backend::AccessibleElement& element = tree.children[elements_.size()];
    AtkObject* object = ATK_OBJECT(g_object_new(ElementTypeOf(element), nullptr));
    auto* flk = reinterpret_cast<FlkElement*>(object);
    flk->window = this;
    flk->index = elements_.size();
    atk_object_set_role(object, RoleOf(element.role));
    atk_object_set_name(object, element.name.c_str());
    atk_object_set_parent(object, frame_);
    elements_.push_back(object);
  }
}

// The name is ATK's own copy, so a new one is given to it, which tells the bridge.
void BusWindow::Changed(std::size_t child, backend::AccessibleChange change) {
  AtkObject* object = Element(child);
  if (object == nullptr) {
    return;
  }
  const backend::AccessibleElement element = Read(child);
  switch (change) {
    case backend::AccessibleChange::name:
      atk_object_set_name(object, element.name.c_str());
      break;
    case backend::AccessibleChange::shown:
    case backend::AccessibleChange::hidden: {
      const gboolean shown = change == backend::AccessibleChange::shown;
      atk_object_notify_state_change(object, ATK_STATE_VISIBLE, shown);
      atk_object_notify_state_change(object, ATK_STATE_SHOWING, shown);
      break;
    }
    case backend::AccessibleChange::value:
      g_object_notify(G_OBJECT(object), "accessible-value");
      break;
    case backend::AccessibleChange::focus:
      atk_object_notify_state_change(object, ATK_STATE_FOCUSED, TRUE);
      g_signal_emit_by_name(object, "focus-event", TRUE);
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      atk_focus_tracker_notify(object);  // how atk-bridge hears of the focus
      G_GNUC_END_IGNORE_DEPRECATIONS
      break;
  }
}

// An action can end the window, so it runs from the loop, after the reader's call returned.
void BusWindow::RequestAction(std::size_t child) {
  actionChild_ = child;
  if (actionSource_ == 0) {
    actionSource_ = g_idle_add(RunAction, this);
  }
}

gboolean BusWindow::RunAction(gpointer data) {
  auto* window = static_cast<BusWindow*>(data);
  window->actionSource_ = 0;
  window->events_.AccessibleDefaultAction(window->actionChild_);  // the window may be gone now
  return G_SOURCE_REMOVE;
}

namespace {

// --- The types' functions.

BusWindow* WindowOf(AtkObject* object) {
  return reinterpret_cast<FlkElement*>(object)->window;
}
std::size_t IndexOf(AtkObject* object) {
  return reinterpret_cast<FlkElement*>(object)->index;
}

gint RootCount(AtkObject*) {
  return static_cast<gint>(frames.size());
}
AtkObject* RootChild(AtkObject*, gint index) {
  if (index < 0 || static_cast<std::size_t>(index) >= frames.size()) {
    return nullptr;
  }
  return ATK_OBJECT(g_object_ref(frames[static_cast<std::size_t>(index)]));
}

gint FrameCount(AtkObject* frame) {
  BusWindow* window = reinterpret_cast<FlkFrame*>(frame)->window;
  return window ? static_cast<gint>(window->Count()) : 0;
}
AtkObject* FrameChild(AtkObject* frame, gint index) {
  BusWindow* window = reinterpret_cast<FlkFrame*>(frame)->window;
  AtkObject* element =
      window && index >= 0 ? window->Element(static_cast<std::size_t>(index)) : nullptr;
  return element ? ATK_OBJECT(g_object_ref(element)) : nullptr;
}
gint FrameIndex(AtkObject* frame) {
  const auto place = std::find(frames.begin(), frames.end(), frame);
  return place == frames.end() ? -1 : static_cast<gint>(place - frames.begin());
}
AtkStateSet* FrameStates(AtkObject* frame) {
  AtkStateSet* states = atk_state_set_new();
  if (reinterpret_cast<FlkFrame*>(frame)->window == nullptr) {
    atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
    return states;
  }
  const AtkStateType shown[] = {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_VISIBLE,
                                ATK_STATE_SHOWING};
  atk_state_set_add_states(states, const_cast<AtkStateType*>(shown), G_N_ELEMENTS(shown));
  return states;
}

gint ElementIndex(AtkObject* element) {
  return static_cast<gint>(IndexOf(element));
}
AtkStateSet* ElementStates(AtkObject* object) {
  AtkStateSet* states = atk_state_set_new();
  BusWindow* window = WindowOf(object);
  if (window == nullptr) {
    atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
    return states;
  }
  const backend::AccessibleElement element = window->Read(IndexOf(object));
  atk_state_set_add_state(states, ATK_STATE_ENABLED);
  atk_state_set_add_state(states, ATK_STATE_SENSITIVE);
  if (element.visible) {
    atk_state_set_add_state(states, ATK_STATE_VISIBLE);
    atk_state_set_add_state(states, ATK_STATE_SHOWING);
  }
  if (element.focusable) {
    atk_state_set_add_state(states, ATK_STATE_FOCUSABLE);
  }
  if (element.focused) {
    atk_state_set_add_state(states, ATK_STATE_FOCUSED);
  }
  return states;
}

gint ActionCount(AtkAction* action) {
  BusWindow* window = WindowOf(ATK_OBJECT(action));
  return window && !window->Read(IndexOf(ATK_OBJECT(action))).defaultAction.empty() ? 1 : 0;
}
const gchar* ActionName(AtkAction* action, gint index) {
  BusWindow* window = WindowOf(ATK_OBJECT(action));
  return window && index == 0 ? window->ActionName(IndexOf(ATK_OBJECT(action))) : nullptr;
}
gboolean DoAction(AtkAction* action, gint index) {
  BusWindow* window = WindowOf(ATK_OBJECT(action));
  if (window == nullptr || index != 0) {
    return FALSE;
  }
  window->RequestAction(IndexOf(ATK_OBJECT(action)));
  return TRUE;
}

backend::AccessibleRange RangeOf(AtkValue* value) {
  BusWindow* window = WindowOf(ATK_OBJECT(value));
  return window
             ? window->Read(IndexOf(ATK_OBJECT(value))).range.value_or(backend::AccessibleRange{})
             : backend::AccessibleRange{};
}
void SetDouble(GValue* value, double number) {
  g_value_init(value, G_TYPE_DOUBLE);
  g_value_set_double(value, number);
}
void CurrentValue(AtkValue* value, GValue* out) {
  SetDouble(out, RangeOf(value).current);
}
void MinimumValue(AtkValue* value, GValue* out) {
  SetDouble(out, RangeOf(value).minimum);
}
void MaximumValue(AtkValue* value, GValue* out) {
  SetDouble(out, RangeOf(value).maximum);
}
// No text: atk-bridge 2.46 asks for one with the number and never frees it, and a reader says
// the number out of the range anyway.
void ValueAndText(AtkValue* value, gdouble* current, gchar** text) {
  *current = RangeOf(value).current;
  if (text != nullptr) {
    *text = nullptr;
  }
}
AtkRange* Range(AtkValue* value) {
  const backend::AccessibleRange range = RangeOf(value);
  return atk_range_new(range.minimum, range.maximum, nullptr);
}

}  // namespace

extern "C" {

static void flk_root_init(FlkRoot*) {}
static void flk_root_class_init(FlkRootClass* type) {
  type->parent_class.get_n_children = RootCount;
  type->parent_class.ref_child = RootChild;
}
G_DEFINE_TYPE(FlkRoot, flk_root, ATK_TYPE_OBJECT)

static void flk_frame_init(FlkFrame*) {}
static void flk_frame_class_init(FlkFrameClass* type) {
  type->parent_class.get_n_children = FrameCount;
  type->parent_class.ref_child = FrameChild;
  type->parent_class.get_index_in_parent = FrameIndex;
  type->parent_class.ref_state_set = FrameStates;
}
G_DEFINE_TYPE(FlkFrame, flk_frame, ATK_TYPE_OBJECT)

static void flk_element_init(FlkElement*) {}
static void flk_element_class_init(FlkElementClass* type) {
  type->parent_class.get_index_in_parent = ElementIndex;
  type->parent_class.ref_state_set = ElementStates;
}
G_DEFINE_TYPE(FlkElement, flk_element, ATK_TYPE_OBJECT)

static void flk_button_action_init(AtkActionIface* action) {
  action->get_n_actions = ActionCount;
  action->get_name = ActionName;
  action->get_localized_name = ActionName;
  action->do_action = DoAction;
}
static void flk_button_init(FlkButton*) {}
static void flk_button_class_init(FlkButtonClass*) {}
G_DEFINE_TYPE_WITH_CODE(FlkButton, flk_button, flk_element_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, flk_button_action_init))

static void flk_bar_value_init(AtkValueIface* value) {
  value->get_current_value = CurrentValue;
  value->get_minimum_value = MinimumValue;
  value->get_maximum_value = MaximumValue;
  value->get_value_and_text = ValueAndText;
  value->get_range = Range;
}
static void flk_bar_init(FlkBar*) {}
static void flk_bar_class_init(FlkBarClass*) {}
G_DEFINE_TYPE_WITH_CODE(FlkBar, flk_bar, flk_element_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_VALUE, flk_bar_value_init))

}  // extern "C"

namespace {

// --- The toolkit's AtkUtil: ATK has no toolkit of its own here, so the root and the global
// event listeners are this module's. A listener "Toolkit:Type:signal[:detail]" is an emission
// hook on that signal of that type.

struct Hook {
  guint signal;
  gulong hook;
};
std::map<guint, Hook> hooks;
guint lastListener = 0;

guint AddGlobalListener(GSignalEmissionHook listener, const gchar* eventType) {
  gchar** parts = g_strsplit(eventType, ":", 4);
  guint id = 0;
  if (g_strv_length(parts) >= 3) {
    const GType type = g_type_from_name(parts[1]);
    const guint signal = type ? g_signal_lookup(parts[2], type) : 0;
    if (signal != 0) {
      const GQuark detail = parts[3] ? g_quark_from_string(parts[3]) : 0;
      hooks[++lastListener] = {
          signal, g_signal_add_emission_hook(signal, detail, listener, nullptr, nullptr)};
      id = lastListener;
    }
  }
  g_strfreev(parts);
  return id;
}

void RemoveGlobalListener(guint id) {
  const auto found = hooks.find(id);
  if (found != hooks.end()) {
    g_signal_remove_emission_hook(found->second.signal, found->second.hook);
    hooks.erase(found);
  }
}

AtkObject* Root() {
  return root;
}
const gchar* ToolkitName() {
  return "X11";
}
const gchar* ToolkitVersion() {
  return "1";
}

void TakeOverAtkUtil() {
  auto* util = static_cast<AtkUtilClass*>(g_type_class_ref(ATK_TYPE_UTIL));
  util->add_global_event_listener = AddGlobalListener;
  util->remove_global_event_listener = RemoveGlobalListener;
  util->get_root = Root;
  util->get_toolkit_name = ToolkitName;
  util->get_toolkit_version = ToolkitVersion;
}

// --- GLib's default main context, run a step at a time from the back end's loop.

class AtkBridge : public AccessibilityBridge {
 public:
  std::unique_ptr<AccessibleWindowBridge> AddWindow(backend::WindowEvents& events) override {
    return std::make_unique<BusWindow>(events);
  }

  int PrepareWait(pollfd* fds, int capacity, int* timeoutMs) override {
    GMainContext* context = g_main_context_default();
    g_main_context_acquire(context);
    g_main_context_prepare(context, &priority_);
    // GPollFD has pollfd's layout on POSIX systems, which GLib itself relies on.
    static_assert(sizeof(GPollFD) == sizeof(pollfd));
    const int count = g_main_context_query(context, priority_, timeoutMs,
                                           reinterpret_cast<GPollFD*>(fds), capacity);
    return std::min(count, capacity);
  }

  void FinishWait(const pollfd* fds, int count) override {
    GMainContext* context = g_main_context_default();
    if (g_main_context_check(context, priority_,
                             reinterpret_cast<GPollFD*>(const_cast<pollfd*>(fds)), count)) {
      g_main_context_dispatch(context);
    }
    g_main_context_release(context);
  }

  void DispatchPending() override { g_main_context_iteration(nullptr, FALSE); }

 private:
  gint priority_ = 0;  // of the sources that the last preparation found ready
};

}  // namespace

extern "C" __attribute__((visibility("default"))) AccessibilityBridge* StartAccessibilityBridge(
    const char* applicationName) {
  TakeOverAtkUtil();
  // The signals that atk-bridge listens to exist once their types are made.
  g_type_class_unref(g_type_class_ref(flk_button_get_type()));
  g_type_class_unref(g_type_class_ref(flk_bar_get_type()));
  root = ATK_OBJECT(g_object_new(flk_root_get_type(), nullptr));
  atk_object_set_role(root, ATK_ROLE_APPLICATION);
  atk_object_set_name(root, applicationName);
  if (atk_bridge_adaptor_init(nullptr, nullptr) != 0) {
    return nullptr;
  }
  return new AtkBridge;  // lives as long as the program
}
