// A module written by the XM writer, played through TScAudio into the WAV sink (offline): the
// file holds the player's own render of the same module, one ring length and the queued blocks
// late.
#include "engine/audio/TScAudio.h"
#include "engine/audio/TScAudioDevice.h"
#include "engine/audio/TScAudioSample.h"
#include "engine/core/shell/TScContext.h"
#include "engine/core/shell/TScCore.h"
#include "engine/platform/TScHeadlessPlatform.h"
#include "tests/engine/audio/xm/XmTestSupport.h"

using namespace tsc_test;

namespace {

constexpr int32_t kBlock = 2048;  // frames of the default output's blocks and ring

// Two channels: a looping bass line and a one-shot 16-bit blip with a volume envelope.
XmWriter::Module tune() {
    XmWriter::Module m = xmModule(2, 16, 4);
    XmWriter::Sample blip = xmSample(
        3000, [](int32_t i) { return ((i / 20) % 2 ? 9000 : -9000) * (3000 - i) / 3000; }, true);
    XmWriter::Instrument second = xmInstrument(blip);
    second.volume = {{{0, 64}, {6, 20}, {12, 40}}, 0, 0, 0, TSC_XM_ENVELOPE_ON};
    m.instruments.push_back(second);
    for (int32_t row = 0; row < 16; row += 4) {
        m.patterns[0].at(row, 0) = {uint8_t(37 + row / 2), 1, 0x30, 0, 0};
        m.patterns[0].at(row + 2, 1) = {61, 2, 0, 0x8, uint8_t(row * 16)};
    }
    return m;
}

class TScXmPlaybackTest : public XmFixture {};

}  // namespace

TEST_F(TScXmPlaybackTest, AWriterModulePlaysThroughTheAudioInterfaceIntoAWavFile) {
    const std::vector<uint8_t> bytes = XmWriter::write(tune());
    files.put("tune.xm", bytes);
    // The reference: the player's own frames.
    std::unique_ptr<TScXmPlayer> reference = load(bytes);
    ASSERT_TRUE(loaded);
    const int32_t blocks = 12;
    const std::vector<int16_t> expected = render(reference.get(), blocks * kBlock);

    TScHeadlessPlatform platform;
    platform.setAudioOutput("wav:" + files.path("mix.wav"));
    platform.setAudioPacing(TScNullAudioSink::PACING_OFFLINE);
    TScContext context{};
    TScCore::setContext(&context);
    tscSetPlatform(&platform);
    {
        TScAudio::createDevice();
        TScAudio::setOutputFormat(nullptr, 6, 0);
        TScXmPlayer player(22050.0f, kXmStereo16, 0);
        ASSERT_TRUE(player.init());
        ASSERT_TRUE(player.load("tune.xm"));
        ASSERT_NE(TScAudio::play(&player), 0u);
        ASSERT_NE(platform.nullAudioSink(), nullptr);
        EXPECT_EQ(platform.nullAudioSink()->runOffline(blocks + 4), blocks + 4);
        // Closing the output finishes the file.
        delete context.audioDevice;
        context.audioDevice = nullptr;
    }
    TScCore::setContext(nullptr);
    tscSetPlatform(nullptr);

    std::unique_ptr<TScAudioSample> mix(TScAudio::loadWavAs("mix.wav", TSCAUDIO_SIGNED));
    ASSERT_TRUE(mix);
    ASSERT_EQ(mix->getChannel()->channels, 2);
    ASSERT_EQ(mix->getChannel()->length, (blocks + 4) * kBlock);
    const int16_t* frames = static_cast<const int16_t*>(mix->getData());
    const size_t start = 4 * kBlock;
    for (size_t i = 0; i < 2 * start; ++i) ASSERT_EQ(frames[i], 0) << i;
    size_t sounding = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(frames[2 * start + i], expected[i]) << "sample " << i;
        sounding += expected[i] != 0;
    }
    EXPECT_GT(sounding, expected.size() / 2);
}
