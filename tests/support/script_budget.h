#pragma once
// The time budget of page code in tests that are not about time. The engine
// measures page code on the machine's clock (a window's and a headless run's
// alike) unless a test gives it a clock of its own, and a sanitizer build on
// a machine many times busier than its cores may take seconds over what is
// instant alone: such a test runs under a budget no machine reaches, so only
// a page that never returns could meet it. A test about the budget sets its
// own, with a fake clock where it can.
#include <cstdint>

namespace testsupport {

constexpr uint32_t kUnreachableBudgetMs = 600000;

}  // namespace testsupport
