// The timeline's music player over an XM player on the engine's mixer: a track is an order of the
// song, played on one channel that play opens once and stop closes.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/audio/TScAudio.h"
#include "engine/scene/timeline/TSeXmMusicPlayer.h"
#include "tests/engine/audio/xm/XmTestSupport.h"
#include "tests/engine/scene/sound/SoundTestSupport.h"

namespace {

class TSeXmMusicPlayerTest : public tse_sound_test::MixerFixture {
protected:
    // The order whose first row the song plays next: one tick is rendered to read it.
    static int32_t orderPlayed(TScXmPlayer& xm) {
        const int32_t frames = xm.getSamplesPerTick();
        std::vector<int16_t> out(size_t(frames) * 2);
        xm.render(out.data(), frames, 0, frames);
        return xm.getPlayedOrder();
    }

    tsc_test::ScratchFileSystem files;
};

TEST_F(TSeXmMusicPlayerTest, TracksAreOrdersOfTheSongOnOneChannel) {
    XmWriter::Module module = tsc_test::xmModule(2, 16);
    module.orders = {0, 0, 0, 0};
    files.put("song.xm", XmWriter::write(module));
    TScXmPlayer xm(22050.0f, tsc_test::kXmStereo16, 0);
    ASSERT_TRUE(xm.init());
    ASSERT_TRUE(xm.load("song.xm"));

    auto music = std::make_unique<TSeXmMusicPlayer>(&xm);
    EXPECT_EQ(music->getHandle(), 0u);
    music->play(2);
    const uint32_t handle = music->getHandle();
    ASSERT_NE(handle, 0u);
    EXPECT_TRUE(TScAudio::isPlaying(handle));
    EXPECT_EQ(orderPlayed(xm), 2);
    // Another track moves the song; the channel stays.
    music->play(3);
    EXPECT_EQ(music->getHandle(), handle);
    EXPECT_EQ(orderPlayed(xm), 3);
    music->stop();
    EXPECT_EQ(music->getHandle(), 0u);
    EXPECT_FALSE(TScAudio::isPlaying(handle));
    music->play(1);
    const uint32_t again = music->getHandle();
    ASSERT_NE(again, 0u);
    EXPECT_TRUE(TScAudio::isPlaying(again));
    // Going away, it closes its channel.
    music.reset();
    EXPECT_FALSE(TScAudio::isPlaying(again));
}

}  // namespace
