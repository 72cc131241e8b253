#pragma once
// One call that builds many items from the same files (a list's items loaded
// from a list item file): each item runs the file's scripts in a script host
// of its own and may call the page's fill function, so a mistake in them is
// met once per item. While a scope lives, the host hears each distinct error
// once, when the scope ends, with how often it came (its first line only:
// the same error of every item carries the same traceback); and a script
// file that does not compile is compiled once, each later item failing with
// the same error at once. Pages see what they always saw: every item's
// script fails as it did, and every error still goes to the report address.
//
// Scopes nest; only the outermost gathers. Main thread only. The scope holds
// objects with destructors: it must not live across a call that may leave by
// a script error's long jump.
class ScriptRepeatScope {
public:
    ScriptRepeatScope();
    ~ScriptRepeatScope();
    ScriptRepeatScope(const ScriptRepeatScope&) = delete;
    ScriptRepeatScope& operator=(const ScriptRepeatScope&) = delete;

private:
    bool outermost_;
};

// Whether a scope gathers the host's copy of an error: true when one lives
// (the text is then counted, and told when the scope ends).
bool ScriptRepeat_Gather(const char* text);
// The error a script file's compile gave earlier in the living scope, or
// null (no scope, or the file has not failed to compile in it).
const char* ScriptRepeat_FailedCompile(const char* path);
// Keeps the compile error of a script file for the rest of the scope.
void ScriptRepeat_KeepFailedCompile(const char* path, const char* error);
