/*
 * Turns a score description into an XM module and writes it to disk. ScoreReader first reads the
 * song settings and instruments, because cells refer to instruments by number and patterns need
 * the channel count. It then walks the orders, and each order pulls in its pattern on first use: a
 * channel's text is expanded into a flat list of tokens, and each token is parsed into a cell and
 * a row count. Failures set *error and return false up the whole chain, so a half-filled module
 * may be left behind on failure.
 */
#include "tools/lib/audio/MusicSource.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "tools/lib/ContentFiles.h"
#include "tools/lib/SourceDescription.h"
#include "tools/lib/audio/SoundSource.h"
#include "tools/lib/audio/Synth.h"

namespace tsc_tools {

namespace {

constexpr int32_t kMaxChannels = 32;
constexpr int32_t kMaxRows = 256;
constexpr int32_t kMaxOrders = 256;
// A channel's own text is depth 0, so phrases may nest eight deep. The limit is also what ends a
// phrase that names itself.
constexpr int32_t kMaxPhraseDepth = 8;
// XM plays a sample at this rate for C-4 with no relative note and no finetune.
constexpr double kXmBaseRate = 8363.0;
// Notes run from 1 to 96 in a cell, 0 means no note, and 97 releases the playing one.
constexpr uint8_t kKeyOff = 97;
constexpr uint8_t kJumpEffect = 0xB;

// A cell and the rows it takes.
struct Step {
    XmWriter::Cell cell;
    int32_t rows;
};

class ScoreReader {
public:
    ScoreReader(const SourceDescription& d, std::string* error) : d(d), error(error) {}

    bool read(XmWriter::Module* m);

private:
    bool readSong(XmWriter::Module* m);
    bool readInstrument(const std::string& name, XmWriter::Instrument* out);
    bool readEnvelope(const std::string& key, XmWriter::Envelope* out);
    // The pattern's index in the module, written on first use.
    bool usePattern(const std::string& name, int32_t jump, XmWriter::Module* m, uint8_t* index);
    bool readPattern(const std::string& name, int32_t channels, XmWriter::Pattern* out);
    // The tokens of a channel with phrases and repeats expanded.
    bool expand(const std::string& key, const std::string& text, int32_t depth,
                std::vector<std::string>* out);
    bool expandRange(const std::string& key, const std::vector<std::string>& tokens, size_t* at, bool inGroup,
                     int32_t depth, std::vector<std::string>* out, int32_t* repeat);
    bool parseStep(const std::string& key, const std::string& token, Step* out);

    bool failAt(const std::string& key, const std::string& what) {
        *error = d.fail(key, what);
        return false;
    }

    const SourceDescription& d;
    std::string* error;
    // Number 0 is kept for "no instrument" in a cell. At most 128 names are accepted, so the
    // numbers fit the byte.
    std::map<std::string, uint8_t> instruments;      // name -> number from 1
    // The jump is part of the key because it is written into the pattern's cells: "verse" and
    // "verse > 0" are stored as "verse>-1" and "verse>0", two separate patterns.
    std::map<std::string, uint8_t> writtenPatterns;  // "name>jump" -> index
    // Set by readSong and needed by usePattern, so the song must be read before any order.
    int32_t channels = 0;
};

bool ScoreReader::read(XmWriter::Module* m) {
    if (!readSong(m))
        return false;
    // The whole range is scanned instead of stopping at the first gap, since orders may be left
    // out. With order.0 and order.5 present, highest is 5 and orders 1 to 4 are filled in below.
    int32_t highest = -1;
    for (int32_t n = 0; n < kMaxOrders; ++n)
        if (d.has("order." + std::to_string(n)))
            highest = n;
    if (highest < 0)
        return failAt("order.0", "missing; a score needs at least one order");
    for (int32_t n = 0; n <= highest; ++n) {
        const std::string key = "order." + std::to_string(n);
        uint8_t index = 0;
        if (!d.has(key)) {
            // Gaps share one pattern, stored under ">-1". A named order cannot hit that key,
            // because empty names are refused below.
            if (!usePattern("", -1, m, &index))
                return false;
            m->orders.push_back(index);
            continue;
        }
        std::string value;
        if (!d.getText(key, &value, error))
            return false;
        int32_t jump = -1;
        const size_t arrow = value.find('>');
        std::string name = value.substr(0, arrow);
        // For a name of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
        // name becomes empty and is refused next.
        name.erase(name.find_last_not_of(" \t") + 1);
        if (name.empty())
            return failAt(key, "expected the name of a pattern");
        if (arrow != std::string::npos) {
            long long target = -1;
            // A jump may lead to a gap, but not past the highest order. That is at most 255, so
            // the target fits the one-byte effect parameter.
            if (!parseSourceInteger(value.substr(arrow + 1), &target) || target < 0 || target > highest)
                return failAt(
                    key, "expected \"PATTERN > ORDER\" with an order from 0 to " + std::to_string(highest));
            jump = int32_t(target);
        }
        if (!usePattern(name, jump, m, &index))
            return false;
        m->orders.push_back(index);
    }
    // Can only be checked here, once the length of the order table is known.
    if (m->restart >= m->orders.size())
        return failAt("restart", "beyond the last order");
    return true;
}

bool ScoreReader::readSong(XmWriter::Module* m) {
    int32_t speed = 6, bpm = 125, restart = 0;
    std::vector<std::string> names;
    if (!d.getText("name", &m->name, error) || !d.getInt("channels", 1, kMaxChannels, &channels, error) ||
        !d.getOptionalInt("speed", 1, 31, &speed, error) || !d.getOptionalInt("bpm", 32, 255, &bpm, error) ||
        !d.getOptionalInt("restart", 0, kMaxOrders - 1, &restart, error) ||
        !d.getList("instruments", 1, 128, &names, error))
        return false;
    if (m->name.size() > 20)
        return failAt("name", "longer than 20 characters");
    m->tracker = "Tessera contenttool";
    m->channels = channels;
    m->tempo = uint16_t(speed);
    m->bpm = uint16_t(bpm);
    m->restart = uint16_t(restart);
    for (const std::string& name : names) {
        // Leaving out "!" and "*" keeps names apart from the marks that may follow them in a cell.
        // The volume mark "v" is still allowed, which parseStep has to sort out.
        if (name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos)
            return failAt("instruments", "\"" + name + "\": names are made of a-z, 0-9 and _");
        if (instruments.count(name))
            return failAt("instruments", "\"" + name + "\" is named twice");
        XmWriter::Instrument instrument;
        if (!readInstrument(name, &instrument))
            return false;
        m->instruments.push_back(instrument);
        // Taken after the push, so the first instrument gets number 1.
        instruments[name] = uint8_t(m->instruments.size());
    }
    return true;
}

bool ScoreReader::readInstrument(const std::string& name, XmWriter::Instrument* out) {
    const std::string p = name + ".";
    std::string root = "C-4";
    int32_t volume = 64, panning = 128, fadeout = 0;
    if ((d.has(p + "root") && !d.getText(p + "root", &root, error)) ||
        !d.getOptionalInt(p + "volume", 0, 64, &volume, error) ||
        !d.getOptionalInt(p + "panning", 0, 255, &panning, error) ||
        !d.getOptionalInt(p + "fadeout", 0, 4095, &fadeout, error))
        return false;
    const int32_t rootNote = xmNoteNumber(root);
    if (rootNote == 0)
        return failAt(p + "root", "expected a note from C-0 to B-7");
    SynthSound sound;
    SynthSamples samples;
    if (!readSynthSound(d, p, &sound, error))
        return false;
    // The synthesiser's message names no key, so it is wrapped again under the recipe's length
    // key.
    if (!synthesise(sound, &samples, error))
        return failAt(p + "length", *error);
    if (d.has(p + "envelope") && !readEnvelope(p + "envelope", &out->volume))
        return false;
    if (d.has(p + "sustain")) {
        int32_t sustain = 0;
        // The envelope must be read before this point: sustain is an index into its points, and
        // with none the upper limit below would be -1.
        if (out->volume.points.empty())
            return failAt(p + "sustain", "holds a point of the envelope, which is missing");
        if (!d.getInt(p + "sustain", 0, int32_t(out->volume.points.size()) - 1, &sustain, error))
            return false;
        out->volume.sustain = uint8_t(sustain);
        // Bit 1 of the type, set by readEnvelope, turns the envelope on; bit 2 adds the sustain
        // point.
        out->volume.type |= 2;
    }

    XmWriter::Sample sample;
    sample.name = name;
    sample.frames = samples.frames;
    sample.sixteenBit = true;
    sample.volume = uint8_t(volume);
    sample.panning = uint8_t(panning);
    if (samples.loop) {
        sample.loop = 1;
        sample.loopStart = samples.loopStart;
        sample.loopLength = samples.loopEnd - samples.loopStart;
    }
    // The root note plays the frames at their own rate: rate = 8363 x 2^((note - 49 + relative) / 12).
    const double semitones = 12.0 * std::log2(double(samples.rate) / kXmBaseRate) - double(rootNote - 49);
    // The nearest whole semitone goes into relativeNote and the rest, in 128ths of a semitone,
    // into finetune. A rate of 44100 with root C-4 (note 49) gives 28.784 semitones: relative 29
    // and finetune -28. With root C-5 (note 61) it is 16.784, so relative 17 with the same
    // finetune.
    const long relative = std::lround(semitones);
    if (relative < -96 || relative > 95)
        return failAt(p + "root", "too far from the recipe's rate");
    sample.relativeNote = int8_t(relative);
    sample.finetune =
        int8_t(std::clamp<long>(std::lround((semitones - double(relative)) * 128.0), -128, 127));
    out->name = name.substr(0, 22);
    out->samples.push_back(sample);
    out->fadeout = uint16_t(fadeout);
    return true;
}

bool ScoreReader::readEnvelope(const std::string& key, XmWriter::Envelope* out) {
    std::vector<std::string> points;
    if (!d.getList(key, 1, 12, &points, error))
        return false;
    for (const std::string& point : points) {
        const size_t colon = point.find(':');
        long long x = -1, y = -1;
        // The missing colon is tested first, so neither substr runs without one. Ticks must rise
        // strictly: "0:64, 8:0" passes, while "0:64, 0:0" fails because its second tick equals the
        // first.
        if (colon == std::string::npos || !parseSourceInteger(point.substr(0, colon), &x) ||
            !parseSourceInteger(point.substr(colon + 1), &y) || x < 0 || x > 65535 || y < 0 || y > 64 ||
            (out->points.empty() ? x != 0 : x <= out->points.back().x))
            return failAt(key, "expected points TICK:LEVEL, the first at tick 0, ticks rising, levels 0-64");
        out->points.push_back(XmWriter::Point{uint16_t(x), uint16_t(y)});
    }
    out->type |= 1;
    return true;
}

bool ScoreReader::usePattern(const std::string& name, int32_t jump, XmWriter::Module* m, uint8_t* index) {
    const std::string id = name + ">" + std::to_string(jump);
    const auto found = writtenPatterns.find(id);
    if (found != writtenPatterns.end()) {
        *index = found->second;
        return true;
    }
    // Indices are stored in one byte, so 255 is the last one usable. Patterns already written are
    // found above and still work when the module is full.
    if (m->patterns.size() >= 256)
        return failAt("pattern." + name, "a module holds at most 256 patterns");
    // One empty row is what a gap in the order table plays; for a named pattern, readPattern
    // replaces it.
    XmWriter::Pattern pattern(1, channels);
    if (!name.empty() && !readPattern(name, channels, &pattern))
        return false;
    if (jump >= 0) {
        // The jump sits in the last row so that the rest of the pattern is played before the song
        // moves on.
        const int32_t last = pattern.rows - 1;
        int32_t channel = channels - 1;
        while (channel >= 0 && pattern.at(last, channel).effect != 0) --channel;
        if (channel < 0)
            return failAt("pattern." + name, "no channel has its effect free in the last row for the jump");
        pattern.at(last, channel).effect = kJumpEffect;
        pattern.at(last, channel).parameter = uint8_t(jump);
    }
    m->patterns.push_back(pattern);
    *index = uint8_t(m->patterns.size() - 1);
    writtenPatterns[id] = *index;
    return true;
}

bool ScoreReader::readPattern(const std::string& name, int32_t channelCount, XmWriter::Pattern* out) {
    const std::string p = "pattern." + name + ".";
    int32_t rows = 64;
    if (!d.getOptionalInt(p + "rows", 1, kMaxRows, &rows, error))
        return false;
    *out = XmWriter::Pattern(rows, channelCount);
    bool any = false;
    for (int32_t c = 0; c < channelCount; ++c) {
        // Channels are numbered from 1 in the score and from 0 in the module.
        const std::string key = p + std::to_string(c + 1);
        if (!d.has(key))
            continue;
        any = true;
        std::string text;
        std::vector<std::string> tokens;
        if (!d.getText(key, &text, error) || !expand(key, text, 0, &tokens))
            return false;
        int32_t row = 0;
        // Starts afresh for each channel of each pattern, so a pattern doesn't depend on which one
        // was played before it.
        uint8_t instrument = 0;
        for (const std::string& token : tokens) {
            Step step;
            if (!parseStep(key, token, &step))
                return false;
            // A note without an instrument plays the channel's last one, written out so that
            // every player restarts its volume and envelopes alike.
            const bool note = step.cell.note >= 1 && step.cell.note <= 96;
            // An instrument on a cell without a note is remembered too: after ".@bass" a plain
            // "C-2" plays bass. A key off is not a note here and gets no instrument.
            if (step.cell.instrument != 0)
                instrument = step.cell.instrument;
            else if (note && instrument == 0)
                return failAt(key, "\"" + token + "\": a note before the channel's first @instrument");
            else if (note)
                step.cell.instrument = instrument;
            // Checked before the cell is stored, so at() is not asked for a row past the end.
            if (row + step.rows > rows)
                return failAt(key, "more than the pattern's " + std::to_string(rows) + " rows");
            // Only the first row of a step is written; the other rows it takes keep the empty
            // cells the pattern was made with.
            out->at(row, c) = step.cell;
            row += step.rows;
        }
        // With phrase.beat = "C-4@kick*4 .*4", "[ $beat ]x8" makes 16 tokens of 4 rows each, which
        // is 64 and fits the default length exactly.
        if (row != rows)
            return failAt(key, std::to_string(row) + " rows; the pattern has " + std::to_string(rows));
    }
    if (!any)
        return failAt(p + "1", "missing; the order table names the pattern \"" + name + "\"");
    return true;
}

bool ScoreReader::expand(const std::string& key, const std::string& text, int32_t depth,
                         std::vector<std::string>* out) {
    if (depth > kMaxPhraseDepth)
        return failAt(key, "phrases nest deeper than " + std::to_string(kMaxPhraseDepth));
    std::vector<std::string> tokens;
    std::istringstream words(text);
    // Words are split at blanks alone, so "[" and "]xN" must stand apart from the cells around
    // them.
    for (std::string word; words >> word;)
        if (word != "|")
            tokens.push_back(word);
    size_t at = 0;
    int32_t repeat = 0;
    // Brackets have to balance within one text, because each phrase starts again outside any
    // group. The repeat count is set only when a group closes, so it goes unused here.
    return expandRange(key, tokens, &at, false, depth, out, &repeat);
}

bool ScoreReader::expandRange(const std::string& key, const std::vector<std::string>& tokens, size_t* at,
                              bool inGroup, int32_t depth, std::vector<std::string>* out, int32_t* repeat) {
    while (*at < tokens.size()) {
        // The position is shared with the nested calls: an inner call reads through its own "]xN"
        // and the outer one goes on right after it.
        const std::string& token = tokens[(*at)++];
        if (token == "[") {
            std::vector<std::string> group;
            int32_t count = 0;
            if (!expandRange(key, tokens, at, true, depth, &group, &count))
                return false;
            // Stops as soon as the output passes 256 tokens, so nested repeats can't multiply
            // without bound. "[ [ . ]x16 ]x16" gives exactly 256 and passes; a further cell fails
            // the check below.
            for (int32_t i = 0; i < count && out->size() <= size_t(kMaxRows); ++i)
                out->insert(out->end(), group.begin(), group.end());
        } else if (token[0] == ']') {
            long long count = 0;
            // Three characters are the shortest valid form, such as "]x2". The length is tested
            // before token[1] and the digits are looked at.
            if (!inGroup || token.size() < 3 || token[1] != 'x' ||
                !parseSourceInteger(token.substr(2), &count) || count < 1 || count > kMaxRows)
                return failAt(key, "\"" + token + "\" does not close a \"[\" as ]xN with N from 1 to 256");
            *repeat = int32_t(count);
            return true;
        } else if (token[0] == '$') {
            std::string phrase;
            // The phrase's tokens are appended straight to the caller's list, so they count
            // towards the same limit.
            if (!d.getText("phrase." + token.substr(1), &phrase, error) ||
                !expand("phrase." + token.substr(1), phrase, depth + 1, out))
                return false;
        } else {
            out->push_back(token);
        }
        // Every token takes a row at least: more than a pattern holds is a mistake, not a loop to
        // run out of memory on.
        if (out->size() > size_t(kMaxRows))
            return failAt(key, "more than " + std::to_string(kMaxRows) + " rows");
    }
    // Running out of tokens is the normal end of a text, but inside a group it means that the
    // group was not closed.
    return inGroup ? failAt(key, "a \"[\" without its \"]xN\"") : true;
}

bool ScoreReader::parseStep(const std::string& key, const std::string& token, Step* out) {
    const std::string bad =
        "\"" + token + "\" is no cell (NOTE, . or ^, then @name, vVOLUME, !EFFECT, *ROWS)";
    *out = Step{XmWriter::Cell{0, 0, 0, 0, 0}, 1};
    // The position only moves forward, and the fields are tried in one fixed order: note, @, v, !,
    // *. For "C-4@kickv48*4" it goes 3, 8, 11, 13, and 13 is the token's length.
    size_t at = 0;
    if (token[0] == '.' || token[0] == '^') {
        out->cell.note = token[0] == '^' ? kKeyOff : 0;
        at = 1;
    } else {
        out->cell.note = uint8_t(xmNoteNumber(token.substr(0, 3)));
        if (out->cell.note == 0)
            return failAt(key, bad);
        at = 3;
    }
    // The text of a field up to the next field's mark.
    auto field = [&](char mark, std::string* text) {
        // An absent field leaves the position and the text alone, so the next mark is tried at the
        // same place.
        if (at >= token.size() || token[at] != mark)
            return false;
        const size_t end = token.find_first_of("v!*", at + 1);
        *text = token.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        at = end == std::string::npos ? token.size() : end;
        return true;
    };
    std::string text;
    long long n = 0;
    if (at < token.size() && token[at] == '@') {
        // Names may hold the letter of the volume mark: the longest name the token goes on with wins.
        size_t longest = 0;
        // With instruments "bass" and "bassv2", "C-4@bassv2" picks "bassv2" and not "bass" at
        // volume 2.
        for (const auto& [name, number] : instruments) {
            if (name.size() > longest && token.compare(at + 1, name.size(), name) == 0) {
                longest = name.size();
                out->cell.instrument = number;
            }
        }
        if (longest == 0)
            return failAt(key, "\"" + token + "\": no instrument of \"instruments\" follows the @");
        at += 1 + longest;
    }
    if (field('v', &text)) {
        if (!parseSourceInteger(text, &n) || n < 0 || n > 64)
            return failAt(key, bad);
        // The XM volume column sets volumes with 0x10 to 0x50, so v48 becomes 0x40. v0 becomes
        // 0x10, which stays distinct from 0 for no volume.
        out->cell.volume = uint8_t(0x10 + n);
    }
    if (field('!', &text)) {
        const char kind = text.empty() ? 0 : text[0];
        const bool digit = kind >= '0' && kind <= '9', letter = kind >= 'A' && kind <= 'Z';
        // The first character is the effect number, with letters going on from 10, and the other
        // two are its hex parameter: "!C20" gives effect 12 and parameter 32.
        if (text.size() != 3 || (!digit && !letter) || !parseSourceInteger("0x" + text.substr(1), &n))
            return failAt(key, bad);
        out->cell.effect = uint8_t(digit ? kind - '0' : kind - 'A' + 10);
        out->cell.parameter = uint8_t(n);
    }
    if (field('*', &text)) {
        if (!parseSourceInteger(text, &n) || n < 1 || n > kMaxRows)
            return failAt(key, bad);
        out->rows = int32_t(n);
    }
    // Unread text means an unknown mark or a field out of order, such as a volume after the
    // effect.
    return at == token.size() ? true : failAt(key, bad);
}

}  // namespace

bool readScore(const SourceDescription& description, XmWriter::Module* out, std::string* error) {
    *out = XmWriter::Module();
    return ScoreReader(description, error).read(out);
}

bool compileMusicSource(const ContentOptions&, const std::string& source, const std::string& output,
                        std::string* error) {
    SourceDescription d;
    XmWriter::Module module;
    // checkAllRead has to follow readScore, which does the reading. The output file is not touched
    // unless all three steps succeed.
    if (!d.load(source, error) || !readScore(d, &module, error) || !d.checkAllRead(error))
        return false;
    return writeHostFile(output, XmWriter::write(module), error);
}

}  // namespace tsc_tools
