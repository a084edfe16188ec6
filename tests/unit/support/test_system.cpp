// TestSystem: the resource table built from the test's resources, and the recorded pause.
#include "tests/unit/support/test_system.h"

#include <utility>

namespace {

// The language under which the pack's resources are stored: German (Germany).
constexpr unsigned kGerman = 1031;

}  // namespace

TestResourceTable::TestResourceTable(std::vector<TestResource> resources)
    : resources_(std::move(resources)) {
  for (const TestResource& resource : resources_) {
    table_.push_back({resource.type.c_str(), resource.name.c_str(), kGerman,
                      reinterpret_cast<const unsigned char*>(resource.bytes.data()),
                      resource.bytes.size()});
  }
}

TestSystem::TestSystem(std::vector<TestResource> resources)
    : TestResourceTable(std::move(resources)), LinuxSystem(table_) {}

void TestSystem::Sleep(unsigned milliseconds) {
  sleeps.push_back(milliseconds);
  if (onSleep) {
    onSleep(milliseconds);
  }
}
