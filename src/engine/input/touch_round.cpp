/*
 * Follows up to ten fingers through the shell's touch sets and records each finger's path on its
 * own track. OnTouch updates m_current, extends the paths and copies the set into the block
 * m_output holds, which is what the page receives. GetStraightSwipes later reads the tracks to
 * tell whether every finger drew a straight stroke, and keeps its answer until the next change. A
 * set of kind 5 arriving while no finger is held clears everything first, so one gesture's paths
 * last until the next gesture begins.
 */
#include "engine/input/touch_round.h"

#include <cmath>
#include <cstdlib>

#include "graphics/core/engine_state.h"
#include "platform/base/geometry.h"
#include "platform/containers/ptr_fall.h"

namespace {
// A stroke bending by this much or more is no longer straight (15 degrees).
constexpr double kStraightTolerance = M_PI / 12;

// The search runs from the end, so of two points with the same id the later one is returned; null
// when the finger is absent.
const TouchPoint* FindPoint(const TouchSet* set, int64_t fingerId) {
    const TouchPoint* points = set->Points();
    for (int64_t i = set->count - 1; i >= 0; --i) {
        if (points[i].id == fingerId) return &points[i];
    }
    return nullptr;
}
}  // namespace

// m_output is one block sized for a TouchSetStorage; OnTouch hands out that block and returns null
// when it is missing.
CTouchRound::CTouchRound(CEngineState* engine)
    : m_output(new CPtrFall(sizeof(TouchSetStorage))), m_engine(engine) {
    Reset();
}

CTouchRound::~CTouchRound() {
    delete m_output;
}

void CTouchRound::Reset() {
    for (CTouchRec& track : m_tracks) {
        track.Clear();
        track.m_fingerId = 0;
        track.m_inUse = 0;
    }
    m_current = TouchSetStorage{};
    m_largestCount = 0;
    m_baseline = CTouchBaseline();
    m_baselineCount = 0;
    m_computed = 0;
}

int64_t CTouchRound::ScreenShortSide() const {
    if (!m_engine) return 0;
    int64_t w = m_engine->m_screenRect.w;
    int64_t h = m_engine->m_screenRect.h;
    return w < h ? w : h;
}

// Tracks are freed only by Reset, so a finger seen earlier in the gesture keeps its track after it
// lifts.
CTouchRec* CTouchRound::TrackFor(int64_t fingerId) {
    for (int i = kTouchTracks - 1; i >= 0; --i) {
        if (m_tracks[i].m_inUse && m_tracks[i].m_fingerId == fingerId) return &m_tracks[i];
    }
    for (CTouchRec& track : m_tracks) {
        if (!track.m_inUse) {
            track.m_fingerId = fingerId;
            track.m_inUse = 1;
            return &track;
        }
    }
    // More fingers than tracks: the last ones share the tenth.
    return &m_tracks[kTouchTracks - 1];
}

// Points are matched by id, not by place in the set; fingers missing from incoming keep their last
// positions.
void CTouchRound::UpdatePositions(const TouchSet* incoming) {
    if (m_current.head.count < 1) return;
    for (int64_t i = 0; i < m_current.head.count; ++i) {
        const TouchPoint* p = FindPoint(incoming, m_current.points[i].id);
        if (p) {
            m_current.points[i].x = p->x;
            m_current.points[i].y = p->y;
        }
    }
}

// Only the first point with the id goes: later points shift down one and the vacated last slot is
// zeroed. An id not held leaves the set unchanged.
void CTouchRound::RemoveFinger(int64_t fingerId) {
    int64_t count = m_current.head.count;
    for (int64_t i = 0; i < count; ++i) {
        if (m_current.points[i].id != fingerId) continue;
        for (int64_t j = i; j + 1 < count; ++j) m_current.points[j] = m_current.points[j + 1];
        m_current.points[count - 1] = TouchPoint{};
        m_current.head.count = count - 1;
        return;
    }
}

TouchSet* CTouchRound::OnTouch(const TouchSet* s) {
    if (!s || !m_output || !m_output->GetBlock()) return nullptr;
    // Example: a short side of 720 gives 6 px, and below 120 the tolerance stays 1. A set within
    // tolerance of the current one returns null and adds nothing to the paths.
    int64_t tolerance = ScreenShortSide() / 120;
    if (tolerance < 1) tolerance = 1;
    if (TouchSet_Compare(s, &m_current.head, tolerance) == 0) return nullptr;

    TouchSet& current = m_current.head;
    const TouchPoint* first = s->count > 0 ? &s->Points()[0] : nullptr;
    current.kind = s->kind;
    switch (s->kind) {
        case 0:
            current.count = 0;
            current.reserved = 0;
            break;
        case 5: {
            // Reaching here with no finger held starts a new gesture, so paths, largest count and
            // baseline are cleared first.
            if (current.count < 1) {
                Reset();
                current.kind = 5;
            }
            if (!first) break;
            current.reserved = first->id;
            int64_t i = 0;
            while (i < current.count && m_current.points[i].id != first->id) ++i;
            if (i < current.count) {
                m_current.points[i] = *first;
            } else if (current.count < kTouchTracks) {
                // An eleventh finger has no room in the set; its path still
                // goes on the shared tenth track.
                m_current.points[current.count++] = *first;
                // The most fingers held at once in this gesture, which is the number of straight
                // strokes GetStraightSwipes requires.
                if (current.count > m_largestCount) m_largestCount = current.count;
            }
            break;
        }
        case 6:
            current.reserved = first ? first->id : 0;
            UpdatePositions(s);
            break;
        case 7:
            current.reserved = 0;
            UpdatePositions(s);
            break;
        default:
            break;
    }

    // A path gains a point only when its finger moved at least the tolerance on either axis from
    // the last recorded point, so paths skip jitter.
    for (int64_t i = s->count - 1; i >= 0; --i) {
        const TouchPoint& p = s->Points()[i];
        CTouchRec* track = TrackFor(p.id);
        int64_t n = track->GetSize();
        const TouchPathPoint* last = n > 0 ? track->PointAt(n - 1) : nullptr;
        if (!last || std::llabs(p.x - last->x) >= tolerance ||
            std::llabs(p.y - last->y) >= tolerance) {
            TouchPathPoint point{p.x, p.y};
            track->Add(&point);
        }
    }

    // Any change drops the cached baseline. The page's copy is taken before RemoveFinger, so a set
    // of kind 6 still carries the finger being removed.
    m_computed = 0;
    Mem_Copy(m_output->GetBlock(), &m_current, sizeof(TouchSetStorage));

    // The page sees the event's own kind; the recogniser carries on as a move.
    if (s->kind == 6) {
        RemoveFinger(current.reserved);
        current.kind = 7;
    } else if (s->kind == 5) {
        current.kind = 7;
    }
    return reinterpret_cast<TouchSet*>(m_output->GetBlock());
}

const CTouchBaseline* CTouchRound::GetStraightSwipes() {
    if (!m_computed) {
        m_baseline = CTouchBaseline();
        m_baselineCount = 0;
        m_computed = 1;
        // Example: a short side of 720 gives 24 px, and under 600 it stays 20. Points this close
        // to the reference on both axes are skipped.
        int64_t segment = ScreenShortSide() / 30;
        if (segment < 20) segment = 20;
        for (int i = kTouchTracks - 1; i >= 0; --i) {
            const CTouchRec& track = m_tracks[i];
            int64_t n = track.GetSize();
            if (!track.m_inUse || n < 2) continue;
            const TouchPathPoint* start = track.PointAt(0);
            const TouchPathPoint* end = track.PointAt(n - 1);
            double angle = VectorAngle(static_cast<double>(end->x - start->x),
                                       static_cast<double>(end->y - start->y));
            const TouchPathPoint* reference = start;
            bool straight = true;
            for (int64_t k = 1; k < n && straight; ++k) {
                const TouchPathPoint* p = track.PointAt(k);
                if (std::llabs(p->x - reference->x) < segment &&
                    std::llabs(p->y - reference->y) < segment) {
                    continue;  // a tremor, not a turn
                }
                double step = VectorAngle(static_cast<double>(p->x - reference->x),
                                          static_cast<double>(p->y - reference->y));
                // The difference is folded across the 0 and 2 pi seam: 350 and 10 degrees differ
                // by 20, past the 15-degree limit, so the stroke counts as bent.
                double difference = std::fabs(angle - step);
                if (difference > M_PI) difference = 2 * M_PI - difference;
                if (difference >= kStraightTolerance) straight = false;
                reference = p;
            }
            if (!straight) continue;
            m_baseline.m_start[m_baselineCount] = *start;
            m_baseline.m_end[m_baselineCount] = *end;
            m_baseline.m_angle[m_baselineCount] = angle;
            ++m_baselineCount;
        }
    }
    // Every finger of the gesture must have drawn a straight stroke. With no finger at all, both
    // counts are 0 and the empty baseline is returned.
    return m_baselineCount == m_largestCount ? &m_baseline : nullptr;
}
