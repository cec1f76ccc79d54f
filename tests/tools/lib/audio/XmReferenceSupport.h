#pragma once
// libxmp as the independent reader of the XM modules the tools write: a module loaded from memory,
// and the check that the engine's loader sees the same song in it.

#include <gtest/gtest.h>
#include <xmp.h>

#include <cstdint>
#include <vector>

#include "engine/audio/xm/TScXmPlayer.h"

namespace tsc_test {

class LibxmpModule {
public:
    explicit LibxmpModule(const std::vector<uint8_t>& bytes) : context(xmp_create_context()) {
        loaded = xmp_load_module_from_memory(context, bytes.data(), long(bytes.size())) == 0;
        if (loaded)
            xmp_get_module_info(context, &info);
    }
    ~LibxmpModule() {
        if (loaded)
            xmp_release_module(context);
        xmp_free_context(context);
    }
    LibxmpModule(const LibxmpModule&) = delete;
    LibxmpModule& operator=(const LibxmpModule&) = delete;

    bool isLoaded() const { return loaded; }
    const xmp_module& module() const { return *info.mod; }
    // The event of a row and channel of a pattern; libxmp numbers notes 12 above XM (C-4 is 61).
    const xmp_event& event(int32_t pattern, int32_t row, int32_t channel) const {
        const xmp_module& m = module();
        return m.xxt[m.xxp[pattern]->index[channel]]->event[row];
    }

private:
    xmp_context context;
    xmp_module_info info{};
    bool loaded = false;
};

// The song as the engine's loader read it against libxmp's reading of the same bytes: song length,
// restart, order table, channel, pattern and instrument counts, rows of every pattern, and each
// instrument's sample length, relative note and finetune.
inline void expectSameSongAsLibxmp(const TScXmPlayer& player, const std::vector<uint8_t>& bytes) {
    LibxmpModule reference(bytes);
    ASSERT_TRUE(reference.isLoaded());
    ASSERT_TRUE(player.isReady());
    const TScXmSong& song = player.getSong();
    const xmp_module& m = reference.module();
    EXPECT_EQ(song.songLength, m.len);
    EXPECT_EQ(song.restartPosition, m.rst);
    EXPECT_EQ(song.channelCount, m.chn);
    // libxmp adds a blank pattern of its own after the file's, for orders that name none.
    ASSERT_EQ(song.patternCount + 1, m.pat);
    ASSERT_EQ(song.instrumentCount, m.ins);
    EXPECT_EQ(song.speed, m.spd);
    EXPECT_EQ(song.bpm, m.bpm);
    for (int32_t i = 0; i < song.songLength && i < m.len; ++i)
        EXPECT_EQ(song.orderTable[i], m.xxo[i]) << "order " << i;
    for (int32_t p = 0; p < song.patternCount; ++p)
        EXPECT_EQ(song.patterns[p].rows, m.xxp[p]->rows) << "pattern " << p;
    for (int32_t i = 0; i < song.instrumentCount; ++i) {
        const TScXmInstrument* mine = player.getInstrument(i);
        ASSERT_NE(mine, nullptr);
        ASSERT_EQ(mine->sampleCount, m.xxi[i].nsm) << "instrument " << i;
        if (mine->sampleCount > 0) {
            EXPECT_EQ(mine->samples[0].relativeNote, m.xxi[i].sub[0].xpo) << "instrument " << i;
            EXPECT_EQ(mine->samples[0].finetune, m.xxi[i].sub[0].fin) << "instrument " << i;
            EXPECT_EQ(mine->samples[0].length, m.xxs[m.xxi[i].sub[0].sid].len) << "instrument " << i;
        }
    }
}

}  // namespace tsc_test
