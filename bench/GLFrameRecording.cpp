/*
 * Captures the GL calls a device makes by swapping its entry table for wrappers, then plays them
 * back without the device's code. Each wrapper turns its arguments into 64-bit words, passes them
 * to note() and forwards the call to the driver table. note() appends the call to m_calls and
 * copies client memory into m_blobs; vertex arrays are copied only when a draw shows how many
 * vertices are read. replay() walks m_calls and sends each through kPlayers, putting the copy's
 * address where the original pointer was. The order is begin(), the drawing, end(), then replay()
 * as often as wanted.
 */
#include "bench/GLFrameRecording.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

namespace {

// The wrappers are static functions and carry no object, so they find the active recording here.
// begin() sets it and end() clears it.
GLFrameRecording* g_recording = nullptr;

template <class T>
uint64_t toWord(T v) {
    if constexpr (std::is_pointer_v<T>) {
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(v));
    } else {
        // Widening through a signed type keeps negative values intact: a GLint of -1 becomes all
        // ones and narrows back to -1. A GLenum is zero-extended, so note() can compare its word
        // directly with a GL constant.
        return static_cast<uint64_t>(static_cast<int64_t>(v));
    }
}

template <class T>
T fromWord(uint64_t w) {
    if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<T>(static_cast<uintptr_t>(w));
    } else {
        return static_cast<T>(w);
    }
}

template <class T>
T argument(const GLFrameRecording::Call& call, int32_t index, uint8_t* blob) {
    if constexpr (std::is_pointer_v<T>) {
        // Only the argument at blobArg is redirected to the copy; other pointers, such as a null
        // or a buffer offset, go back exactly as recorded.
        if (index == call.blobArg)
            return reinterpret_cast<T>(blob);
    }
    return fromWord<T>(call.args[index]);
}

// Entry `Id` of signature R(A...): the recording stand-in that notes the call and forwards it,
// and the player that makes the recorded call again.
template <int Id, class F>
struct Entry;

// Splitting the function pointer type into result and parameters lets one template serve entries
// of different signatures.
template <int Id, class R, class... A>
struct Entry<Id, R (*)(A...)> {
    using Fn = R (*)(A...);

    static R record(A... a) {
        // The extra element keeps the array from having zero length for an entry without
        // parameters.
        const uint64_t words[sizeof...(A) + 1] = {toWord(a)...};
        g_recording->note(Id, words, static_cast<int32_t>(sizeof...(A)));
        // The call must go through the driver table: the device's own slot now holds this wrapper
        // and would recurse.
        return reinterpret_cast<Fn>(g_recording->driver().slots()[Id])(a...);
    }

    static void play(const GLFrameRecording::Call& call, void* const* slots, uint8_t* blob) {
        playWith(call, slots, blob, std::index_sequence_for<A...>{});
    }

    template <size_t... I>
    static void playWith([[maybe_unused]] const GLFrameRecording::Call& call, void* const* slots,
                         [[maybe_unused]] uint8_t* blob, std::index_sequence<I...>) {
        reinterpret_cast<Fn>(slots[Id])(argument<A>(call, static_cast<int32_t>(I), blob)...);
    }
};

using Player = void (*)(const GLFrameRecording::Call&, void* const*, uint8_t*);

// replay() indexes this table by call id, so the ids have to be numbered in the order of the entry
// list.
const Player kPlayers[TSC_GL_ENTRY_COUNT] = {
#define TSC_BENCH_PLAYER(ret, name, params) &Entry<TSC_GL_##name, decltype(TScGLEntries::name)>::play,
    TSC_GL_ENTRIES(TSC_BENCH_PLAYER)
#undef TSC_BENCH_PLAYER
};

void installRecorders(TScGLEntries& table) {
#define TSC_BENCH_RECORDER(ret, name, params) \
    table.name = &Entry<TSC_GL_##name, decltype(TScGLEntries::name)>::record;
    TSC_GL_ENTRIES(TSC_BENCH_RECORDER)
#undef TSC_BENCH_RECORDER
}

// A result of 0 means the size is unknown, which the callers turn into a refusal.
size_t typeBytes(uint64_t type) {
    switch (type) {
        case GL_BYTE:
        case GL_UNSIGNED_BYTE:
            return 1;
        case GL_SHORT:
        case GL_UNSIGNED_SHORT:
            return 2;
        case GL_FIXED:
        case GL_FLOAT:
            return 4;
        default:
            return 0;
    }
}

// Bytes per pixel of an uncompressed upload; 0 for a combination GL ES 1.1 does not take.
size_t pixelBytes(GLenum format, GLenum type) {
    // These packed types hold a whole pixel in 16 bits whatever the format, so the format is not
    // looked at.
    if (type == GL_UNSIGNED_SHORT_5_6_5 || type == GL_UNSIGNED_SHORT_4_4_4_4 ||
        type == GL_UNSIGNED_SHORT_5_5_5_1)
        return 2;
    if (type != GL_UNSIGNED_BYTE)
        return 0;
    switch (format) {
        case GL_ALPHA:
        case GL_LUMINANCE:
            return 1;
        case GL_LUMINANCE_ALPHA:
            return 2;
        case GL_RGB:
            return 3;
        case GL_RGBA:
            return 4;
        default:
            return 0;
    }
}

// Tells geometry copies from matrix, parameter and texture copies, so that arrayBytes() counts
// only the former.
bool isArrayBlobCall(int32_t id) {
    return id == TSC_GL_glVertexPointer || id == TSC_GL_glNormalPointer || id == TSC_GL_glColorPointer ||
           id == TSC_GL_glTexCoordPointer || id == TSC_GL_glDrawElements;
}

}  // namespace

GLFrameRecording::~GLFrameRecording() {
    // Without this the device would keep calling wrappers that use a destroyed recording. The
    // device must therefore outlive a recording that has not ended.
    if (g_recording == this)
        end();
}

void GLFrameRecording::begin(TScGLDevice& device) {
    m_device = &device;
    TScGLEntries& table = device.entries();
    // Two copies are kept: m_saved goes back into the device unchanged at end(), while m_driver
    // has its slots replaced by looked-up addresses below.
    m_saved = table;
    m_driver = table;
    // Every entry the driver has, looked up now: a lazy stub would write its address over the
    // recording entry in the device's table.
    for (int id = 0; id < TSC_GL_ENTRY_COUNT; ++id) {
        // The buffer entries in this id range keep the pointers copied from the device's table.
        if (id >= TSC_GL_glBindBufferARB && id <= TSC_GL_glBufferDataARB)
            continue;
        if (void* found = tscGetGlesProcAddress(tscGlEntryName(id)))
            m_driver.slots()[id] = found;
    }

    m_calls.clear();
    m_blobs.clear();
    m_error.clear();
    m_draws = 0;
    // The client-array state the recording starts from.
    GLint value = 0;
    // The order must match kVertex, kNormal and kColour, as the loop index is used as the slot.
    const GLenum fixedArrays[3] = {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY};
    for (int slot = 0; slot < 3; ++slot) {
        m_driver.glGetIntegerv(fixedArrays[slot], &value);
        // Resetting leaves call at -1, by which copyArrays() recognises an array that was enabled
        // but not pointed during the recording.
        m_arrays[slot] = Array{};
        m_arrays[slot].enabled = value != 0;
    }
    m_driver.glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &value);
    // The texture coordinate switch belongs to the selected client unit, so both units are
    // selected in turn and the original is put back afterwards.
    const GLint activeUnit = value;
    for (int unit = 0; unit < 2; ++unit) {
        m_driver.glClientActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        m_driver.glGetIntegerv(GL_TEXTURE_COORD_ARRAY, &value);
        m_arrays[kTexCoord + unit] = Array{};
        m_arrays[kTexCoord + unit].enabled = value != 0;
    }
    m_driver.glClientActiveTexture(static_cast<GLenum>(activeUnit));
    m_clientUnit = activeUnit - static_cast<GLint>(GL_TEXTURE0);
    m_driver.glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &value);
    m_arrayBuffer = static_cast<GLuint>(value);
    m_driver.glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &value);
    m_elementBuffer = static_cast<GLuint>(value);
    m_driver.glGetIntegerv(GL_UNPACK_ALIGNMENT, &value);
    m_unpackAlignment = value;

    // Set before the wrappers go in, since they dereference it on their first call.
    g_recording = this;
    installRecorders(table);
}

// Calling this again is harmless to the table: the entries are restored only while this recording
// is active, and the same verdict is returned.
bool GLFrameRecording::end() {
    if (g_recording == this) {
        m_device->entries() = m_saved;
        g_recording = nullptr;
    }
    if (m_draws == 0 && m_error.empty())
        m_error = "nothing was drawn";
    return m_error.empty();
}

// Playing back leaves the driver's client array pointers aimed into m_blobs, so the copies have to
// stay in place while anything may still draw from those arrays.
void GLFrameRecording::replay() {
    void* const* slots = m_driver.slots();
    for (const Call& call : m_calls)
        kPlayers[call.id](call, slots,
                          call.blob >= 0 ? m_blobs[static_cast<size_t>(call.blob)].data() : nullptr);
}

void GLFrameRecording::present() {
    const TScEglSession& egl = m_device->egl();
    m_driver.eglSwapBuffers(egl.display(), egl.surface());
    m_driver.glFlush();
}

size_t GLFrameRecording::arrayBytes() const {
    size_t bytes = 0;
    // An array's copy is counted once per pointer call, at the size of its largest draw, however
    // many draws share it; indices are counted for each draw.
    for (const Call& call : m_calls) {
        if (call.blob >= 0 && isArrayBlobCall(call.id))
            bytes += m_blobs[static_cast<size_t>(call.blob)].size();
    }
    return bytes;
}

void GLFrameRecording::refuse(const char* why) {
    // The first reason is kept, as later ones are often its consequences.
    if (m_error.empty())
        m_error = why;
}

// Returns an index because references to elements of m_blobs do not survive its growth. Null data
// gives an empty blob, which the caller can fill later.
int32_t GLFrameRecording::addBlob(const void* data, size_t bytes) {
    const uint8_t* from = static_cast<const uint8_t*>(data);
    m_blobs.emplace_back(from, from + (from != nullptr ? bytes : 0));
    return static_cast<int32_t>(m_blobs.size() - 1);
}

void GLFrameRecording::copyVector(Call& call, int32_t arg, size_t words) {
    const void* from = fromWord<const void*>(call.args[arg]);
    // A null pointer gets no blob and is replayed as null.
    if (from == nullptr)
        return;
    call.blob = addBlob(from, words * sizeof(GLfixed));
    call.blobArg = arg;
}

void GLFrameRecording::copyPixels(Call& call, int32_t arg, int32_t width, int32_t height, GLenum format,
                                  GLenum type) {
    const void* from = fromWord<const void*>(call.args[arg]);
    // A null pointer is legal for glTexImage2D, which then allocates storage without contents, so
    // there is nothing to copy.
    if (from == nullptr || width <= 0 || height <= 0)
        return;
    const size_t pixel = pixelBytes(format, type);
    if (pixel == 0) {
        refuse("a texture upload of a format the recording does not copy");
        return;
    }
    const size_t row = static_cast<size_t>(width) * pixel;
    const size_t align = static_cast<size_t>(std::max(m_unpackAlignment, 1));
    // Rows start at multiples of the unpack alignment, but the last one needs no padding behind it
    // and none is read. Five RGB pixels at alignment 4 give a row of 15 and a pitch of 16; three
    // rows take 16 * 2 + 15 = 47 bytes.
    const size_t pitch = (row + align - 1) / align * align;
    call.blob = addBlob(from, pitch * static_cast<size_t>(height - 1) + row);
    call.blobArg = arg;
}

// Expects the pointer call to be the last one in m_calls already, since it stores that call's
// index and attaches the blob to it.
void GLFrameRecording::pointArray(int slot, const uint64_t* args, int32_t pointerArg, size_t elementBytes,
                                  size_t stride) {
    if (elementBytes == 0) {
        refuse("a vertex array of a type the recording does not copy");
        return;
    }
    Array& a = m_arrays[slot];
    a.call = static_cast<int32_t>(m_calls.size() - 1);
    a.elementBytes = elementBytes;
    // GL takes a stride of 0 to mean tightly packed elements.
    a.stride = stride != 0 ? stride : elementBytes;
    // In a buffer object the pointer is an offset into the same GL object the replay binds.
    a.source = m_arrayBuffer == 0 ? fromWord<const uint8_t*>(args[pointerArg]) : nullptr;
    // The pointer call does not say how long the array is, so an empty blob is reserved here and
    // copyArrays() fills it at the draw.
    if (a.source != nullptr) {
        m_calls.back().blob = addBlob(nullptr, 0);
        m_calls.back().blobArg = pointerArg;
    }
}

void GLFrameRecording::enableArray(GLenum array, bool on) {
    switch (array) {
        case GL_VERTEX_ARRAY:
            m_arrays[kVertex].enabled = on;
            break;
        case GL_NORMAL_ARRAY:
            m_arrays[kNormal].enabled = on;
            break;
        case GL_COLOR_ARRAY:
            m_arrays[kColour].enabled = on;
            break;
        case GL_TEXTURE_COORD_ARRAY:
            if (m_clientUnit < 0 || m_clientUnit > 1)
                refuse("texture coordinates on a unit past the second");
            else
                m_arrays[kTexCoord + m_clientUnit].enabled = on;
            break;
        default:
            break;
    }
}

// The count runs from vertex 0, because the copy stands in for the array pointer itself.
void GLFrameRecording::copyArrays(uint32_t vertices) {
    if (vertices == 0)
        return;
    for (int slot = 0; slot < kArrays; ++slot) {
        Array& a = m_arrays[slot];
        if (!a.enabled)
            continue;
        if (a.call < 0) {
            refuse("a draw from a client array pointed before the recording began");
            return;
        }
        if (a.source == nullptr)
            continue;
        // The last vertex needs only its element, not a full stride: 4 vertices of 12 bytes at
        // stride 20 span 3 * 20 + 12 = 72 bytes.
        const size_t bytes = static_cast<size_t>(vertices - 1) * a.stride + a.elementBytes;
        std::vector<uint8_t>& blob = m_blobs[static_cast<size_t>(m_calls[static_cast<size_t>(a.call)].blob)];
        const size_t same = std::min(blob.size(), bytes);
        // A copy holds what the array held at its first draw: the same pointer drawn again over
        // other contents would play back wrong.
        if (same > 0 && std::memcmp(blob.data(), a.source, same) != 0) {
            refuse("a client array rewritten in place between two draws");
            return;
        }
        // The copy only grows. The part already held has just been compared equal, so earlier
        // draws still find their data after it is taken again at the larger size.
        if (blob.size() < bytes)
            blob.assign(a.source, a.source + bytes);
    }
}

void GLFrameRecording::note(int32_t id, const uint64_t* args, int32_t count) {
    Call call{id, {}, -1, -1};
    std::copy(args, args + count, call.args);
    switch (id) {
        case TSC_GL_glDrawArrays: {
            const int64_t first = static_cast<GLint>(args[1]);
            const int64_t n = static_cast<GLsizei>(args[2]);
            // Skipped vertices are copied too: first 4 with count 6 copies vertices 0 to 9, so
            // that the recorded first stays valid.
            if (first >= 0 && n > 0)
                copyArrays(static_cast<uint32_t>(first + n));
            ++m_draws;
            break;
        }
        case TSC_GL_glDrawElements: {
            const size_t n = static_cast<size_t>(std::max<GLsizei>(static_cast<GLsizei>(args[1]), 0));
            const size_t size = typeBytes(args[2]);
            const uint8_t* indices = fromWord<const uint8_t*>(args[3]);
            // The indices must be readable from client memory here, in one or two bytes each. A
            // refused draw is still listed, but is not counted in m_draws.
            if (m_elementBuffer != 0 || size == 0 || size == 4 || indices == nullptr) {
                refuse("indices the recording does not copy");
                break;
            }
            // The largest index decides how much of the arrays is read: 0, 1, 2, 2, 1, 3 needs 4
            // vertices.
            uint32_t largest = 0;
            for (size_t i = 0; i < n; ++i) {
                uint32_t index = indices[i * size];
                if (size == 2) {
                    uint16_t wide = 0;
                    // Copied bytewise, so the index pointer need not be aligned.
                    std::memcpy(&wide, indices + i * size, sizeof wide);
                    index = wide;
                }
                largest = std::max(largest, index);
            }
            if (n > 0)
                copyArrays(largest + 1);
            call.blob = addBlob(indices, n * size);
            call.blobArg = 3;
            ++m_draws;
            break;
        }
        case TSC_GL_glLoadMatrixx:
        case TSC_GL_glMultMatrixx:
            copyVector(call, 0, 16);
            break;
        case TSC_GL_glFogxv:
            copyVector(call, 1, args[0] == GL_FOG_COLOR ? 4 : 1);
            break;
        case TSC_GL_glLightModelxv:
            copyVector(call, 1, args[0] == GL_LIGHT_MODEL_AMBIENT ? 4 : 1);
            break;
        case TSC_GL_glLightxv: {
            const uint64_t p = args[1];
            const bool colourOrPlace =
                p == GL_AMBIENT || p == GL_DIFFUSE || p == GL_SPECULAR || p == GL_POSITION;
            copyVector(call, 2, colourOrPlace ? 4 : (p == GL_SPOT_DIRECTION ? 3 : 1));
            break;
        }
        case TSC_GL_glMaterialxv:
            copyVector(call, 2, args[1] == GL_SHININESS ? 1 : 4);
            break;
        case TSC_GL_glTexEnvxv:
            copyVector(call, 2, args[1] == GL_TEXTURE_ENV_COLOR ? 4 : 1);
            break;
        // On replay the driver writes its answer into this blob, as the caller's variable may be
        // gone by then.
        case TSC_GL_glGetIntegerv:
            // Room for the largest answer (a matrix).
            call.blob = addBlob(nullptr, 0);
            m_blobs.back().resize(16 * sizeof(GLint));
            call.blobArg = 1;
            break;
        case TSC_GL_glTexImage2D:
            copyPixels(call, 8, static_cast<GLsizei>(args[3]), static_cast<GLsizei>(args[4]),
                       static_cast<GLenum>(args[6]), static_cast<GLenum>(args[7]));
            break;
        case TSC_GL_glTexSubImage2D:
            copyPixels(call, 8, static_cast<GLsizei>(args[4]), static_cast<GLsizei>(args[5]),
                       static_cast<GLenum>(args[6]), static_cast<GLenum>(args[7]));
            break;
        case TSC_GL_glCompressedTexImage2D:
            call.blob = addBlob(fromWord<const void*>(args[7]), static_cast<GLsizei>(args[6]));
            call.blobArg = 7;
            break;
        case TSC_GL_glCompressedTexSubImage2D:
            call.blob = addBlob(fromWord<const void*>(args[8]), static_cast<GLsizei>(args[7]));
            call.blobArg = 8;
            break;
        // Tracked because copyPixels() derives the row pitch of later uploads from it.
        case TSC_GL_glPixelStorei:
            if (args[0] == GL_UNPACK_ALIGNMENT)
                m_unpackAlignment = static_cast<GLint>(args[1]);
            break;
        case TSC_GL_glClientActiveTexture:
            m_clientUnit = static_cast<int>(static_cast<GLenum>(args[0]) - GL_TEXTURE0);
            break;
        case TSC_GL_glEnableClientState:
        case TSC_GL_glDisableClientState:
            enableArray(static_cast<GLenum>(args[0]), id == TSC_GL_glEnableClientState);
            break;
        case TSC_GL_glBindBufferARB:
            if (args[0] == GL_ARRAY_BUFFER)
                m_arrayBuffer = static_cast<GLuint>(args[1]);
            if (args[0] == GL_ELEMENT_ARRAY_BUFFER)
                m_elementBuffer = static_cast<GLuint>(args[1]);
            break;
        // Replaying these would make or delete objects again on each pass, while the recorded
        // calls name the objects of the first.
        case TSC_GL_glGenTextures:
        case TSC_GL_glDeleteTextures:
        case TSC_GL_glGenBuffersARB:
        case TSC_GL_glDeleteBuffersARB:
        case TSC_GL_glBufferDataARB:
            refuse("GL objects made or deleted while recording");
            break;
        case TSC_GL_glReadPixels:
        case TSC_GL_glCopyTexImage2D:
        case TSC_GL_glCopyTexSubImage2D:
            refuse("a read of the frame while recording");
            break;
        case TSC_GL_glVertexPointer:
        case TSC_GL_glColorPointer:
        case TSC_GL_glTexCoordPointer:
        case TSC_GL_glNormalPointer:
            break;  // after the call is in the list
        default:
            // The EGL side: a swap and error queries play back; nothing else belongs in a frame.
            if (id < TSC_GL_glActiveTexture || id >= TSC_GL_eglGetPlatformDisplayEXT) {
                if (id != TSC_GL_eglSwapBuffers && id != TSC_GL_eglGetError)
                    refuse("an EGL call other than a swap while recording");
            }
            break;
    }
    // Refused calls are stored as well; the error is what marks the recording as unusable. The
    // list takes a copy, so blob and blobArg have to be set before this, except for the pointer
    // calls below.
    m_calls.push_back(call);
    switch (id) {
        case TSC_GL_glVertexPointer:
            // Size times type gives the element: 3 components of GL_FIXED make 12 bytes. An
            // unknown type gives 0, which pointArray() refuses.
            pointArray(kVertex, args, 3, static_cast<size_t>(args[0]) * typeBytes(args[1]), args[2]);
            break;
        case TSC_GL_glColorPointer:
            pointArray(kColour, args, 3, static_cast<size_t>(args[0]) * typeBytes(args[1]), args[2]);
            break;
        case TSC_GL_glNormalPointer:
            // Normals have three components by definition, so the call carries no size and its
            // other arguments sit one place earlier.
            pointArray(kNormal, args, 2, 3 * typeBytes(args[0]), args[1]);
            break;
        case TSC_GL_glTexCoordPointer:
            // The array belongs to the client unit selected at this moment, and only two units
            // have slots.
            if (m_clientUnit < 0 || m_clientUnit > 1)
                refuse("texture coordinates on a unit past the second");
            else
                pointArray(kTexCoord + m_clientUnit, args, 3,
                           static_cast<size_t>(args[0]) * typeBytes(args[1]), args[2]);
            break;
        default:
            break;
    }
}
