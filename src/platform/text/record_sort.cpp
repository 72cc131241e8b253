// A bottom-up merge sort. Runs of 1, 2, 4 ... records are merged pairwise
// from the records into a scratch copy and back; at equal records the later
// run's goes first, which keeps records that compare equal in the reverse of
// their first order, as binary insertion leaves them.
#include "platform/text/record_sort.h"

#include "platform/base/mem.h"

namespace {

// Comparisons between two reports to the meter.
constexpr uint64_t kComparesPerStep = 256;

struct Merger {
    RecordCompare compare;
    void* context;
    int64_t size;
    const WorkMeter* meter;
    uint64_t unitsPerCompare;
    uint64_t compares = 0;  // since the last report
    uint64_t moved = 0;     // bytes, since the last report

    bool Report() {
        const uint64_t units = compares * unitsPerCompare + moved;
        compares = 0;
        moved = 0;
        return WorkMeter_Step(meter, units, 0);
    }

    // Merges [left, left + n) and [right, right + m), which follow each
    // other, into out.
    bool Merge(const unsigned char* left, int64_t n, const unsigned char* right, int64_t m,
               unsigned char* out) {
        const unsigned char* leftEnd = left + n * size;
        const unsigned char* rightEnd = right + m * size;
        while (left < leftEnd && right < rightEnd) {
            // The later run wins ties.
            if (compare(left, right, context) < 0) {
                Mem_Copy(out, left, static_cast<uint64_t>(size));
                left += size;
            } else {
                Mem_Copy(out, right, static_cast<uint64_t>(size));
                right += size;
            }
            out += size;
            moved += static_cast<uint64_t>(size);
            if (++compares >= kComparesPerStep && !Report()) return false;
        }
        const uint64_t restLeft = static_cast<uint64_t>(leftEnd - left);
        const uint64_t restRight = static_cast<uint64_t>(rightEnd - right);
        Mem_Copy(out, left, restLeft);
        Mem_Copy(out + restLeft, right, restRight);
        moved += restLeft + restRight;
        return true;
    }
};

// Sorts the records through the scratch block of the same size.
bool Sort(unsigned char* records, unsigned char* scratch, int64_t count, int64_t size,
          RecordCompare compare, void* context, const WorkMeter* meter, uint64_t unitsPerCompare) {
    Merger merger{compare, context, size, meter, unitsPerCompare};
    unsigned char* from = records;
    unsigned char* to = scratch;
    for (int64_t width = 1; width < count; width *= 2) {
        for (int64_t start = 0; start < count; start += 2 * width) {
            const int64_t n = width < count - start ? width : count - start;
            const int64_t rest = count - start - n;
            const int64_t m = width < rest ? width : rest;
            if (!merger.Merge(from + start * size, n, from + (start + n) * size, m,
                              to + start * size)) {
                // The pass's source holds every record: they stay at base.
                if (from != records) Mem_Copy(records, from, static_cast<uint64_t>(count * size));
                return false;
            }
        }
        unsigned char* swap = from;
        from = to;
        to = swap;
    }
    if (from != records) Mem_Copy(records, from, static_cast<uint64_t>(count * size));
    return merger.Report();
}

}  // namespace

bool Sort_Records(void* base, int64_t count, int64_t size, RecordCompare compare, void* context,
                  const WorkMeter* meter, uint64_t unitsPerCompare) {
    if (count < 2 || size <= 0) return true;
    if (count > INT64_MAX / size) return false;
    auto* records = static_cast<unsigned char*>(base);
    // The scratch copy is memory the meter is told of, and given back.
    const int64_t scratchBytes = count * size;
    if (!WorkMeter_Step(meter, 0, scratchBytes)) return false;
    MemPtr<unsigned char> scratch(
        static_cast<unsigned char*>(Mem_Alloc(static_cast<uint64_t>(scratchBytes))));
    if (!scratch) return false;
    const bool sorted = Sort(records, scratch.get(), count, size, compare, context, meter,
                             unitsPerCompare);
    scratch.reset();
    if (sorted) WorkMeter_Step(meter, 0, -scratchBytes);
    return sorted;
}
