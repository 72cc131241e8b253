// Placeholder until the XML loader is available.
#include "platform/component_internal.h"

namespace component_internal {
void ReadEnabledState(CMold*) {}
int WriteRepository() { return 0; }
}  // namespace component_internal
