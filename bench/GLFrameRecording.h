#pragma once
// What the GL device submits between begin() and end(), recorded through its entry table, and
// played back by replay() as the same OpenGL ES calls straight into the driver's entry points:
// no engine code in between, only a loop over the recorded calls. Vertex arrays, indices,
// matrices, parameter vectors and pixel uploads are copied as the driver saw them at each call;
// textures and buffer objects are the same GL objects in the same context. A recording that
// makes or deletes GL objects, draws from client arrays pointed at before it began or rewritten in
// place between two draws, cannot be played back on its own: end() says so.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/graphics/device/TScGLDevice.h"

class GLFrameRecording {
public:
    struct Call {
        int32_t id;
        // The arguments as words; the one at blobArg (if any) is replaced by the copy's address.
        uint64_t args[9];
        int32_t blob;
        int32_t blobArg;
    };

    GLFrameRecording() = default;
    ~GLFrameRecording();
    GLFrameRecording(const GLFrameRecording&) = delete;
    GLFrameRecording& operator=(const GLFrameRecording&) = delete;

    // Swaps the device's entries for recording ones that forward to the driver. The driver's
    // current client-array state is read first. One recording at a time in the process.
    void begin(TScGLDevice& device);
    // Puts the device's entries back; false (see error()) when the calls cannot be played back.
    bool end();
    // The recorded calls once, into the driver.
    void replay();
    // The driver's swap of the device's surface and flush, as the device presents a frame.
    void present();

    const std::string& error() const { return m_error; }
    size_t callCount() const { return m_calls.size(); }
    int32_t drawCount() const { return m_draws; }
    // Bytes of vertex arrays and indices the draws read from client memory.
    size_t arrayBytes() const;

    // Recording side, called by the entry wrappers.
    void note(int32_t id, const uint64_t* args, int32_t count);
    TScGLEntries& driver() { return m_driver; }

private:
    // A client array: which call pointed it, at what, and how its elements lie.
    struct Array {
        bool enabled = false;
        int32_t call = -1;
        const uint8_t* source = nullptr;
        size_t elementBytes = 0;
        size_t stride = 0;
    };
    static constexpr int kVertex = 0, kNormal = 1, kColour = 2, kTexCoord = 3;
    static constexpr int kArrays = kTexCoord + 2;

    int32_t addBlob(const void* data, size_t bytes);
    void pointArray(int slot, const uint64_t* args, int32_t pointerArg, size_t elementBytes, size_t stride);
    void enableArray(GLenum array, bool on);
    // Copies what `vertices` vertices of every enabled array hold, as a draw reads them.
    void copyArrays(uint32_t vertices);
    void copyVector(Call& call, int32_t arg, size_t words);
    void copyPixels(Call& call, int32_t arg, int32_t width, int32_t height, GLenum format, GLenum type);
    void refuse(const char* why);

    TScGLDevice* m_device = nullptr;
    TScGLEntries m_saved{};
    TScGLEntries m_driver{};
    std::vector<Call> m_calls;
    std::vector<std::vector<uint8_t>> m_blobs;
    Array m_arrays[kArrays];
    int m_clientUnit = 0;
    GLuint m_arrayBuffer = 0;
    GLuint m_elementBuffer = 0;
    int32_t m_unpackAlignment = 4;
    int32_t m_draws = 0;
    std::string m_error;
};
