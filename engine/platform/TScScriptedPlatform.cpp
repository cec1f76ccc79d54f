#include "engine/platform/TScScriptedPlatform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/shell/TScFatal.h"
#include "engine/platform/TScSdlAudioSink.h"

void TScScriptedPlatform::setScript(std::vector<TScScriptEvent> events) {
    m_script = std::move(events);
    m_scriptPos = 0;
}

void TScScriptedPlatform::queueDueScriptEvents() {
    while (m_scriptPos < m_script.size() && m_script[m_scriptPos].frame <= m_frames) {
        TScMessage m = m_script[m_scriptPos++].message;
        m.window = m_window;
        m_queue.push_back(m);
    }
    if (m_frameLimit >= 0 && m_frames >= m_frameLimit && !m_closeSent) {
        m_closeSent = true;
        m_queue.push_back(TScMessage{m_window, TSC_WM_CLOSE, 0, 0});
    }
}

bool TScScriptedPlatform::peekMessage(TScMessage* message) {
    if (m_queue.empty()) {
        pumpNativeEvents();
        if (m_window)
            queueDueScriptEvents();
    }
    if (m_queue.empty())
        return false;
    *message = m_queue.front();
    m_queue.pop_front();
    if (!message->window)
        message->window = m_window;
    return true;
}

void TScScriptedPlatform::onAppRunning() {
    m_frames = 0;
}

void TScScriptedPlatform::onFrameEnd() {
    ++m_frames;
}

TScAudioSink* TScScriptedPlatform::createAudioSink() {
    if (m_audio == "sdl")
        return new TScSdlAudioSink();
    const TScNullAudioSink::Pacing pacing =
        m_audioPacing >= 0 ? TScNullAudioSink::Pacing(m_audioPacing) : audioPacing();
    TScNullAudioSink* sink = nullptr;
    if (m_audio.compare(0, 4, "wav:") == 0) {
        sink = new TScWavAudioSink(m_audio.c_str() + 4, pacing, m_wavStarted);
        m_wavStarted = true;
    } else {
        sink = new TScNullAudioSink(pacing);
    }
    sink->setOwnerSlot(&m_nullSink);
    m_nullSink = sink;
    return sink;
}

void TScScriptedPlatform::captureFrame(const uint32_t* pixels, int32_t width, int32_t height) {
    if (m_captureFolder.empty())
        return;
    char name[64];
    // Named after the frame being presented, counted from 1 like the frame limit.
    std::snprintf(name, sizeof name, "/frame_%06d.tga", m_frames + 1);
    const std::string path = m_captureFolder + name;
    const int error = tscWriteTga(path.c_str(), pixels, width, height);
    if (error != 0) {
        // A run asked to record its frames is worthless without them (a full disk, say): it stops
        // once, with the reason, instead of reporting every frame and ending as if it succeeded.
        const std::string text = "Cannot write the frame image " + path + ": " + std::strerror(error);
        tscFatal(text.c_str());
    }
}

namespace {
// The reason of the stdio call that just failed (stdio need not set errno for every failure).
int lastFailure() {
    return errno != 0 ? errno : EIO;
}
}  // namespace

int tscWriteTga(const char* path, const uint32_t* pixels, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF)
        return EINVAL;
    errno = 0;
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return lastFailure();
    unsigned char header[18] = {0};
    header[2] = 2;  // uncompressed true colour
    header[12] = static_cast<unsigned char>(width & 0xFF);
    header[13] = static_cast<unsigned char>(width >> 8);
    header[14] = static_cast<unsigned char>(height & 0xFF);
    header[15] = static_cast<unsigned char>(height >> 8);
    header[16] = 32;
    header[17] = 0x28;  // top-left origin, 8 alpha bits
    int error = 0;
    if (std::fwrite(header, 1, sizeof header, f) != sizeof header)
        error = lastFailure();
    // One row at a time: a frame is written on every present while capturing.
    std::vector<unsigned char> row(size_t(width) * 4);
    for (int32_t y = 0; error == 0 && y < height; ++y) {
        const uint32_t* in = pixels + size_t(y) * size_t(width);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t p = in[x];
            unsigned char* out = &row[size_t(x) * 4];
            out[0] = static_cast<unsigned char>(p);  // TGA stores B, G, R, A
            out[1] = static_cast<unsigned char>(p >> 8);
            out[2] = static_cast<unsigned char>(p >> 16);
            out[3] = static_cast<unsigned char>(p >> 24);
        }
        if (std::fwrite(row.data(), 1, row.size(), f) != row.size())
            error = lastFailure();
    }
    // Buffered bytes that cannot be written fail here.
    if (std::fclose(f) != 0 && error == 0)
        error = lastFailure();
    if (error != 0)
        std::remove(path);  // no half image left that looks like a frame
    return error;
}
