// The handlers are bound by name: a definition that names a handler the table lacks, or a control
// the window lacks, would leave an event without its handler and no error anywhere.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "app/handlers.h"
#include "ui/windows.h"

namespace tembrix::testing {
namespace {

TEST(HandlerTableTest, EveryHandlerTheDefinitionsBindIsBoundAndEveryHandlerIsBound) {
  const HandlerTable handlers = ProgramHandlers();
  std::set<std::string> bound;
  for (const WindowDefinition& window : ProgramWindows()) {
    for (const Binding& binding : window.bindings) {
      bound.insert(binding.handler);
      const auto handler = handlers.find(binding.handler);
      EXPECT_TRUE(handler != handlers.end() && handler->second)
          << "window " << static_cast<int>(window.window) << " binds " << binding.handler
          << ", which has no handler";
      if (binding.control.empty()) continue;
      EXPECT_TRUE(std::ranges::any_of(window.controls, [&binding](const ControlDefinition& c) {
        return c.name == binding.control;
      })) << binding.handler << " is bound to " << binding.control << ", not a control of window "
          << static_cast<int>(window.window);
    }
  }
  for (const auto& [name, handler] : handlers) {
    EXPECT_TRUE(bound.contains(name)) << name << " is bound to no event";
  }
}

}  // namespace
}  // namespace tembrix::testing
