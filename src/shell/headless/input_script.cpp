/*
 * Turns an input script's text into a list of ScriptCommand values, one per line that is neither
 * blank nor a comment, checking each argument's form and range. InputScript_Parse splits the text
 * into lines and words. The text, compose and answer commands keep the raw rest of the line for
 * ParseQuoted and ParseAnswer. Every other command goes word by word through ParseArguments.
 * Helpers hand back a reason through Bad, and Fail puts the line number in front of it. The first
 * bad line ends the parse with an empty list.
 */
#include "shell/headless/input_script.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "shell/start/launcher_options.h"

namespace {

constexpr int64_t kMaxFrames = 10000000;
constexpr int64_t kMaxWaitMs = 100000000;
// Canvas coordinates are packed into 16 bits; a little room either side lets
// a script press beyond the edges.
constexpr double kMaxCoordinate = 1000000;
// Readings beyond any sensor's range are refused.
constexpr double kMaxReading = 1e9;

// The empty check matters: strtod on an empty string stops at its terminating NUL, so without the
// check an empty word would read as 0. isfinite turns away "inf" and "nan", which strtod accepts;
// "12.5" passes, and "12px" fails on its trailing letters.
bool ParseCoordinate(const std::string& word, double* out) {
    if (word.empty()) return false;
    char* end = nullptr;
    double v = std::strtod(word.c_str(), &end);
    if (*end != 0 || !std::isfinite(v) || std::fabs(v) > kMaxCoordinate) return false;
    *out = v;
    return true;
}

// A finite number within [low, high].
bool ParseNumber(const std::string& word, double low, double high, double* out) {
    if (word.empty()) return false;
    char* end = nullptr;
    double v = std::strtod(word.c_str(), &end);
    // The bounds are inclusive: with low -90 and high 90, both -90 and 90 pass and 90.0001 fails.
    if (*end != 0 || !std::isfinite(v) || v < low || v > high) return false;
    *out = v;
    return true;
}

bool Fail(int line, const std::string& reason, std::string* error) {
    if (error) *error = "line " + std::to_string(line) + ": " + reason;
    return false;
}

bool Bad(std::string* reason, const std::string& text) {
    *reason = text;
    return false;
}

// Serves the mouse lines, whose command word is itself the phase, and touches, whose first
// argument is the phase; "cancel" is reachable only through touches.
bool ParsePhase(const std::string& word, TouchPhase* phase) {
    if (word == "down") *phase = TouchPhase::kBegan;
    else if (word == "move") *phase = TouchPhase::kMoved;
    else if (word == "up") *phase = TouchPhase::kEnded;
    else if (word == "cancel") *phase = TouchPhase::kCancelled;
    else return false;
    return true;
}

// A double-quoted text with its escapes (the whole rest of the line, blanks
// around it aside); false with a reason.
bool ParseQuoted(const std::string& rest, std::string* out, std::string* reason) {
    // Blanks at both ends are trimmed first, so the quotes must be the first and last visible
    // characters, and end == begin refuses a lone quote. For `  "a\"b"  ` the loop runs between
    // the outer quotes and yields a"b. For `""` it yields an empty text, which compose uses to
    // take a composition back.
    size_t begin = rest.find_first_not_of(" \t\r");
    size_t end = rest.find_last_not_of(" \t\r");
    if (begin == std::string::npos || rest[begin] != '"' || end == begin || rest[end] != '"')
        return Bad(reason, "the text goes between double quotes");
    out->clear();
    for (size_t i = begin + 1; i < end; ++i) {
        char c = rest[i];
        if (c == '"') return Bad(reason, "a quote inside the text needs a backslash");
        if (c == '\\') {
            if (i + 1 >= end) return Bad(reason, "the text ends in a lone backslash");
            const char next = rest[++i];
            if (next == 'n') c = '\n';
            else if (next == '"' || next == '\\') c = next;
            else return Bad(reason, std::string("unknown escape \\") + next);
        }
        if (c == 0) return Bad(reason, "the text holds a NUL byte");
        out->push_back(c);
        // The size is checked after each byte, so a text of exactly kScriptMaxTextBytes bytes is
        // accepted and one more byte fails.
        if (out->size() > kScriptMaxTextBytes) return Bad(reason, "the text is too long");
    }
    return true;
}

// "answer KIND ...": the rest of the line after the command.
bool ParseAnswer(const std::string& rest, ScriptCommand* c, std::string* reason) {
    c->op = ScriptOp::kAnswer;
    std::stringstream words(rest);
    std::string kind;
    words >> kind;
    std::string tail;
    // The rest after the kind is trimmed of leading blanks, so ParseQuoted and the row reader see
    // only the arguments.
    std::getline(words, tail);
    const size_t begin = tail.find_first_not_of(" \t\r");
    const std::string trimmed = begin == std::string::npos ? std::string() : tail.substr(begin);
    const std::string usage =
        "answer takes edit, date or time with \"TEXT\" or cancel, or contacts with rows or cancel";
    if (kind == "edit") c->dialog = ScriptDialog::kEdit;
    else if (kind == "contacts") c->dialog = ScriptDialog::kContacts;
    else if (kind == "date") c->dialog = ScriptDialog::kDate;
    else if (kind == "time") c->dialog = ScriptDialog::kTime;
    else return Bad(reason, usage);
    std::stringstream args(trimmed);
    std::string first;
    args >> first;
    // cancel must be the only word, so "answer edit cancel x" fails. A quoted "cancel" reads as a
    // word with its quotes, so `answer edit "cancel"` is an OK with the text cancel.
    if (first == "cancel") {
        std::string more;
        if (args >> more) return Bad(reason, usage);
        c->accepted = false;
        return true;
    }
    c->accepted = true;
    if (c->dialog != ScriptDialog::kContacts) {
        if (!ParseQuoted(trimmed, &c->text, reason)) return Bad(reason, usage);
        return true;
    }
    // Rows are plain integers. No rows at all is an accepted answer with none chosen; "answer
    // contacts 0 3" gives rows {0, 3}.
    std::stringstream rows(trimmed);
    for (std::string w; rows >> w;) {
        int64_t row = 0;
        if (!Launcher_ParseInteger(w, 0, INT32_MAX, &row)) return Bad(reason, usage);
        if (c->rows.size() >= kScriptMaxRows) return Bad(reason, "too many rows");
        c->rows.push_back(row);
    }
    return true;
}

// One line's words after the command; false with a reason.
bool ParseArguments(const std::string& op, const std::vector<std::string>& args,
                    ScriptCommand* c, std::string* reason) {
    size_t n = args.size();
    if (op == "tick") {
        c->op = ScriptOp::kTick;
        c->value = 1;
        if (n > 1 || (n == 1 && !Launcher_ParseInteger(args[0], 0, kMaxFrames, &c->value)))
            return Bad(reason, "tick takes a frame count");
    } else if (op == "wait") {
        c->op = ScriptOp::kWait;
        if (n != 1 || !Launcher_ParseInteger(args[0], 0, kMaxWaitMs, &c->value))
            return Bad(reason, "wait takes milliseconds");
    } else if (op == "down" || op == "move" || op == "up") {
        c->op = ScriptOp::kMouse;
        // The result can be ignored because op is already down, move or up, and ParsePhase knows
        // all three.
        ParsePhase(op, &c->phase);
        TouchContact t{0, 0, 0};
        if (n != 2 || !ParseCoordinate(args[0], &t.x) || !ParseCoordinate(args[1], &t.y))
            return Bad(reason, op + " takes X Y");
        c->touches.push_back(t);
    } else if (op == "touches") {
        c->op = ScriptOp::kTouches;
        if (n < 1 || !ParsePhase(args[0], &c->phase))
            return Bad(reason, "touches takes down, move, up or cancel first");
        // Fingers come in triples after the phase: "touches down 0 10 20 1 30 40" has n = 7, and 6
        // / 3 gives 2 fingers. A phase with no fingers is accepted only for cancel.
        if ((n - 1) % 3 != 0 || (n == 1 && c->phase != TouchPhase::kCancelled))
            return Bad(reason, "touches takes fingers as K X Y");
        if ((n - 1) / 3 > static_cast<size_t>(kScriptMaxTouches))
            return Bad(reason, "too many fingers");
        for (size_t i = 1; i < n; i += 3) {
            TouchContact t{0, 0, 0};
            // The key may be any int64, negative values included.
            if (!Launcher_ParseInteger(args[i], INT64_MIN, INT64_MAX, &t.key) ||
                !ParseCoordinate(args[i + 1], &t.x) || !ParseCoordinate(args[i + 2], &t.y))
                return Bad(reason, "touches takes fingers as K X Y");
            c->touches.push_back(t);
        }
    } else if (op == "pause" || op == "resume" || op == "rotate" || op == "exit") {
        c->op = op == "pause" ? ScriptOp::kPause : op == "resume" ? ScriptOp::kResume
              : op == "rotate" ? ScriptOp::kRotate : ScriptOp::kExit;
        if (n != 0) return Bad(reason, op + " takes nothing");
    } else if (op == "network") {
        c->op = ScriptOp::kNetwork;
        const std::string word = n == 1 ? args[0] : "";
        if (word == "none") c->value = 0;
        else if (word == "cellular") c->value = 1;
        else if (word == "wlan") c->value = 2;
        else return Bad(reason, "network takes none, cellular or wlan");
    } else if (op == "sensor") {
        c->op = ScriptOp::kSensor;
        if (n != 4 || !Launcher_ParseInteger(args[0], 0, 2, &c->value))
            return Bad(reason, "sensor takes a kind 0..2 and X Y Z");
        for (size_t i = 0; i < 3; ++i)
            if (!ParseNumber(args[i + 1], -kMaxReading, kMaxReading, &c->reading[i]))
                return Bad(reason, "sensor takes a kind 0..2 and X Y Z");
    } else if (op == "fix") {
        c->op = ScriptOp::kFix;
        LocationReading& f = c->fix;
        // Arguments fill the table's fields in order. "fix 48.1 11.6 25" sets latitude, longitude
        // and accuracy, and this parse leaves altitude, speed and course untouched.
        const struct {
            double* field;
            double low, high;
        } fields[] = {{&f.latitude, -90, 90},   {&f.longitude, -180, 180},
                      {&f.accuracy, 0, 1e7},    {&f.altitude, -1e5, 1e6},
                      {&f.speed, -1, 1e5},      {&f.course, -1, 360}};
        if (n < 2 || n > 6) return Bad(reason, "fix takes LAT LON [ACCURACY [ALTITUDE [SPEED [COURSE]]]]");
        for (size_t i = 0; i < n; ++i)
            if (!ParseNumber(args[i], fields[i].low, fields[i].high, fields[i].field))
                return Bad(reason, "fix takes LAT LON [ACCURACY [ALTITUDE [SPEED [COURSE]]]]");
    } else if (op == "key") {
        c->op = ScriptOp::kKey;
        const std::string word = n == 1 ? args[0] : "";
        if (word == "return") c->key = ScriptKey::kReturn;
        else if (word == "backspace") c->key = ScriptKey::kBackspace;
        else if (word == "delete") c->key = ScriptKey::kDelete;
        else return Bad(reason, "key takes return, backspace or delete");
    } else if (op == "keyboard") {
        c->op = ScriptOp::kKeyboard;
        if (n != 1 || !Launcher_ParseInteger(args[0], 0, kScriptMaxKeyboard, &c->value))
            return Bad(reason, "keyboard takes a height in pixels");
    } else if (op == "shot") {
        c->op = ScriptOp::kShot;
        if (n != 1 || !InputScript_IsSafeName(args[0]))
            return Bad(reason, "shot takes a relative file name");
        c->name = args[0];
    } else {
        return Bad(reason, "unknown command \"" + op + "\"");
    }
    return true;
}

}  // namespace

// Splits the name on "/" and refuses any part that is empty, "." or "..", which also catches
// "a//b". getline yields no empty part for a trailing slash, so the last line checks that case.
// "shots/home.png" passes; "../x", "/x" and "shots/" fail.
bool InputScript_IsSafeName(const std::string& name) {
    // A std::string can hold a NUL, which would cut a host path short at that point.
    if (name.empty() || name[0] == '/' || name.find('\0') != std::string::npos) return false;
    std::stringstream parts(name);
    std::string part;
    while (std::getline(parts, part, '/'))
        if (part.empty() || part == "." || part == "..") return false;
    return name.back() != '/';
}

bool InputScript_Parse(const std::string& text, std::vector<ScriptCommand>* commands,
                       std::string* error) {
    commands->clear();
    if (text.size() > kScriptMaxBytes) return Fail(0, "the script is too large", error);
    std::stringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        // Every line advances the count, blank and comment lines included, so the reported numbers
        // match the script's own lines.
        ++number;
        std::stringstream words(line);
        std::string op;
        // A line with no words is blank. A line whose first word starts with "#" is a comment,
        // even when blanks come before it.
        if (!(words >> op) || op[0] == '#') continue;
        ScriptCommand c;
        c.line = number;
        std::string reason;
        bool parsed = false;
        // These commands keep the raw rest of the line so that blanks inside the quotes survive;
        // splitting into words would lose them.
        if (op == "text" || op == "compose") {
            c.op = op == "text" ? ScriptOp::kText : ScriptOp::kCompose;
            std::string rest;
            std::getline(words, rest);
            parsed = ParseQuoted(rest, &c.text, &reason);
        } else if (op == "answer") {
            std::string rest;
            std::getline(words, rest);
            parsed = ParseAnswer(rest, &c, &reason);
        } else {
            std::vector<std::string> args;
            for (std::string w; words >> w;) args.push_back(w);
            parsed = ParseArguments(op, args, &c, &reason);
        }
        if (!parsed) {
            // Commands already parsed are dropped, so a failed parse leaves an empty list.
            commands->clear();
            return Fail(number, reason, error);
        }
        commands->push_back(std::move(c));
    }
    return true;
}
