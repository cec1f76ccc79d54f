#pragma once
// Music scores (.score, output an XM module): instruments made by the synthesiser, patterns
// written as rows of notes per channel, and an order table that names a pattern for every
// position the game plays from. Orders are numbered, so a score can leave positions free and
// another part of the game can give its own music a position later without moving the others.
//
//     name = Menu theme             (at most 20 characters)
//     speed = 6                     (ticks per row; default 6)
//     bpm = 125                     (default 125; a tick lasts 2.5 / bpm seconds)
//     channels = 4
//     restart = 0                   (where the song goes on after its last order; default 0)
//     instruments = kick, bass      (numbered from 1 in this order)
//
//     kick.root = C-4               (the note that plays the recipe at its own pitch; default C-4)
//     kick.volume = 64              (0-64; default 64)
//     kick.panning = 128            (0-255; default 128)
//     kick.envelope = 0:64, 8:0     (volume envelope, up to 12 points tick:level, level 0-64)
//     kick.sustain = 1              (the envelope point held until a key off)
//     kick.fadeout = 512            (0-4095, how fast a released note fades; default 0)
//     kick.length = 0.2 ...         (the instrument's sound recipe, keys of .sound files)
//
//     phrase.beat = C-4@kick*4 .*4  (rows that patterns and phrases use as $beat)
//     pattern.verse.rows = 64       (1-256; default 64)
//     pattern.verse.1 = [ $beat ]x8 (channel 1; a channel left out stays empty)
//     order.0 = verse
//     order.1 = verse > 0           (after this order the song jumps to order 0)
//
// A channel's rows are tokens separated by blanks; "|" may separate bars and means nothing.
// A token is one cell: a note ("C-4", "F#2"), "." for none or "^" for a key off; then optionally
// "@name" for an instrument, "v" and a volume 0-64, "!" and an effect in tracker notation (a
// digit or letter and two hex digits: "!B01", "!F00"), and "*" and the number of rows it takes
// (the rows after it are empty). "[ ... ]xN" repeats what it holds N times; "$name" stands for
// the rows of "phrase.name". Every channel must fill exactly the pattern's rows.
//
// Order positions left out below the highest play one empty row each. "> N" writes a jump (Bxx)
// into the last row of a copy of the pattern, in the last channel whose effect is free there.

#include <string>

#include "tools/lib/ContentOptions.h"
#include "tools/lib/audio/XmWriter.h"

namespace tsc_tools {

class SourceDescription;

// Reads the score into a module; false with *error naming the file and key.
bool readScore(const SourceDescription& description, XmWriter::Module* out, std::string* error);

bool compileMusicSource(const ContentOptions& options, const std::string& source, const std::string& output,
                        std::string* error);

}  // namespace tsc_tools
