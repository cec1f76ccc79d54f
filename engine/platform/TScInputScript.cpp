/*
 * Turns the text of an input script into window messages tagged with frame numbers. The loader
 * reads the whole file into memory and passes it to the parser, which splits each line into words,
 * checks them by event kind and sorts the result by frame. Key words go through the name lookup,
 * which takes numbers as well. Parsing stops at the first bad line and leaves the event list
 * empty.
 */
#include "engine/platform/TScInputScript.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "engine/core/shell/TScKeys.h"

namespace {
// Accepts the text only if all of it is one number within lo..hi; otherwise *out is left
// untouched. Base 0 lets the prefix choose the radix: "0x41" gives 65 and "010" gives 8, while
// "08" is refused because 8 is no octal digit.
bool parseInt(const std::string& s, long lo, long hi, long* out) {
    if (s.empty())
        return false;
    // strtol reports overflow only through errno and does not clear it on success, so an older
    // error must be wiped first.
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 0);
    if (errno != 0 || *end != 0 || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}
}  // namespace

uint32_t tscKeyFromName(const std::string& name) {
    static const struct {
        const char* name;
        uint32_t vk;
    } kNames[] = {
        {"up", TSC_VK_UP},         {"down", TSC_VK_DOWN},    {"left", TSC_VK_LEFT},
        {"right", TSC_VK_RIGHT},   {"enter", TSC_VK_RETURN}, {"return", TSC_VK_RETURN},
        {"escape", TSC_VK_ESCAPE}, {"space", TSC_VK_SPACE},  {"tab", TSC_VK_TAB},
        {"shift", TSC_VK_SHIFT},   {"ctrl", TSC_VK_CONTROL}, {"backspace", TSC_VK_BACK},
        {"f1", TSC_VK_F1},         {"f2", TSC_VK_F2},        {"f3", TSC_VK_F3},
        {"f4", TSC_VK_F4},         {"f5", TSC_VK_F5},
    };
    // Names and letters match in either case because the comparison uses this lowered copy.
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    for (const auto& n : kNames)
        if (lower == n.name)
            return n.vk;
    if (lower.size() == 1 && lower[0] >= 'a' && lower[0] <= 'z')
        return static_cast<uint32_t>(lower[0] - 'a' + 'A');
    // A single digit means the key with that character, so "5" gives the code of '5' (53). It must
    // be tested before the numeric form below, where "13" gives 13 and "0x35" gives 53.
    if (lower.size() == 1 && lower[0] >= '0' && lower[0] <= '9')
        return static_cast<uint32_t>(lower[0]);
    long v;
    if (parseInt(name, 1, 0xFFFF, &v))
        return static_cast<uint32_t>(v);
    return 0;
}

bool tscParseInputScript(const char* text, size_t length, std::vector<TScScriptEvent>* out,
                         std::string* error) {
    out->clear();
    std::string all(text, length);
    std::istringstream lines(all);
    std::string line;
    int lineNo = 0;
    // Every parse error leaves through here, so a caller never gets the events of the lines before
    // the bad one.
    auto fail = [&](const std::string& why) {
        *error = "line " + std::to_string(lineNo) + ": " + why;
        out->clear();
        return false;
    };
    while (std::getline(lines, line)) {
        // Counted before blank and comment lines are skipped, so the number in an error matches
        // the line in the file.
        ++lineNo;
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        if (w.empty())
            continue;
        long frame;
        // The upper limit is the largest int32_t, which makes the narrowing cast below lossless.
        if (!parseInt(w[0], 0, 0x7FFFFFFF, &frame))
            return fail("expected a frame number, got \"" + w[0] + "\"");
        if (w.size() < 2)
            return fail("missing event");
        TScScriptEvent e{static_cast<int32_t>(frame), TScMessage{nullptr, 0, 0, 0}};
        const std::string& kind = w[1];
        if (kind == "key") {
            if (w.size() != 4 || (w[2] != "down" && w[2] != "up"))
                return fail("expected: key down|up <key>");
            uint32_t vk = tscKeyFromName(w[3]);
            if (!vk)
                return fail("unknown key \"" + w[3] + "\"");
            // The word count and w[2] were checked above, so anything other than "down" is "up"
            // here.
            e.message.message = w[2] == "down" ? TSC_WM_KEYDOWN : TSC_WM_KEYUP;
            e.message.wParam = vk;
        } else if (kind == "char") {
            long code;
            if (w.size() != 3 || !parseInt(w[2], 0, 0xFFFF, &code))
                return fail("expected: char <code>");
            e.message.message = TSC_WM_CHAR;
            e.message.wParam = static_cast<uintptr_t>(code);
        } else if (kind == "mouse") {
            long x, y;
            if (w.size() != 5 || !parseInt(w[3], 0, 0xFFFF, &x) || !parseInt(w[4], 0, 0xFFFF, &y))
                return fail("expected: mouse down|move|up <x> <y>");
            if (w[2] == "down") {
                e.message.message = TSC_WM_LBUTTONDOWN;
                e.message.wParam = TSC_MK_LBUTTON;
            } else if (w[2] == "move") {
                // A move is sent with the left button held, that is, as a drag; "up" leaves wParam
                // at 0.
                e.message.message = TSC_WM_MOUSEMOVE;
                e.message.wParam = TSC_MK_LBUTTON;
            } else if (w[2] == "up") {
                e.message.message = TSC_WM_LBUTTONUP;
            } else {
                return fail("expected: mouse down|move|up <x> <y>");
            }
            e.message.lParam = tscMakePointParam(static_cast<int32_t>(x), static_cast<int32_t>(y));
        } else if (kind == "focus") {
            if (w.size() != 3 || (w[2] != "lost" && w[2] != "gained"))
                return fail("expected: focus lost|gained");
            e.message.message = w[2] == "lost" ? TSC_WM_KILLFOCUS : TSC_WM_SETFOCUS;
        } else if (kind == "close") {
            if (w.size() != 2)
                return fail("expected: close");
            e.message.message = TSC_WM_CLOSE;
        } else {
            return fail("unknown event \"" + kind + "\"");
        }
        out->push_back(e);
    }
    // Lines may come in any frame order, but events of one frame must keep their script order.
    // With "5 key down a", "5 key up a" and "2 close", the close comes first and the key still
    // goes down before it goes up.
    std::stable_sort(out->begin(), out->end(),
                     [](const TScScriptEvent& a, const TScScriptEvent& b) { return a.frame < b.frame; });
    return true;
}

bool tscLoadInputScript(const char* path, std::vector<TScScriptEvent>* out, std::string* error) {
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        *error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        text.append(buffer, n);
        // Checked after each chunk, so the text never grows more than one buffer past the limit.
        if (text.size() > (16u << 20)) {
            std::fclose(f);
            *error = "script larger than 16 MB";
            return false;
        }
    }
    // fread returns 0 both at the end and on an error; the stream must be asked which it was
    // before it is closed.
    bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (readError) {
        *error = "read error";
        return false;
    }
    return tscParseInputScript(text.data(), text.size(), out, error);
}
