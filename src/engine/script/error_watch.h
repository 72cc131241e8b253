#pragma once
// The host's own copy of the errors the engine meets while it runs pages: a
// page or script file that cannot be read, markup that does not parse, a
// script's load, syntax and runtime errors, and errors of the handlers the
// engine calls (a handler cut by the time budget included). Each text names
// the file and, where there is one, the line. Only the host sees these (for
// its log); what pages see, the report address included, is not changed.
using EngineErrorWatch = void (*)(const char* text);

// Installs the watch (null: none); answers the one before.
EngineErrorWatch EngineErrors_SetWatch(EngineErrorWatch watch);
// Hands the text to the watch, if there is one; while a ScriptRepeatScope
// lives, the text is gathered and told when the scope ends
// (script_repeat.h).
void EngineErrors_Note(const char* text);
