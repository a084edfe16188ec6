// The session bus asked whether accessibility is on: the AT-SPI bus launcher's org.a11y.Status,
// through Debian's libdbus loaded with dlopen, so that neither GLib nor ATK is needed to ask.
#include "platform/x11/accessibility_status.h"

#include <dbus/dbus.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

// The whole question (connecting, the bus's greeting and the launcher's answer) is given this
// long, so that a session bus that does not answer holds the first window back by half a second
// at most. libdbus's own blocking calls are not used: they wait without a limit while the
// connection is authenticated.
constexpr std::chrono::milliseconds kAnswerTime{500};

// The library's functions that the question needs, found in the loaded library.
struct DBus {
  decltype(&dbus_connection_open_private) openPrivate;
  decltype(&dbus_connection_close) close;
  decltype(&dbus_connection_unref) unrefConnection;
  decltype(&dbus_connection_send) send;
  decltype(&dbus_connection_read_write) readWrite;
  decltype(&dbus_connection_pop_message) popMessage;
  decltype(&dbus_message_new_method_call) newCall;
  decltype(&dbus_message_set_auto_start) setAutoStart;
  decltype(&dbus_message_append_args) appendArgs;
  decltype(&dbus_message_get_reply_serial) replySerial;
  decltype(&dbus_message_get_type) type;
  decltype(&dbus_message_has_signature) hasSignature;
  decltype(&dbus_message_unref) unrefMessage;
  decltype(&dbus_message_iter_init) iterInit;
  decltype(&dbus_message_iter_recurse) recurse;
  decltype(&dbus_message_iter_next) next;
  decltype(&dbus_message_iter_get_arg_type) argType;
  decltype(&dbus_message_iter_get_basic) getBasic;
  decltype(&dbus_shutdown) shutdown;
};

template <typename Function>
bool Find(void* library, const char* name, Function*& function) {
  function = reinterpret_cast<Function*>(dlsym(library, name));
  return function != nullptr;
}

bool FindAll(void* library, DBus& dbus) {
  return Find(library, "dbus_connection_open_private", dbus.openPrivate) &&
         Find(library, "dbus_connection_close", dbus.close) &&
         Find(library, "dbus_connection_unref", dbus.unrefConnection) &&
         Find(library, "dbus_connection_send", dbus.send) &&
         Find(library, "dbus_connection_read_write", dbus.readWrite) &&
         Find(library, "dbus_connection_pop_message", dbus.popMessage) &&
         Find(library, "dbus_message_new_method_call", dbus.newCall) &&
         Find(library, "dbus_message_set_auto_start", dbus.setAutoStart) &&
         Find(library, "dbus_message_append_args", dbus.appendArgs) &&
         Find(library, "dbus_message_get_reply_serial", dbus.replySerial) &&
         Find(library, "dbus_message_get_type", dbus.type) &&
         Find(library, "dbus_message_has_signature", dbus.hasSignature) &&
         Find(library, "dbus_message_unref", dbus.unrefMessage) &&
         Find(library, "dbus_message_iter_init", dbus.iterInit) &&
         Find(library, "dbus_message_iter_recurse", dbus.recurse) &&
         Find(library, "dbus_message_iter_next", dbus.next) &&
         Find(library, "dbus_message_iter_get_arg_type", dbus.argType) &&
         Find(library, "dbus_message_iter_get_basic", dbus.getBasic) &&
         Find(library, "dbus_shutdown", dbus.shutdown);
}

// Queues the call and frees it; its serial, 0 when it could not be made. The call never starts
// its destination: a session without the launcher has no accessibility to ask about.
dbus_uint32_t Send(const DBus& dbus, DBusConnection* connection, DBusMessage* call) {
  if (call == nullptr) {
    return 0;
  }
  dbus.setAutoStart(call, FALSE);
  dbus_uint32_t serial = 0;
  if (!dbus.send(connection, call, &serial)) {
    serial = 0;
  }
  dbus.unrefMessage(call);
  return serial;
}

// The answer to the call of that serial, read and written for until the deadline; null for an
// error, an end of the connection or no answer in time. Other messages are dropped.
DBusMessage* AnswerTo(const DBus& dbus, DBusConnection* connection, dbus_uint32_t serial,
                      std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    while (DBusMessage* message = dbus.popMessage(connection)) {
      if (dbus.replySerial(message) == serial) {
        if (dbus.type(message) == DBUS_MESSAGE_TYPE_METHOD_RETURN) {
          return message;
        }
        dbus.unrefMessage(message);
        return nullptr;
      }
      dbus.unrefMessage(message);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !dbus.readWrite(connection, static_cast<int>(left.count()))) {
      return nullptr;
    }
  }
}

// A screen reader sets ScreenReaderEnabled; IsEnabled is the desktop's switch for all of
// assistive technology. Either one on is enough.
bool AnyStatusOn(const DBus& dbus, DBusMessage* properties) {
  DBusMessageIter arguments, entries;
  if (!dbus.hasSignature(properties, "a{sv}") || !dbus.iterInit(properties, &arguments)) {
    return false;
  }
  for (dbus.recurse(&arguments, &entries); dbus.argType(&entries) == DBUS_TYPE_DICT_ENTRY;
       dbus.next(&entries)) {
    DBusMessageIter entry, value;
    const char* name = nullptr;
    dbus.recurse(&entries, &entry);
    dbus.getBasic(&entry, &name);
    dbus.next(&entry);
    dbus.recurse(&entry, &value);
    dbus_bool_t on = FALSE;
    if (dbus.argType(&value) == DBUS_TYPE_BOOLEAN) {
      dbus.getBasic(&value, &on);
    }
    if (on &&
        (std::strcmp(name, "IsEnabled") == 0 || std::strcmp(name, "ScreenReaderEnabled") == 0)) {
      return true;
    }
  }
  return false;
}

// The launcher's whole status, through the standard properties interface.
DBusMessage* StatusCall(const DBus& dbus) {
  DBusMessage* call =
      dbus.newCall("org.a11y.Bus", "/org/a11y/bus", DBUS_INTERFACE_PROPERTIES, "GetAll");
  const char* interface = "org.a11y.Status";
  if (call != nullptr && !dbus.appendArgs(call, DBUS_TYPE_STRING, &interface, DBUS_TYPE_INVALID)) {
    dbus.unrefMessage(call);
    return nullptr;
  }
  return call;
}

// On a private connection, closed afterwards, so that nothing of it stays with the program. A
// bus expects Hello first; its answer (the connection's name) is not needed, so the status call
// follows it at once.
bool AskSessionBus(const DBus& dbus, const char* address) {
  const auto deadline = std::chrono::steady_clock::now() + kAnswerTime;
  DBusConnection* connection = dbus.openPrivate(address, nullptr);
  if (connection == nullptr) {
    return false;
  }
  const bool greeted =
      Send(dbus, connection,
           dbus.newCall(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello")) != 0;
  const dbus_uint32_t serial = greeted ? Send(dbus, connection, StatusCall(dbus)) : 0;
  DBusMessage* status = serial != 0 ? AnswerTo(dbus, connection, serial, deadline) : nullptr;
  const bool on = status != nullptr && AnyStatusOn(dbus, status);
  if (status != nullptr) {
    dbus.unrefMessage(status);
  }
  dbus.close(connection);
  dbus.unrefConnection(connection);
  return on;
}

}  // namespace

// Asked only of a session that has a bus. The library's own state is freed before it is
// unloaded; the accessibility module, when loaded, brings the library anew for atk-bridge.
bool AccessibilityStatusOn() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr || *address == '\0') {
    return false;
  }
  void* library = dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    return false;
  }
  DBus dbus{};
  bool on = false;
  if (FindAll(library, dbus)) {
    on = AskSessionBus(dbus, address);
    dbus.shutdown();
  }
  dlclose(library);
  return on;
}
