#pragma once
#include <string>
#include <vector>

#include "engine/core/shell/TScPlatform.h"

// Timed input events for scripted runs. One event a line, '#' starts a comment:
//   <frame> key down|up <key>      key: a number (virtual key) or a name (up, enter, a, f1...)
//   <frame> char <code>
//   <frame> mouse down|move|up <x> <y>
//   <frame> focus lost|gained
//   <frame> close
// Events are delivered once the given number of frames has run (0 = before the first frame).
struct TScScriptEvent {
    int32_t frame;
    TScMessage message;  // window filled in on delivery
};

// False with a message naming the line on bad input; events are sorted by frame (stable).
bool tscParseInputScript(const char* text, size_t length, std::vector<TScScriptEvent>* out,
                         std::string* error);
bool tscLoadInputScript(const char* path, std::vector<TScScriptEvent>* out, std::string* error);
// Virtual key of a key name or number; 0 when unknown.
uint32_t tscKeyFromName(const std::string& name);
