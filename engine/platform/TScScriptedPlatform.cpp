#include "engine/platform/TScScriptedPlatform.h"

#include <cstdio>
#include <vector>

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
    std::snprintf(name, sizeof name, "/frame_%06d.tga", m_frames);
    std::string path = m_captureFolder + name;
    if (!tscWriteTga(path.c_str(), pixels, width, height))
        std::fprintf(stderr, "boltrun: cannot write %s\n", path.c_str());
}

bool tscWriteTga(const char* path, const uint32_t* pixels, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF)
        return false;
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    unsigned char header[18] = {0};
    header[2] = 2;  // uncompressed true colour
    header[12] = static_cast<unsigned char>(width & 0xFF);
    header[13] = static_cast<unsigned char>(width >> 8);
    header[14] = static_cast<unsigned char>(height & 0xFF);
    header[15] = static_cast<unsigned char>(height >> 8);
    header[16] = 32;
    header[17] = 0x28;  // top-left origin, 8 alpha bits
    bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
    // One row at a time: a frame is written on every present while capturing.
    std::vector<unsigned char> row(size_t(width) * 4);
    for (int32_t y = 0; ok && y < height; ++y) {
        const uint32_t* in = pixels + size_t(y) * size_t(width);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t p = in[x];
            unsigned char* out = &row[size_t(x) * 4];
            out[0] = static_cast<unsigned char>(p);  // TGA stores B, G, R, A
            out[1] = static_cast<unsigned char>(p >> 8);
            out[2] = static_cast<unsigned char>(p >> 16);
            out[3] = static_cast<unsigned char>(p >> 24);
        }
        ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
    }
    ok = std::fclose(f) == 0 && ok;
    return ok;
}
