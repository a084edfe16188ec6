// The accessible tree and its changes as lines of text.
#include "tests/unit/support/accessible_text.h"

namespace {

std::string RoleText(backend::AccessibleRole role) {
  switch (role) {
    case backend::AccessibleRole::staticText:
      return "staticText";
    case backend::AccessibleRole::pushButton:
      return "pushButton";
    case backend::AccessibleRole::graphic:
      return "graphic";
    case backend::AccessibleRole::progressBar:
      return "progressBar";
  }
  return "?";
}

std::string ChangeText(backend::AccessibleChange change) {
  switch (change) {
    case backend::AccessibleChange::name:
      return "name";
    case backend::AccessibleChange::shown:
      return "shown";
    case backend::AccessibleChange::hidden:
      return "hidden";
    case backend::AccessibleChange::value:
      return "value";
    case backend::AccessibleChange::focus:
      return "focus";
  }
  return "?";
}

}  // namespace

std::string AccessibleText(const backend::AccessibleElement& element) {
  std::string text = RoleText(element.role) + " '" + element.name + "'";
  if (!element.value.empty()) {
    text += " value='" + element.value + "'";
  }
  if (!element.defaultAction.empty()) {
    text += " action='" + element.defaultAction + "'";
  }
  if (!element.visible) {
    text += " hidden";
  }
  if (element.focusable) {
    text += " focusable";
  }
  if (element.focused) {
    text += " focused";
  }
  return text;
}

std::vector<std::string> AccessibleTexts(const backend::AccessibleTree& tree) {
  std::vector<std::string> texts;
  for (const backend::AccessibleElement& element : tree.children) {
    texts.push_back(AccessibleText(element));
  }
  return texts;
}

std::vector<std::string> AccessibleChangeTexts(const std::vector<AccessibleChangeRecord>& changes) {
  std::vector<std::string> texts;
  for (const AccessibleChangeRecord& change : changes) {
    texts.push_back(ChangeText(change.change) + " " + std::to_string(change.child));
  }
  return texts;
}
