#pragma once
// Emoticons in texts: FaceTags_FromText replaces emoticon characters by face
// tags of the formatted-text markup, which show the face's picture 32 by 32
// pixels; FaceTags_ToText turns such tags back into the characters. Text
// elements convert a text before they lay it out and convert it back when
// they hand it to a script.
//
// A face tag is "<image:src=file://faceimage/" + name +
// ";rect=0,0,32,32;style=autosize>".
#include <cstdint>

#include "platform/text/wstr.h"

class CFaceImagePool;
struct WorkMeter;

// The parts of a face tag around the name, and the tag's length without one.
extern const WChar kFaceTagPrefix[];
extern const WChar kFaceTagSuffix[];
constexpr int64_t kFaceTagEmptyLength = 59;

// A new text (Mem_Free) with every emoticon the table knows replaced by its
// face tag; an emoticon the table lacks takes the face of the key
// F0 9F 98 8A when the table has that one, and is kept as it is otherwise.
// Null for a null or empty text, without a table, or when nothing was
// replaced. The first form uses the engine's table.
WChar* FaceTags_FromText(const WChar* text);
WChar* FaceTags_FromText(const WChar* text, const CFaceImagePool* pool);
// The same over a page's text of megabytes: the meter (work_meter.h) is
// told the units of work as the text is gone through (a unit read or
// written; a face looked up, the table's keys compared), a few thousand at
// a time. Null and *stopped true when the meter stopped it.
WChar* FaceTags_FromText(const WChar* text, const CFaceImagePool* pool, const WorkMeter* meter,
                         bool* stopped);

// A new text (Mem_Free) with every whole face tag whose name the table
// holds turned back into the face's characters; anything else stays. Null
// for a text no longer than an empty face tag, without a table, or when
// nothing was replaced. The first form uses the engine's table.
WChar* FaceTags_ToText(const WChar* text);
WChar* FaceTags_ToText(const WChar* text, const CFaceImagePool* pool);
