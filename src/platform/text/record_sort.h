#pragma once
// Sorting fixed-size records in n log n comparisons whatever their order,
// metered as it goes, with the order of Sort_Insertion (str.h): ascending by
// the comparison, records that compare equal in the reverse of their order
// before the sort. Meant for lists a page can make long (a folder it filled):
// sort an array of pointers to large records, not the records themselves.
#include <cstdint>

#include "platform/base/work_meter.h"
#include "platform/text/str.h"

// Sorts count records of size bytes at base, through a scratch copy of them.
// The meter (may be null) is told of the copy's bytes, and every few hundred
// comparisons what they cost: unitsPerCompare each, and the bytes moved. false when the meter stopped the sort (the same records are
// then at base in some order of their own) or no memory was left for the
// merge (the records unchanged); true when sorted.
bool Sort_Records(void* base, int64_t count, int64_t size, RecordCompare compare, void* context,
                  const WorkMeter* meter, uint64_t unitsPerCompare);
