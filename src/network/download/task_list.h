#pragma once
// The task list files of the download managers: XML, "Root" / "List" /
// "Task", one element per task with its fields as attributes. Numbers are
// written as 64-bit decimals; lists written by older versions, whose sizes
// were 32-bit ("%d") and may read negative, still load. A list is replaced
// through a temporary file, so a kill at any moment leaves the old or the new
// list whole.
#include <mxml.h>

#include <cstdint>

#include "platform/base/work_meter.h"
#include "platform/text/wstr.h"

// At most this many "Task" elements are read from a list.
constexpr int64_t kTaskListMaxTasks = 4096;
// Texts are read into at most this many UTF-16 units (terminator included).
constexpr int64_t kTaskListTextUnits = 512;

// A parsed list from bytes or a file; null when empty or not XML. For a
// file, *refused (may be null) tells whether it could not be opened for want
// of descriptors: that says nothing of the list, so it is not to be taken
// for an empty one (a save would write it over).
mxml_node_t* TaskList_Parse(const char* data, int64_t length);
mxml_node_t* TaskList_Load(const WChar* path, bool* refused = nullptr);
// A file a page named, read and parsed only while the frame's budget lasts
// and told to a meter (platform/base/work_meter.h) as it is; *stopped (may be
// null) tells whether the deadline or the meter stopped it, rather than the
// file failing it; *refused as for TaskList_Load.
mxml_node_t* TaskList_LoadMetered(const WChar* path, const WorkMeter* meter, bool* stopped,
                                  bool* refused = nullptr);
// The first "Task" of the tree and the one after a task; null at the end.
mxml_node_t* TaskList_First(mxml_node_t* tree);
mxml_node_t* TaskList_Next(mxml_node_t* task);

// A decimal attribute (64-bit, a leading "-" allowed); missing or not a
// number: the fallback.
int64_t TaskList_GetNumber(mxml_node_t* task, const char* name, int64_t fallback);
// A size: as a number, but a negative value written from the low 32 bits of
// a larger size reads as that unsigned 32-bit value.
int64_t TaskList_GetSize(mxml_node_t* task, const char* name);
// A task state: 3, 4 and 5 stay, anything else (or missing) becomes 3.
int32_t TaskList_GetState(mxml_node_t* task);
// Copies of a text attribute ("" when missing); null when out of memory.
char* TaskList_GetText(mxml_node_t* task, const char* name);
WChar* TaskList_GetWText(mxml_node_t* task, const char* name);

// A new document with its "Root" / "List"; *list receives the list element.
mxml_node_t* TaskList_NewTree(mxml_node_t** list);
mxml_node_t* TaskList_AddTask(mxml_node_t* list);
// Attribute setters; false when out of memory.
bool TaskList_SetNumber(mxml_node_t* task, const char* name, int64_t value);
bool TaskList_SetText(mxml_node_t* task, const char* name, const char* text);
bool TaskList_SetWText(mxml_node_t* task, const char* name, const WChar* text);
// Writes the tree over the file through a temporary file; 1, or 0 with the
// old file left as it was (also for a path a page may not write).
int TaskList_Save(mxml_node_t* tree, const WChar* path);
