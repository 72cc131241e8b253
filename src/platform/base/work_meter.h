#pragma once
// Long work on outside input (a parser reading a document a page handed in,
// a listing of a folder a page filled) that its caller may meter and stop.
// This layer cannot know a page's deadline or its memory ceiling: the caller
// that can fills in a meter, and the work tells it what it has done and what
// it holds as it goes, never more than a few thousand units apart.
#include <cstdint>

struct WorkMeter {
    // Told the units of work done since the last call (about a byte read,
    // copied or compared; a step that costs more counts what it costs) and
    // the bytes of memory the work took since (negative: gave back). false
    // stops the work: it frees what it built and fails as on an error, and
    // the caller, who knows why it answered false, tells its own caller.
    bool (*step)(void* user, uint64_t units, int64_t bytes);
    void* user;
};

// Tells the meter (none: the work goes on); false when the work must stop.
inline bool WorkMeter_Step(const WorkMeter* meter, uint64_t units, int64_t bytes) {
    return !meter || !meter->step || meter->step(meter->user, units, bytes);
}
