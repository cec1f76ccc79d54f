// Music scores: a small score compiled into a module that the engine's XM loader and libxmp read
// alike, cell by cell where the score's shorthand decides what is written, and the mistakes a
// score can hold, each named by file and key.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/audio/xm/TScXmPlayer.h"
#include "tests/engine/core/FileTestSupport.h"
#include "tests/tools/lib/audio/XmReferenceSupport.h"
#include "tools/lib/audio/MusicSource.h"

using namespace tsc_tools;
using namespace tsc_test;

namespace {

constexpr uint32_t kStereo16 = TSCAUDIO_16BIT | TSCAUDIO_STEREO | TSCAUDIO_SIGNED;

// Two instruments, phrases, repeats, an order gap and a jump.
const char* const kScore =
    "name = Test song\nchannels = 3\nspeed = 4\nbpm = 140\nrestart = 1\n"
    "instruments = lead, kick\n"
    "lead.root = C-5\nlead.volume = 40\nlead.envelope = 0:0, 4:64, 20:32\nlead.sustain = 2\n"
    "lead.fadeout = 300\nlead.length = 0.2\nlead.loop = 0\nlead.loop.period = C-5\n"
    "lead.0.wave = saw\nlead.0.pitch = C-5\n"
    "kick.length = 0.1\nkick.0.wave = sine\nkick.0.pitch = 150, 50\nkick.0.decay = 0.1\nkick.0.sustain = 0\n"
    "phrase.beat = C-4@kick*2 .*2\n"
    "phrase.two = [ $beat ]x2\n"
    "pattern.a.rows = 8\n"
    "pattern.a.1 = C-5@lead*2 E-5v32 ^ | G-5!F06*3 C-6*1\n"
    "pattern.a.2 = $two\n"
    "pattern.b.rows = 4\n"
    "pattern.b.3 = .*3 D-5@lead\n"
    "order.0 = a\norder.1 = b > 0\norder.3 = a\n";

class MusicSourceTest : public testing::Test {
protected:
    // Compiles the score; the error, empty on success.
    std::string compile(const std::string& text) {
        files.put("song.score", text);
        std::string error;
        return compileMusicSource(options, files.path("song.score"), files.path("song.xm"), &error) ? ""
                                                                                                    : error;
    }

    ScratchFileSystem files;
    ContentOptions options;
};

}  // namespace

TEST_F(MusicSourceTest, TheEngineAndLibxmpReadTheSameSong) {
    ASSERT_EQ(compile(kScore), "");
    const Bytes bytes = files.get("song.xm");
    TScXmPlayer player(22050.0f, kStereo16, 0);
    ASSERT_TRUE(player.init());
    ASSERT_TRUE(player.load("song.xm"));
    expectSameSongAsLibxmp(player, bytes);

    // Orders: a, b with its jump, one empty row for the gap, a again.
    const TScXmSong& song = player.getSong();
    ASSERT_EQ(song.songLength, 4);
    EXPECT_EQ(std::vector<uint8_t>(song.orderTable, song.orderTable + 4), (std::vector<uint8_t>{0, 1, 2, 0}));
    EXPECT_EQ(song.patterns[2].rows, 1);
    EXPECT_EQ(song.speed, 4);
    EXPECT_EQ(song.restartPosition, 1);

    LibxmpModule reference(bytes);
    ASSERT_TRUE(reference.isLoaded());
    const struct {
        int32_t pattern, row, channel;
        int note, instrument, volume, effect, parameter;
    } cells[] = {
        // libxmp's notes are 12 above XM's, its volumes one above the column's value, its key off 129.
        {0, 0, 0, 73, 1, 0, 0, 0},   // C-5@lead*2
        {0, 1, 0, 0, 0, 0, 0, 0},    // the row it takes
        {0, 2, 0, 77, 1, 33, 0, 0},  // E-5v32: the channel's instrument written out
        {0, 3, 0, XMP_KEY_OFF, 0, 0, 0, 0}, {0, 4, 0, 80, 1, 0, 0x0F, 0x06},  // G-5!F06*3
        {0, 7, 0, 85, 1, 0, 0, 0},                                            // C-6*1
        {0, 0, 1, 61, 2, 0, 0, 0},  // phrases within phrases and repeats
        {0, 4, 1, 61, 2, 0, 0, 0},          {0, 6, 1, 0, 0, 0, 0, 0},
        {1, 3, 2, 75, 1, 0, 0x0B, 0x00},  // the jump back to order 0 in the last channel
        {1, 3, 1, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cells) {
        const xmp_event& e = reference.event(c.pattern, c.row, c.channel);
        SCOPED_TRACE("pattern " + std::to_string(c.pattern) + " row " + std::to_string(c.row) + " channel " +
                     std::to_string(c.channel));
        EXPECT_EQ(e.note, c.note);
        EXPECT_EQ(e.ins, c.instrument);
        EXPECT_EQ(e.vol, c.volume);
        EXPECT_EQ(e.fxt, c.effect);
        EXPECT_EQ(e.fxp, c.parameter);
    }

    // The root note plays the recipe at its own rate: 8363 x 2^((relative + finetune / 128) / 12)
    // Hz for C-4, an octave lower for C-5 as root.
    const xmp_subinstrument& lead = reference.module().xxi[0].sub[0];
    const double semitones = lead.xpo + lead.fin / 128.0;
    EXPECT_NEAR(8363.0 * std::pow(2.0, (semitones + 12.0) / 12.0), 22050.0, 22050.0 * 0.0003);
    EXPECT_EQ(reference.module().xxi[0].sub[0].vol, 40);
    // The loop holds whole periods of C-5 (42.1 frames).
    const xmp_sample& sample = reference.module().xxs[lead.sid];
    EXPECT_TRUE(sample.flg & XMP_SAMPLE_LOOP);
    const double periods = (sample.lpe - sample.lps) * 523.2511 / 22050.0;
    EXPECT_NEAR(periods, std::round(periods), 0.03);
}

TEST_F(MusicSourceTest, MistakesNameTheFileAndKey) {
    const std::string head =
        "name = x\nchannels = 2\ninstruments = lead\nlead.length = 0.1\nlead.0.wave = sine\nlead.0.pitch = "
        "C-5\n";
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {head + "pattern.a.rows = 4\npattern.a.1 = C-5@lead*3\norder.0 = a\n",
         "pattern.a.1: 3 rows; the pattern has 4"},
        {head + "pattern.a.rows = 2\npattern.a.1 = C-5@lead*3\norder.0 = a\n",
         "pattern.a.1: more than the pattern's 2 rows"},
        {head + "pattern.a.rows = 1\npattern.a.1 = C-5@drum\norder.0 = a\n",
         "no instrument of \"instruments\""},
        {head + "pattern.a.rows = 1\npattern.a.1 = C-5\norder.0 = a\n", "a note before the channel's first"},
        {head + "pattern.a.rows = 1\npattern.a.1 = C-9@lead\norder.0 = a\n", "\"C-9@lead\" is no cell"},
        {head + "pattern.a.rows = 1\npattern.a.1 = C-5@leadv65\norder.0 = a\n", "is no cell"},
        {head + "pattern.a.rows = 1\npattern.a.1 = .!b01\norder.0 = a\n", "is no cell"},
        {head + "pattern.a.rows = 2\npattern.a.1 = [ C-5@lead\norder.0 = a\n", "a \"[\" without its \"]xN\""},
        {head + "pattern.a.rows = 2\npattern.a.1 = C-5@lead ]x2\norder.0 = a\n", "does not close a \"[\""},
        {head + "pattern.a.rows = 256\npattern.a.1 = [ [ [ . ]x256 ]x256 ]x256\norder.0 = a\n",
         "pattern.a.1: more than 256 rows"},
        {head + "phrase.p = $p\npattern.a.rows = 1\npattern.a.1 = $p\norder.0 = a\n", "phrases nest deeper"},
        {head + "pattern.a.rows = 1\npattern.a.1 = $q\norder.0 = a\n", "phrase.q: missing"},
        {head + "phrase.q = .\npattern.a.rows = 1\npattern.a.1 = .\norder.0 = a\n", "phrase.q: unknown key"},
        {head + "pattern.a.rows = 1\npattern.a.1 = .\norder.0 = a > 3\n",
         "order.0: expected \"PATTERN > ORDER\""},
        {head + "pattern.a.rows = 1\npattern.a.1 = .!F06\npattern.a.2 = .!F06\norder.0 = a > 0\n",
         "no channel has its effect free"},
        {head + "order.0 = b\n", "pattern.b.1: missing; the order table names the pattern \"b\""},
        {head, "order.0: missing"},
        {head + "restart = 2\npattern.a.rows = 1\npattern.a.1 = .\norder.0 = a\n",
         "restart: beyond the last"},
        {"name = x\nchannels = 1\ninstruments = Lead\n", "\"Lead\": names are made of a-z"},
        {head + "lead.sustain = 0\n", "lead.sustain: holds a point of the envelope"},
        {head + "lead.envelope = 2:64\n", "lead.envelope: expected points TICK:LEVEL"},
        {head + "lead.root = C-8\n", "lead.root: expected a note from C-0 to B-7"},
        {head + "lead.loop = 0.2\n", "lead.length: the loop must lie inside"},
        {"name = x\nchannels = 33\n", "channels: expected a whole number from 1 to 32"},
    };
    for (const auto& c : cases) {
        const std::string error = compile(c.text);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << "gave: " << error;
        EXPECT_EQ(error.rfind(files.path("song.score"), 0), 0u) << error;
        EXPECT_FALSE(files.has("song.xm")) << c.text;
    }
}
