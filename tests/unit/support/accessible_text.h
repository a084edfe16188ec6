// The accessible tree written out as lines, so that the tests compare a whole tree or a whole
// run's changes with one table.
#pragma once

#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/sim/window.h"

// "<role> '<name>'", then the value, the default action and the states that are set:
// "progressBar '' value='3 of 4' hidden".
std::string AccessibleText(const backend::AccessibleElement& element);
std::vector<std::string> AccessibleTexts(const backend::AccessibleTree& tree);

// "<change> <child>": "value 8".
std::vector<std::string> AccessibleChangeTexts(const std::vector<AccessibleChangeRecord>& changes);
