#pragma once
// The pictures an SVG document names by reference, read for the SVG worker
// from the list it answered with (svg_wire.h's entries, found well formed),
// a reference at a time, so that whoever reads them bounds the work of one
// turn: each reference that stays in the document's folder and names a PNG
// picture within kSvgMaxPictureBytes is read with its bytes, the others as
// not there, as the worker is handed them.
//
// Every picture is the page's: its entry is charged to the application as
// it is read, before it is kept. One that does not fit lets go of all that
// was read, and the reading then only looks up the size of each reference
// left (a step each, nothing read), so that the reading answers the room it
// would need in all: whoever waits for that room reads once it is there,
// never before.
//
// The reading is metered and bounded: every reference looked up costs, and
// the pictures read may not pass kSvgMaxPicturesReadBytes (the document is
// refused: its pictures pass kSvgMaxInlinedBytes).
#include <cstdint>

#include "platform/text/wstr.h"

struct SvgPictureReading;

// A reading of the pictures list names (listBytes; it must stay as it is
// until the reading ends) for a document in folder, charged to app (a slot
// of no application charges nothing). Null when there is no memory for it.
SvgPictureReading* SvgPictures_Begin(const WChar* folder, const uint8_t* list, int64_t listBytes,
                                     int32_t app);
enum class SvgPicturesStep {
    kMore,      // one reference read (or sized): step again
    kRead,      // all of them: SvgPictures_Take
    kTooMuch,   // past the reading's bound: the document is refused
    kNoMemory,  // the allocator had none (not the ledger)
    kNoRoom,    // they do not fit in what the application may still hold: SvgPictures_Wanted
};
SvgPicturesStep SvgPictures_Step(SvgPictureReading* reading);
// After kRead: the pictures as the worker is handed them (Mem_Free; null
// with *bytes 0 when the list is empty), handed over once with their charge
// to the application (*charged bytes, the caller's to give back).
char* SvgPictures_Take(SvgPictureReading* reading, int64_t* bytes, uint64_t* charged);
// After kNoRoom: the bytes the application must have room for, all the
// pictures that are there; and the room the reading had when a picture's
// charge was refused (what the application had left and what the reading
// held then).
uint64_t SvgPictures_Wanted(const SvgPictureReading* reading);
uint64_t SvgPictures_Had(const SvgPictureReading* reading);
// Ends the reading: what it holds goes, its charge given back.
void SvgPictures_End(SvgPictureReading* reading);
