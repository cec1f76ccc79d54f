/*
 * Turns a walk's text into starts and runs them one after another, collecting problems as text
 * instead of stopping at the first. Parsing cuts the text at its start directives, reads each
 * piece's directives and then its input script, and refuses the whole walk at the first mistake.
 * Running keeps one per-user folder across the starts, so their order matters; each run goes
 * through the shell, and its expectations are checked against the output, logs, frames and files
 * it left. Captured frames are thinned and packed only after those checks, because the frame
 * reader accepts unpacked files only.
 */
#include "tests/data/BootWalk.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "engine/core/shell/TScCore.h"
#include "engine/platform/TScInputScript.h"
#include "tests/data/WalkHooks.h"
#include "tests/game/app/ProgramRun.h"
#include "tools/lib/ContentFiles.h"
#include "tools/lib/Picture.h"
#include "tools/lib/TgaWriter.h"

namespace tsc_test {

namespace {

namespace fs = std::filesystem;

constexpr char kUserFolder[] = "boltrun-derby";
constexpr char kDirective[] = "#:";
// A start whose close does not end it is stopped this many frames later.
constexpr int32_t kFramesPastClose = 300;
constexpr int32_t kMostStepMs = 1000;

// Strips carriage returns too, so a walk with CRLF line ends reads the same. Text of blanks alone
// gives an empty string; it needs the early answer because substr throws when its start is npos.
std::string trimmed(const std::string& text) {
    const size_t start = text.find_first_not_of(" \t\r");
    return start == std::string::npos ? "" : text.substr(start, text.find_last_not_of(" \t\r") - start + 1);
}

// The first word of the text and, in `rest`, what follows it, trimmed.
std::string firstWord(const std::string& text, std::string* rest) {
    // A copy, so `text` and `rest` may be the same string: parseExpectation passes one variable as
    // both after a leading "no".
    const std::string t = trimmed(text);
    const size_t space = t.find_first_of(" \t");
    *rest = space == std::string::npos ? "" : trimmed(t.substr(space));
    return t.substr(0, space);
}

// A directive's text after "#:"; false for any other line.
bool directive(const std::string& line, std::string* text) {
    const std::string t = trimmed(line);
    if (t.rfind(kDirective, 0) != 0)
        return false;
    *text = t.substr(sizeof kDirective - 1);
    return true;
}

// Makes the text one word for a POSIX shell, whatever spaces or dollar signs it holds. Nothing can
// be escaped inside single quotes, so a quote closes them, adds an escaped quote and opens them
// again: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

bool readText(const std::string& path, std::string* out) {
    tsc_tools::Bytes bytes;
    std::string error;
    if (!tsc_tools::readHostFile(path, &bytes, &error))
        return false;
    out->assign(bytes.begin(), bytes.end());
    return true;
}

void writeText(const std::string& path, const std::string& text) {
    std::string error;
    tsc_tools::writeHostFile(path, tsc_tools::Bytes(text.begin(), text.end()), &error);
}

// --- Parsing ---------------------------------------------------------------------------------

class WalkParser {
public:
    WalkParser(const std::string& name, const std::string& text) : name(name) {
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }

    bool parse(Walk* out, std::string* error);

private:
    // Returns false so that callers can write `return ok || fail(...)`; the text waits in
    // `problem` until parse() hands it out.
    bool fail(int32_t line, const std::string& what) {
        problem = name + ":" + std::to_string(line) + ": " + what;
        return false;
    }
    // Lines [first, end) are one start.
    bool parseStart(size_t first, size_t end, WalkStart* start);
    bool parseDirective(int32_t line, const std::string& text, WalkStart* start);
    bool parseExpectation(int32_t line, const std::string& text, WalkExpectation* e);
    bool parseScript(size_t first, size_t end, WalkStart* start);

    const std::string name;
    std::vector<std::string> lines;
    std::string problem;
};

bool WalkParser::parse(Walk* out, std::string* error) {
    Walk walk;
    walk.name = name;
    size_t first = 0;
    // Runs one step past the last line, so that the end of the text closes the last start as a
    // directive would. Empty text therefore still makes one start, which parseScript refuses for
    // having no close.
    for (size_t i = 0; i <= lines.size(); ++i) {
        std::string text, rest;
        const bool boundary =
            i == lines.size() || (directive(lines[i], &text) && firstWord(text, &rest) == "start");
        if (!boundary)
            continue;
        if (i < lines.size() && !rest.empty()) {
            *error = name + ":" + std::to_string(i + 1) + ": \"start\" takes nothing after it";
            return false;
        }
        WalkStart start;
        if (!parseStart(first, i, &start)) {
            *error = problem;
            return false;
        }
        walk.starts.push_back(std::move(start));
        first = i + 1;
    }
    *out = std::move(walk);
    return true;
}

bool WalkParser::parseStart(size_t first, size_t end, WalkStart* start) {
    start->line = static_cast<int32_t>(first + 1);
    for (size_t i = first; i < end; ++i) {
        std::string text;
        if (directive(lines[i], &text) && !parseDirective(static_cast<int32_t>(i + 1), text, start))
            return false;
    }
    // Checked after the loop rather than in it, because "capture off" may stand below the
    // expectation it forbids.
    for (const WalkExpectation& e : start->expectations) {
        if (e.kind == WalkExpectation::FRAME_LIT && !start->capture)
            return fail(e.line, "\"expect frame\" in a start that captures no frames");
    }
    // Comes last: it compares the close with the "quits" frame that the directives have set by
    // now.
    return parseScript(first, end, start);
}

bool WalkParser::parseDirective(int32_t line, const std::string& text, WalkStart* start) {
    std::string rest;
    const std::string word = firstWord(text, &rest);
    if (word == "step") {
        // At most five digits, so stoi can neither throw nor overflow. Anything else becomes 0,
        // which the range check below refuses: "fast" and "0" fail alike, and so does "2000".
        const bool ok =
            !rest.empty() && rest.find_first_not_of("0123456789") == std::string::npos && rest.size() < 6;
        start->stepMs = ok ? std::stoi(rest) : 0;
        if (start->stepMs < 1 || start->stepMs > kMostStepMs)
            return fail(line, "\"step\" wants milliseconds from 1 to " + std::to_string(kMostStepMs));
        return true;
    }
    if (word == "quits") {
        const bool ok =
            !rest.empty() && rest.find_first_not_of("0123456789") == std::string::npos && rest.size() < 9;
        start->quitFrame = ok ? std::stoi(rest) : 0;
        return start->quitFrame >= 1 || fail(line, "\"quits\" wants a frame from 1");
    }
    if (word == "repeat") {
        start->repeat = true;
        return rest.empty() || fail(line, "\"repeat\" takes nothing after it");
    }
    if (word == "capture") {
        start->capture = false;
        return rest == "off" || fail(line, "\"capture\" takes only \"off\"");
    }
    if (word == "before" || word == "check") {
        std::string argument;
        const std::string hook = firstWord(rest, &argument);
        // Names are looked up now so that a misspelt one is refused with its line and the runner's
        // at() finds it later. The argument is not judged here; the hook gets it when the walk
        // runs.
        const auto& table = word == "before" ? walkActions() : walkChecks();
        if (!table.count(hook))
            return fail(line, "no " + std::string(word == "before" ? "action" : "check") + " \"" + hook +
                                  "\" in tests/data/WalkHooks.cpp");
        if (word == "before")
            start->before.push_back(rest);
        else
            start->expectations.push_back({WalkExpectation::CHECK, false, rest, 0, line});
        return true;
    }
    if (word == "expect") {
        WalkExpectation e;
        e.line = line;
        if (!parseExpectation(line, rest, &e))
            return false;
        start->expectations.push_back(e);
        return true;
    }
    return fail(line, "unknown directive \"" + word + "\"");
}

bool WalkParser::parseExpectation(int32_t line, const std::string& text, WalkExpectation* e) {
    std::string rest;
    std::string word = firstWord(text, &rest);
    if (word == "no") {
        e->negated = true;
        word = firstWord(rest, &rest);
    }
    if (word == "output" || word == "log" || word == "file") {
        e->kind = word == "output" ? WalkExpectation::OUTPUT
                  : word == "log"  ? WalkExpectation::LOG
                                   : WalkExpectation::FILE;
        e->text = rest;
        // An empty text is refused because find() locates it in any output, so the expectation
        // would say nothing about the run.
        return !rest.empty() || fail(line, "\"expect " + word + "\" needs a text");
    }
    if (word == "sound" && rest == "output") {
        e->kind = WalkExpectation::SOUND_OUTPUT;
        return true;
    }
    // Frames have no "no" form, "black" being the opposite of "lit", so "expect no frame 3 lit"
    // falls through to the unknown expectation at the end.
    if (word == "frame" && !e->negated) {
        e->kind = WalkExpectation::FRAME_LIT;
        std::string look;
        const std::string which = firstWord(rest, &look);
        const bool number =
            !which.empty() && which.size() < 9 && which.find_first_not_of("0123456789") == std::string::npos;
        // 0 marks a bad frame, as frames count from 1 and -1 stands for the last. "12 lit" gives
        // 12, while "0 lit" and "-1 lit" are both refused.
        e->frame = which == "last" ? -1 : number ? std::stoi(which) : 0;
        e->negated = look == "black";
        if (e->frame == 0 || (look != "lit" && look != "black"))
            return fail(line, "\"expect frame\" wants a frame from 1 or \"last\", then \"lit\" or \"black\"");
        return true;
    }
    return fail(line, "unknown expectation \"" + trimmed(text) + "\"");
}

bool WalkParser::parseScript(size_t first, size_t end, WalkStart* start) {
    // Writes one line for each walk line, so a line number from the input-script parser needs no
    // shift: a start whose first line is 7 begins after six empty lines.
    for (size_t i = 0; i < lines.size(); ++i) start->script += (i >= first && i < end ? lines[i] : "") + "\n";
    std::vector<TScScriptEvent> events;
    std::string error;
    if (!tscParseInputScript(start->script.data(), start->script.size(), &events, &error)) {
        problem = name + ": " + error;
        return false;
    }
    // Events are sorted by frame, keeping the file's order within a frame.
    if (events.empty() || events.back().message.message != TSC_WM_CLOSE)
        return fail(start->line, "the start does not end with a close event");
    start->closeFrame = events.back().frame;
    // Without "quits" the quit frame is 0 and passes for a close on frame 1 or later. Equal frames
    // are refused too: a stop there would not tell which of the two ended the game.
    if (start->quitFrame >= start->closeFrame)
        return fail(start->line, "the game quits on frame " + std::to_string(start->quitFrame) +
                                     ", not before its close on frame " + std::to_string(start->closeFrame));
    return true;
}

// --- Running ---------------------------------------------------------------------------------

// A frame as boltrun captures it: 0xAARRGGBB pixels, rows from the top.
struct Frame {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;

    bool operator==(const Frame& o) const {
        return width == o.width && height == o.height && pixels == o.pixels;
    }
    // Masks out alpha, so opaque black (0xFF000000) counts as black. A frame without pixels is not
    // lit.
    bool lit() const {
        return std::any_of(pixels.begin(), pixels.end(), [](uint32_t p) { return (p & 0xFFFFFF) != 0; });
    }
};

// False when the file is not a capture: uncompressed true colour, 32 bits, top-left origin.
bool readFrame(const std::string& path, Frame* out) {
    tsc_tools::Bytes b;
    std::string error;
    // The fixed TGA header has 18 bytes, so the size is tested before any of them is read. Asking
    // for type 2 shuts out the run-length packed files (type 10) that keepDistinctFrames writes.
    if (!tsc_tools::readHostFile(path, &b, &error) || b.size() < 18 || b[2] != 2 || b[16] != 32 ||
        (b[17] & 0x20) == 0)
        return false;
    out->width = b[12] | b[13] << 8;
    out->height = b[14] | b[15] << 8;
    // b[0] is the length of the optional image ID between header and pixels.
    const size_t at = 18 + b[0];
    const size_t count = size_t(out->width) * size_t(out->height);
    // Tested before the pixels are read, so a file cut short is refused; bytes after the pixels
    // are allowed.
    if (b.size() < at + count * 4)
        return false;
    out->pixels.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = &b[at + i * 4];
        // TGA stores the bytes of a pixel as blue, green, red, alpha.
        out->pixels[i] = uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    return true;
}

// What one run of a start left.
struct Run {
    int code = -1;
    std::string output;
    std::string log;
    std::string frames;  // the capture folder
    std::vector<std::string> frameNames;
    bool soundOutput = false;
    // Stays 0 by 0 when no frame was captured, so the two runs of a repeat with "capture off"
    // compare equal.
    Frame last;
};

// A folder that does not exist gives an empty list through `ec` instead of an exception.
// Directories list in no fixed order; sorted, the zero-padded frame names come in frame order up
// to frame 999999.
std::vector<std::string> sortedNames(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The game makes its recording when it opens its sound output, and never without.
bool openedSoundOutput(const std::string& path) {
    tsc_tools::Bytes b;
    std::string error;
    return tsc_tools::readHostFile(path, &b, &error) && b.size() >= 4 &&
           std::string(b.begin(), b.begin() + 4) == "RIFF";
}

// Holds the walk and the place by reference, so both must outlive it. Problems pile up in
// `problems`, and a bad start does not keep the later ones from running.
class WalkRunner {
public:
    WalkRunner(const Walk& walk, const WalkPlace& place) : walk(walk), place(place) {}
    std::vector<std::string> run();

private:
    void report(size_t start, const std::string& what) {
        problems.push_back("start " + std::to_string(start + 1) + ": " + what);
    }
    Run runOnce(const WalkStart& start, const std::string& folder);
    void check(size_t index, const Run& run, const std::string& which);
    void checkExpectation(size_t index, const WalkExpectation& e, const Run& run, const std::string& which);
    // Drops every frame that repeats the one before and packs the others.
    static void keepDistinctFrames(const Run& run);

    const Walk& walk;
    const WalkPlace& place;
    std::string home;  // $XDG_DATA_HOME and the runtime folder
    std::string user;  // the game's per-user folder in it
    std::vector<std::string> problems;
};

std::vector<std::string> WalkRunner::run() {
    std::error_code ec;
    fs::remove_all(place.artifacts, ec);
    fs::create_directories(place.artifacts, ec);
    home = tempDir();
    user = home + "/" + kUserFolder;
    for (size_t i = 0; i < walk.starts.size(); ++i) {
        const WalkStart& start = walk.starts[i];
        for (const std::string& line : start.before) {
            std::string argument;
            const std::string action = firstWord(line, &argument);
            // at() finds the name because parseWalk has refused unknown ones. A failed action is
            // reported, but the start still runs.
            const std::string problem = walkActions().at(action)(user, argument);
            if (!problem.empty())
                report(i, "before it, " + action + ": " + problem);
        }
        const std::string snapshot = home + "/snapshot";
        // Taken after the actions, so the second run starts from their result without running them
        // again. The snapshot of an earlier repeat goes first. If there is no per-user folder yet,
        // the copy fails into `ec` and the second run finds none either.
        if (start.repeat) {
            fs::remove_all(snapshot, ec);
            fs::copy(user, snapshot, fs::copy_options::recursive, ec);
        }
        // A repeat's two folders have names of one length: the game holds the folder's path, so
        // a longer name would change its heap figures.
        const std::string folder = place.artifacts + "/" + std::to_string(i + 1);
        const Run first = runOnce(start, start.repeat ? folder + "-first" : folder);
        // Has to come before the folder is reset for a repeat, as "expect file" and the checks
        // look at the files this run has just left.
        check(i, first, "");
        if (start.repeat) {
            // Removed whole rather than copied over, so files that the first run added do not
            // reach the second.
            fs::remove_all(user, ec);
            fs::copy(snapshot, user, fs::copy_options::recursive, ec);
            const Run again = runOnce(start, folder + "-again");
            check(i, again, "the second run: ");
            if (again.output != first.output)
                report(i, "the second run prints other output:\n" + again.output + "than the first:\n" +
                              first.output);
            if (!(again.last == first.last))
                report(i, "the second run ends on another frame than the first");
            // After check() and the comparison, since it deletes repeated frames and rewrites the
            // rest in a form readFrame refuses.
            keepDistinctFrames(again);
        }
        keepDistinctFrames(first);
    }
    fs::remove_all(home, ec);
    return problems;
}

Run WalkRunner::runOnce(const WalkStart& start, const std::string& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    writeText(folder + "/script.txt", start.script);
    Run run;
    run.frames = folder + "/frames";
    // Unsetting both display variables keeps the program off the desktop of whoever runs the
    // tests, and both XDG folders point into the scratch home. The frame limit lies past the
    // close: with a close on frame 5 it is 305, so a run that misses its close ends there and
    // check() sees the wrong number.
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME=" + shellQuoted(home) +
                          " XDG_RUNTIME_DIR=" + shellQuoted(home) + " " + shellQuoted(place.program) +
                          " --headless --step " + std::to_string(start.stepMs) + " --frames " +
                          std::to_string(start.closeFrame + kFramesPastClose) + " --script " +
                          shellQuoted(folder + "/script.txt") + " --audio " +
                          shellQuoted("wav:" + folder + "/sound.wav");
    if (start.capture)
        command += " --capture " + shellQuoted(run.frames);
    if (!place.data.empty())
        command += " --data " + shellQuoted(place.data);
    const Result result = shell(command);
    run.code = result.code;
    run.output = result.output;
    writeText(folder + "/output.txt", run.output);
    // The game writes one log per thread, named by thread: each run's go with it.
    for (const std::string& name : sortedNames(user, "TScLogger_")) {
        std::string text;
        if (readText(user + "/" + name, &text))
            run.log += text;
        // Moving the log out leaves the per-user folder without it for the next start, so
        // `run.log` holds this run's text only. Several logs are joined in name order, not in
        // order of time.
        fs::rename(user + "/" + name, folder + "/" + name, ec);
    }
    run.frameNames = sortedNames(run.frames, "frame_");
    if (!run.frameNames.empty())
        readFrame(run.frames + "/" + run.frameNames.back(), &run.last);
    run.soundOutput = openedSoundOutput(folder + "/sound.wav");
    return run;
}

void WalkRunner::check(size_t index, const Run& run, const std::string& which) {
    const WalkStart& start = walk.starts[index];
    if (run.code != 0)
        report(index, which + "exit code " + std::to_string(run.code));
    // The fatal path shows its text as a message box, which a headless run prints with the
    // platform's caption.
    const std::string fatal = std::string(TScCore::getPlatformName()) + ": ";
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(fatal, 0) == 0 || line.find("Sanitizer") != std::string::npos ||
            line.find("runtime error:") != std::string::npos)
            report(index, which + "fatal text: " + line);
    }
    // A "quits" frame takes the place of the close: with quits 2 and a close on 3, stopping after
    // 3 frames is a problem.
    const int32_t end = start.quitFrame ? start.quitFrame : start.closeFrame;
    // The word "after" in front of the number keeps 5 from matching 305.
    const std::string stopped = "boltrun: stopped after " + std::to_string(end) + " frames\n";
    if (run.output.find(stopped) == std::string::npos)
        report(index, which + "it did not stop in order " + (start.quitFrame ? "by itself" : "at its close") +
                          " on frame " + std::to_string(end) + "; its output:\n" + run.output);
    for (const WalkExpectation& e : start.expectations) checkExpectation(index, e, run, which);
}

void WalkRunner::checkExpectation(size_t index, const WalkExpectation& e, const Run& run,
                                  const std::string& which) {
    const std::string at = which + walk.name + ":" + std::to_string(e.line) + ": ";
    const std::string no = e.negated ? "no " : "";
    switch (e.kind) {
        case WalkExpectation::OUTPUT:
        case WalkExpectation::LOG: {
            const bool output = e.kind == WalkExpectation::OUTPUT;
            const std::string& text = output ? run.output : run.log;
            // Found and negated being equal is the failure: a wanted text that is absent (false,
            // false) or an unwanted one that is present (true, true). The cases below use the same
            // test.
            if ((text.find(e.text) != std::string::npos) == e.negated)
                report(index, at + "expected " + no + (output ? "output" : "log") + " \"" + e.text +
                                  "\"; the " + (output ? "output" : "log") + " was:\n" + text);
            break;
        }
        case WalkExpectation::FILE: {
            std::error_code ec;
            if (fs::exists(user + "/" + e.text, ec) == e.negated)
                report(index, at + "expected " + no + "file " + e.text + " in the per-user folder");
            break;
        }
        case WalkExpectation::FRAME_LIT: {
            char name[32];
            // Pads to six digits: 3 gives frame_000003.tga. Eight digits, the most the parser lets
            // through, still fit the buffer.
            std::snprintf(name, sizeof name, "frame_%06d.tga", e.frame);
            Frame frame;
            if (e.frame == -1 ? run.frameNames.empty() : !readFrame(run.frames + "/" + name, &frame)) {
                report(index, at + "no frame " + (e.frame == -1 ? "" : std::to_string(e.frame) + " ") +
                                  "was captured");
                break;
            }
            if ((e.frame == -1 ? run.last : frame).lit() == e.negated)
                report(index, at + "frame " + (e.frame == -1 ? "last" : std::to_string(e.frame)) + " is " +
                                  (e.negated ? "lit" : "black"));
            break;
        }
        case WalkExpectation::SOUND_OUTPUT:
            if (run.soundOutput == e.negated)
                report(index, at + (e.negated ? "the game opened its sound output"
                                              : "the game never opened its sound output"));
            break;
        case WalkExpectation::CHECK: {
            std::string argument;
            const std::string name = firstWord(e.text, &argument);
            const std::string problem = walkChecks().at(name)(user, argument);
            if (!problem.empty())
                report(index, at + name + ": " + problem);
            break;
        }
    }
}

void WalkRunner::keepDistinctFrames(const Run& run) {
    // Begins as a 0 by 0 frame, which equals no frame with pixels, so the first one is kept.
    Frame kept;
    for (const std::string& name : run.frameNames) {
        const std::string path = run.frames + "/" + name;
        Frame frame;
        if (!readFrame(path, &frame))
            continue;
        // `kept` has the pixels of the last readable frame before this one, even if that file was
        // deleted. So A A B A leaves A, B and A.
        if (frame == kept) {
            std::remove(path.c_str());
            continue;
        }
        tsc_tools::Picture picture(frame.width, frame.height);
        for (int32_t y = 0; y < frame.height; ++y) {
            for (int32_t x = 0; x < frame.width; ++x)
                picture.set(x, y, frame.pixels[size_t(y) * frame.width + x]);
        }
        std::string error;
        tsc_tools::writeHostFile(path, tsc_tools::encodeTga(picture, 32, true), &error);
        kept = std::move(frame);
    }
}

}  // namespace

bool parseWalk(const std::string& name, const std::string& text, Walk* out, std::string* error) {
    return WalkParser(name, text).parse(out, error);
}

std::vector<std::string> runWalk(const Walk& walk, const WalkPlace& place) {
    return WalkRunner(walk, place).run();
}

std::vector<std::string> findWalks(const std::string& folder) {
    std::vector<std::string> walks;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.is_regular_file() && entry.path().extension() == ".walk")
            walks.push_back(entry.path().string());
    }
    std::sort(walks.begin(), walks.end());
    return walks;
}

}  // namespace tsc_test
