#pragma once
// Engine-wide settings that scripts write through the system module and that
// the engine record does not hold: the refresh interval (stored, read by
// nothing) and the user-key-scheme flag.
#include <cstdint>

struct SystemEngineValues {
    int64_t refreshInterval = 0;
    int64_t refreshCounter = 0;
    int32_t userKeyScheme = 0;
};

SystemEngineValues& System_EngineValues();
// Back to the start values, and forgets the task-list components StartAPP and
// StopAPP keep (engine stop, tests).
void System_ResetEngineValues();
