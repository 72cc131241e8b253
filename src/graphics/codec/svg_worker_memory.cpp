// What the SVG worker's client remembers of failures across pictures: the
// documents that ended a worker, at the fewest pixels that did (more pixels
// never cost less), so that another picture of the same document is not
// given to the next worker at that size or larger; and the pictures told,
// so that each is told once that it waits for room, and once that it
// failed, whichever way it failed first.
#include <time.h>

#include "graphics/codec/svg_worker_state.h"
#include "platform/base/host_notes.h"

namespace svgworker {

namespace {

const Ended* FindEnded(const State& s, uint64_t key, uint64_t pixels) {
    for (const Ended& e : s.ended)
        if (e.used && e.key == key && e.pixels <= pixels) return &e;
    return nullptr;
}

void AddName(Ended& e, const char* name) {
    e.named[e.namedNext] = NameKey(name);
    e.namedNext = (e.namedNext + 1) % kEndedNames;
}

// Whether the name's key is among count keys.
bool Among(const uint64_t* keys, int count, const char* name) {
    const uint64_t key = NameKey(name);
    for (int i = 0; i < count; ++i)
        if (keys[i] == key) return true;
    return false;
}

bool Named(const Ended& e, const char* name) { return Among(e.named, kEndedNames, name); }

}  // namespace

State& S() {
    static State* state = new State;
    return *state;
}

int64_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void Note(const char* name, const char* text) {
    HostNotes_Once(name && *name ? name : "an SVG picture", 0, text);
}

uint64_t NameKey(const char* name) {
    uint64_t h = 14695981039346656037ull;
    for (const char* p = name ? name : ""; *p; ++p)
        h = (h ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
    return h;
}

void RememberEnded(State& s, uint64_t key, uint64_t pixels, const char* name) {
    for (Ended& e : s.ended) {
        if (e.used && e.key == key) {
            if (pixels < e.pixels) e.pixels = pixels;
            AddName(e, name);
            return;
        }
    }
    Ended& e = s.ended[s.endedNext];
    e = Ended{};
    e.key = key;
    e.pixels = pixels;
    e.used = true;
    AddName(e, name);
    s.endedNext = (s.endedNext + 1) % kEndedKept;
}

bool NoteIfEnded(const State& s, uint64_t key, uint64_t pixels, const char* name) {
    const Ended* ended = FindEnded(s, key, pixels);
    if (!ended) return false;
    if (!Named(*ended, name) && !Told(s, name))
        Note(name, "the SVG renderer ended on this document before, at this size or a smaller "
                   "one; the picture shows as failed");
    return true;
}

void RememberTold(State& s, const char* name, bool roomNote) {
    // A room note is remembered apart: the failure that may follow it is
    // told too.
    const uint64_t key = NameKey(name);
    s.told[s.toldNext] = roomNote ? ~key : key;
    s.toldNext = (s.toldNext + 1) % kEndedKept;
}

bool Told(const State& s, const char* name, bool roomNote) {
    const uint64_t key = roomNote ? ~NameKey(name) : NameKey(name);
    for (const uint64_t told : s.told)
        if (told == key) return true;
    return false;
}

void TellOnce(State& s, const char* name, const std::string& text, bool roomNote) {
    if (Told(s, name, roomNote)) return;
    Note(name, text.c_str());
    RememberTold(s, name, roomNote);
}

void ForgetFailures(State& s) {
    for (Ended& e : s.ended) e = Ended();
    for (uint64_t& told : s.told) told = 0;
}

}  // namespace svgworker
