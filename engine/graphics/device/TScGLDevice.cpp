/*
 * Drives OpenGL ES 1.x in fixed point on top of an EGL session, translating the engine's states,
 * matrices, textures and buffers into GL calls. Values are kept on this side as well, so getters
 * need no GL query. Setters act at once, except that texture filters and wraps wait for
 * drawPrimitive. Vertex buffers get a device record on first upload, holding converted colours and
 * buffer object names, and these records and the textures are chained in lists that resetDevice
 * walks after reopening. GL calls need the context that open() makes current.
 */
#include "engine/graphics/device/TScGLDevice.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "engine/core/shell/TScCore.h"
#include "engine/core/shell/TScPlatform.h"
#include "engine/graphics/device/TScDeviceLink.h"
#include "engine/graphics/device/TScGLTexture.h"
#include "engine/graphics/device/TScIndexBuffer.h"
#include "engine/graphics/device/TScVertexBuffer.h"
#include "engine/graphics/pixels/TScMemorySurface.h"
#include "engine/graphics/pixels/TScPixelFormat.h"

namespace {

// The seam to the engine's 16.16 number and matrix types.
inline int32_t word(TScFixed f) {
    return f.raw();
}
inline TScFixed fixed(int32_t w) {
    return TScFixed::fromRaw(w);
}
// GL reads the matrix in place through this cast, so its 16 words must lie in one run starting at
// m[0]. The assertion below catches a change of size, not of order.
inline const GLfixed* words(const TScMatrix4& m) {
    return reinterpret_cast<const GLfixed*>(&m.m[0]);
}
static_assert(sizeof(TScMatrix4) == 16 * sizeof(GLfixed), "matrix is 16 words in GL order");

// The shift is done unsigned because shifting a negative signed value left is undefined in older
// C++. An input of -1 becomes 0xFFFF0000, which is -1.0 in 16.16.
inline int32_t shiftLeft16(int32_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v) << 16);
}

// Fog parameters and the alpha reference pass through single precision on their way to GL.
inline GLfixed throughFloat(int32_t v) {
    return static_cast<GLfixed>(static_cast<float>(v) / 65536.0f * 65536.0f);
}

bool isFixedState(int32_t id) {
    return tscGetRenderStateInfo(id).kind == RSK_FIXED;
}

// TScCompareFunc to GL; 0 when the value has no mapping.
GLenum compareFunc(int32_t f) {
    switch (f) {
        case CMP_LESS_EQUAL:
            return GL_LEQUAL;
        case CMP_LESS:
            return GL_LESS;
        case CMP_NEVER:
            return GL_NEVER;
        case CMP_NOT_EQUAL:
            return GL_NOTEQUAL;
        case CMP_EQUAL:
            return GL_EQUAL;
        case CMP_GREATER_EQUAL:
            return GL_GEQUAL;
        case CMP_GREATER:
            return GL_GREATER;
        case CMP_ALWAYS:
            return GL_ALWAYS;
        default:
            return 0;
    }
}

// Values without a case of their own, known or not, end up as GL_ZERO.
GLenum blendFactor(int32_t f) {
    switch (f) {
        case BF_ONE:
            return GL_ONE;
        case BF_SRC_COLOR:
            return GL_SRC_COLOR;
        case BF_INV_SRC_COLOR:
            return GL_ONE_MINUS_SRC_COLOR;
        case BF_SRC_ALPHA:
            return GL_SRC_ALPHA;
        case BF_INV_SRC_ALPHA:
            return GL_ONE_MINUS_SRC_ALPHA;
        case BF_DST_ALPHA:
            return GL_DST_ALPHA;
        case BF_INV_DST_ALPHA:
            return GL_ONE_MINUS_DST_ALPHA;
        case BF_DST_COLOR:
            return GL_DST_COLOR;
        case BF_INV_DST_COLOR:
            return GL_ONE_MINUS_DST_COLOR;
        default:
            return GL_ZERO;
    }
}

GLenum capability(int32_t id) {
    switch (id) {
        case RS_LIGHTING:
            return GL_LIGHTING;
        case RS_BLEND:
            return GL_BLEND;
        case RS_DITHER:
            return GL_DITHER;
        case RS_MULTISAMPLE:
            return GL_MULTISAMPLE;
        case RS_POINT_SMOOTH:
            return GL_POINT_SMOOTH;
        case RS_LINE_SMOOTH:
            return GL_LINE_SMOOTH;
        case RS_FOG:
            return GL_FOG;
        default:
            return 0;
    }
}

GLenum primitive(TScPrimitiveType type) {
    switch (type) {
        case PRIM_TRIANGLES:
            return GL_TRIANGLES;
        case PRIM_TRIANGLE_STRIP:
            return GL_TRIANGLE_STRIP;
        case PRIM_TRIANGLE_FAN:
            return GL_TRIANGLE_FAN;
        case PRIM_LINES:
            return GL_LINES;
        case PRIM_LINE_STRIP:
            return GL_LINE_STRIP;
        case PRIM_LINE_LOOP:
            return GL_LINE_LOOP;
        default:
            return GL_POINTS;
    }
}

// Turns 0xAARRGGBB into 0xAABBGGRR, whose bytes on a little-endian machine lie as R, G, B, A, the
// order GL expects. 0xFF102030 becomes 0xFF302010. Applying it twice restores the input, so upload
// and read-back share it.
inline uint32_t swapRedBlue(uint32_t c) {
    return (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16);
}

// Colour channel byte to 16.16 intensity (255 gives 0xFF00).
void channels(uint32_t c, GLfixed out[4]) {
    out[0] = static_cast<GLfixed>(((c >> 16) & 0xFF) << 8);
    out[1] = static_cast<GLfixed>(((c >> 8) & 0xFF) << 8);
    out[2] = static_cast<GLfixed>((c & 0xFF) << 8);
    out[3] = 0x10000;
}

}  // namespace

TScGLDevice::TScGLDevice() {
    tscInstallLazyGlEntries(m_gl);
    construct();
}

TScGLDevice::TScGLDevice(const TScGLEntries& entries) : m_gl(entries) {
    // The buffer-object entries count only once init has found the extension.
    m_lookupBufferEntries = false;
    // The four buffer entries are set aside and their slots marked missing; resolveBufferEntries
    // puts them back later. The loop depends on the four ids being consecutive and in the same
    // order as m_givenBufferEntries.
    for (int id = TSC_GL_glBindBufferARB; id <= TSC_GL_glBufferDataARB; ++id) {
        m_givenBufferEntries[id - TSC_GL_glBindBufferARB] = m_gl.slots()[id];
        tscSetMissingGlEntry(m_gl, id);
    }
    construct();
}

void TScGLDevice::construct() {
    m_world.setIdentity();
    m_view.setIdentity();
    m_projection.setIdentity();
    m_states.reset();
    m_ownerThread = std::this_thread::get_id();
}

TScGLDevice::~TScGLDevice() {
    // GL goes down first, while the entries in m_gl still work. Buffer object names need no
    // deletion of their own after that, as they belong to the destroyed context.
    shutdown();
    // Textures and buffers outlive the device only as records: forget the device's side of them.
    while (m_liveTextures != nullptr) unlinkTexture(m_liveTextures);
    while (m_liveBuffers != nullptr) {
        TScVertexBuffer* b = m_liveBuffers;
        TScGLVertexRecord* r = b->deviceRecord;
        // The link to the next buffer lives in the record, so it is read before the record is
        // deleted.
        m_liveBuffers = r->next;
        delete[] r->colourCopy;
        delete r;
        b->deviceRecord = nullptr;
    }
    if (tscGetGraphicsDevice() == this)
        tscSetGraphicsDevice(nullptr);
    // This comes last because shutdown() still calls through these entries.
    tscForgetLazyGlEntries(m_gl);
}

TScGLDevice* TScGLDevice::create(int32_t arg, const TScGLTarget& target) {
    TScContext* context = TScCore::getContext();
    if (context != nullptr && context->graphicsDevice != nullptr) {
        TScGraphicsDevice* old = context->graphicsDevice;
        // The pointer is cleared before the delete, so code running in the old device's destructor
        // does not find it through the context. The old device is gone even if the new one then
        // fails to open.
        context->graphicsDevice = nullptr;
        delete old;
    }
    TScGLDevice* device = new (std::nothrow) TScGLDevice();
    if (device == nullptr)
        return nullptr;
    device->setTarget(target);
    // The device is registered before it opens, so a failed open has to undo that. The context's
    // pointer is cleared below; without a context, the destructor clears the registered one when
    // it finds itself there.
    if (context != nullptr) {
        context->graphicsDevice = device;
        context->foreign.destroyGraphicsDevice = [](TScGraphicsDevice* d) { delete d; };
        context->foreign.presentGraphicsDevice = [](TScGraphicsDevice* d) { d->present(); };
        context->foreign.graphicsScreenWidth = [](TScGraphicsDevice* d) { return d->getScreenWidth(); };
        context->foreign.graphicsScreenHeight = [](TScGraphicsDevice* d) { return d->getScreenHeight(); };
    } else {
        tscSetGraphicsDevice(device);
    }
    if (!device->open(arg)) {
        if (context != nullptr)
            context->graphicsDevice = nullptr;
        delete device;
        return nullptr;
    }
    return device;
}

// Needs a current context, since the list comes from glGetString. Only the end of a match is
// checked, so a name given without its GL_ prefix is still found. A name that merely begins a
// longer one fails at p[n], and the search goes on one character later.
bool TScGLDevice::hasExtension(const char* name) {
    const char* all = reinterpret_cast<const char*>(m_gl.glGetString(GL_EXTENSIONS));
    if (all == nullptr || name == nullptr || *name == '\0')
        return false;
    const size_t n = std::strlen(name);
    for (const char* p = std::strstr(all, name); p != nullptr; p = std::strstr(p + 1, name)) {
        if (p[n] == ' ' || p[n] == '\0')
            return true;
    }
    return false;
}

void TScGLDevice::init(int32_t arg) {
    open(arg);
}

// Also called by resetDevice, so it puts the GL settings below in place again for each new
// context. The integer argument is not used.
bool TScGLDevice::open(int32_t) {
    if (!m_egl.open(m_gl, m_target))
        return false;

    m_gl.glMatrixMode(GL_MODELVIEW);
    m_gl.glLoadIdentity();
    m_gl.glMatrixMode(GL_PROJECTION);
    m_gl.glLoadIdentity();

    m_gl.glEnable(GL_DEPTH_TEST);
    m_gl.glDepthMask(GL_TRUE);
    m_gl.glDepthFunc(GL_LEQUAL);
    m_gl.glDisable(GL_COLOR_MATERIAL);
    m_gl.glEnable(GL_CULL_FACE);
    m_gl.glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
    m_gl.glShadeModel(GL_FLAT);
    m_gl.glDisable(GL_BLEND);
    m_gl.glTexEnvx(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // 0x1999 is about 0.1 in 16.16, so nearly transparent pixels are rejected until a texture or a
    // state changes the test.
    m_gl.glAlphaFuncx(GL_GREATER, 0x1999);
    m_gl.glEnable(GL_ALPHA_TEST);
    m_gl.glDisable(GL_DITHER);

    m_world.setIdentity();
    m_view.setIdentity();
    m_projection.setIdentity();
    m_gl.glActiveTexture(GL_TEXTURE0);
    m_gl.glClientActiveTexture(GL_TEXTURE0);

    // The flags start from zero on every open, because a new context may offer other extensions
    // than the last one.
    m_flags = 0;
    if (hasExtension("GL_OES_compressed_paletted_texture"))
        m_flags |= FLAG_PALETTED_TEXTURES;
    if (hasExtension("ARB_vertex_buffer_object") && resolveBufferEntries())
        m_flags |= FLAG_BUFFER_OBJECTS;

    // shutdown() clears m_listening, so a reset registers again. If registration is refused, the
    // flag stays false and the next open tries once more.
    if (!m_listening && TScCore::getContext() != nullptr)
        m_listening = TScCore::addSystemListener(this, 0xFFFFFF);
    return true;
}

bool TScGLDevice::resolveBufferEntries() {
    // All four or none: with one missing, the client-array path draws.
    void* found[4] = {nullptr, nullptr, nullptr, nullptr};
    bool all = true;
    // The search stops at the first gap. If the third entry is missing, the two already found are
    // dropped as well, and the loop below marks all four slots missing.
    for (int i = 0; i < 4 && all; ++i) {
        const int id = TSC_GL_glBindBufferARB + i;
        found[i] =
            m_lookupBufferEntries ? tscGetGlesProcAddress(tscGlEntryName(id)) : m_givenBufferEntries[i];
        all = found[i] != nullptr;
    }
    for (int i = 0; i < 4; ++i) {
        if (all) {
            m_gl.slots()[TSC_GL_glBindBufferARB + i] = found[i];
        } else {
            tscSetMissingGlEntry(m_gl, TSC_GL_glBindBufferARB + i);
        }
    }
    return all;
}

// The texture and buffer lists stay intact here, because resetDevice needs them to rebuild after
// this call. Calling it again does no further work: glFinish is guarded by isOpen(), and the other
// members are reset.
void TScGLDevice::shutdown() {
    if (m_egl.isOpen())
        m_gl.glFinish();
    delete m_backBuffer;
    m_backBuffer = nullptr;
    m_egl.close(m_gl);
    if (m_listening && TScCore::getContext() != nullptr)
        TScCore::removeSystemListener(this);
    m_listening = false;
}

int32_t TScGLDevice::getScreenWidth() {
    return TScCore::getContext() != nullptr ? TScCore::getScreenWidth() : m_target.width;
}

int32_t TScGLDevice::getScreenHeight() {
    return TScCore::getContext() != nullptr ? TScCore::getScreenHeight() : m_target.height;
}

void TScGLDevice::setViewport(const TScViewport& v) {
    m_viewport = v;
    // Callers count y from the top and GL counts from the bottom. On a screen 480 high, y = 10
    // with height 100 becomes 480 - 10 - 100 = 370. The unflipped viewport is the one stored, so
    // getViewport returns what was set.
    m_gl.glViewport(v.x, getScreenHeight() - v.y - v.height, v.width, v.height);
}

void TScGLDevice::getViewport(TScViewport& v) {
    v = m_viewport;
}

void TScGLDevice::setLight(int32_t index, const TScLight& light) {
    if (index < 0 || index > 7)
        return;
    const GLenum id = GL_LIGHT0 + static_cast<GLenum>(index);
    // The records carry three components; a point light (w 1.0) and opaque colours complete them.
    const GLfixed position[4] = {word(light.position[0]), word(light.position[1]), word(light.position[2]),
                                 0x10000};
    const GLfixed ambient[4] = {word(light.ambient[0]), word(light.ambient[1]), word(light.ambient[2]),
                                0x10000};
    const GLfixed diffuse[4] = {word(light.diffuse[0]), word(light.diffuse[1]), word(light.diffuse[2]),
                                0x10000};
    const GLfixed specular[4] = {word(light.specular[0]), word(light.specular[1]), word(light.specular[2]),
                                 0x10000};
    // GL transforms a light's position by the modelview matrix current at this call. World and
    // view must therefore be set first, and moving the camera later does not move the light along.
    m_gl.glLightxv(id, GL_POSITION, position);
    m_gl.glLightxv(id, GL_AMBIENT, ambient);
    m_gl.glLightxv(id, GL_DIFFUSE, diffuse);
    m_gl.glLightxv(id, GL_SPECULAR, specular);
}

void TScGLDevice::enableLight(int32_t index, bool on) {
    if (index < 0 || index > 7)
        return;
    const GLenum id = GL_LIGHT0 + static_cast<GLenum>(index);
    if (on) {
        m_gl.glEnable(id);
    } else {
        m_gl.glDisable(id);
    }
}

void TScGLDevice::setMatrix(TScMatrixType type, const TScMatrix4& matrix) {
    switch (type) {
        case MATRIX_WORLD:
        case MATRIX_VIEW: {
            (type == MATRIX_WORLD ? m_world : m_view) = matrix;
            // GL has a single modelview matrix, so a change to either part reloads the product of
            // both. Setting world and then view loads twice, and the second load has both new
            // values.
            const TScMatrix4 modelView = m_world * m_view;
            m_gl.glMatrixMode(GL_MODELVIEW);
            m_gl.glLoadMatrixx(words(modelView));
            break;
        }
        case MATRIX_PROJECTION:
            m_projection = matrix;
            m_gl.glMatrixMode(GL_PROJECTION);
            m_gl.glLoadMatrixx(words(m_projection));
            break;
        default:
            break;
    }
}

void TScGLDevice::getMatrix(TScMatrixType type, TScMatrix4& matrix) {
    switch (type) {
        case MATRIX_WORLD:
            matrix = m_world;
            break;
        case MATRIX_VIEW:
            matrix = m_view;
            break;
        case MATRIX_PROJECTION:
            matrix = m_projection;
            break;
        default:
            break;
    }
}

void TScGLDevice::setMaterial(const TScMaterial& material) {
    m_material = material;
    GLfixed c[4];
    channels(material.ambient, c);
    m_gl.glMaterialxv(GL_FRONT_AND_BACK, GL_AMBIENT, c);
    channels(material.diffuse, c);
    m_gl.glMaterialxv(GL_FRONT_AND_BACK, GL_DIFFUSE, c);
    channels(material.specular, c);
    m_gl.glMaterialxv(GL_FRONT_AND_BACK, GL_SPECULAR, c);
}

void TScGLDevice::getMaterial(TScMaterial& material) {
    material = m_material;
}

// GL takes both factors in one call, so each is remembered and a change to one sends the pair.
void TScGLDevice::blendFunc() {
    m_gl.glBlendFunc(m_srcBlend, m_dstBlend);
}

// GL takes function and reference together, so a change to either one rereads both from the table.
// An unmapped function leaves the previous test in force.
void TScGLDevice::applyAlphaFunc() {
    int32_t func = 0;
    TScFixed ref = fixed(0);
    m_states.get(RS_ALPHA_FUNC, func);
    m_states.getFixed(RS_ALPHA_REF, ref);
    const GLenum f = compareFunc(func);
    if (f != 0)
        m_gl.glAlphaFuncx(f, throughFloat(word(ref)));
}

// GL keeps separate selectors for texture state and for client arrays. Both have to follow the
// engine's stage, or coordinates and textures would go to different units.
void TScGLDevice::selectStage() {
    m_gl.glClientActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(stage()));
    m_gl.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(stage()));
}

void TScGLDevice::setRenderState(int32_t id, int32_t value) {
    // This function and setRenderStateFixed hand ids to each other by the same test, so a call is
    // passed on at most once. An integer 2 for a fixed state arrives as 0x20000.
    if (isFixedState(id)) {
        // The alpha reference is set through the fixed form only.
        if (id != RS_ALPHA_REF)
            setRenderStateFixed(id, fixed(shiftLeft16(value)));
        return;
    }
    // Ignored ids, bounds culling and stages other than 0 and 1 store nothing and change no GL.
    if (!m_states.set(id, value))
        return;

    switch (id) {
        case RS_LIGHTING:
        case RS_BLEND:
        case RS_DITHER:
        case RS_MULTISAMPLE:
        case RS_POINT_SMOOTH:
        case RS_LINE_SMOOTH:
        case RS_FOG:
            if (value != 0) {
                m_gl.glEnable(capability(id));
            } else {
                m_gl.glDisable(capability(id));
            }
            break;
        case RS_SHADE_MODE:
            // Shade values outside these four are stored in the table but leave GL's shading as it
            // was.
            if (value == 1 || value == 2)
                m_gl.glShadeModel(GL_FLAT);
            if (value == 4 || value == 8)
                m_gl.glShadeModel(GL_SMOOTH);
            break;
        case RS_CULL_MODE:
            if (value == CULL_CCW || value == CULL_CW) {
                m_gl.glEnable(GL_CULL_FACE);
                // Back faces are the ones removed in both modes; what changes is the winding that
                // counts as front.
                m_gl.glCullFace(GL_BACK);
                m_gl.glFrontFace(value == CULL_CCW ? GL_CCW : GL_CW);
            } else if (value == CULL_NONE) {
                m_gl.glDisable(GL_CULL_FACE);
            }
            break;
        case RS_SRC_BLEND:
            m_srcBlend = blendFactor(value);
            blendFunc();
            break;
        case RS_DST_BLEND:
            m_dstBlend = blendFactor(value);
            blendFunc();
            break;
        case RS_PERSPECTIVE_NICEST:
            m_gl.glHint(GL_PERSPECTIVE_CORRECTION_HINT, value == 0 ? GL_FASTEST : GL_NICEST);
            break;
        case RS_DEPTH_TEST:
        case RS_DEPTH_FUNC: {
            // Turning the test off uses GL_ALWAYS instead of disabling GL_DEPTH_TEST, because GL
            // stops writing depth when the test is disabled. A nonzero value for either id is
            // taken as a comparison function.
            const GLenum f = id == RS_DEPTH_TEST && value == 0 ? GL_ALWAYS : compareFunc(value);
            if (f != 0)
                m_gl.glDepthFunc(f);
            break;
        }
        case RS_DEPTH_WRITE:
            m_gl.glDepthMask(value != 0 ? GL_TRUE : GL_FALSE);
            break;
        case RS_FOG_MODE:
            m_gl.glFogx(GL_FOG_MODE, value == 1 ? GL_EXP : value == 2 ? GL_EXP2 : GL_LINEAR);
            break;
        case RS_FOG_COLOR: {
            const uint32_t c = static_cast<uint32_t>(value);
            // Dividing by 255 makes a full channel exactly 1.0 (65536), unlike channels(), which
            // stops at 0xFF00. The top byte goes last because GL wants R, G, B, A.
            const uint32_t ch[4] = {(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, c >> 24};
            GLfixed v[4];
            for (int i = 0; i < 4; ++i)
                v[i] = static_cast<GLfixed>(static_cast<float>(ch[i]) / 255.0f * 65536.0f);
            m_gl.glFogxv(GL_FOG_COLOR, v);
            break;
        }
        case RS_TEXTURE_STAGE:
            selectStage();
            break;
        case RS_TEXTURE_COMBINE: {
            // Values other than 2 to 5 fall back to GL_REPLACE. The setting belongs to GL's active
            // unit, so the stage has to be selected beforehand.
            GLenum mode = GL_REPLACE;
            if (value == 2)
                mode = GL_MODULATE;
            if (value == 3)
                mode = GL_DECAL;
            if (value == 4)
                mode = GL_BLEND;
            if (value == 5)
                mode = GL_ADD;
            m_gl.glTexEnvx(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLfixed>(mode));
            break;
        }
        case RS_ALPHA_FUNC:
            applyAlphaFunc();
            break;
        default:
            break;  // filters and wraps apply at draw time
    }
}

void TScGLDevice::setRenderStateFixed(int32_t id, TScFixed value) {
    const int32_t v = word(value);
    if (!isFixedState(id)) {
        // The shift rounds down: 1.5 becomes 1, and on the usual arithmetic shift -0.5 becomes -1.
        setRenderState(id, v >> 16);
        return;
    }
    m_states.setFixed(id, value);
    switch (id) {
        case RS_POINT_SIZE:
            m_gl.glPointSizex(v);
            break;
        case RS_LINE_WIDTH:
            m_gl.glLineWidthx(v);
            break;
        case RS_FOG_DENSITY:
            m_gl.glFogx(GL_FOG_DENSITY, throughFloat(v));
            break;
        case RS_FOG_START:
            m_gl.glFogx(GL_FOG_START, throughFloat(v));
            break;
        case RS_FOG_END:
            m_gl.glFogx(GL_FOG_END, throughFloat(v));
            break;
        case RS_ALPHA_REF:
            applyAlphaFunc();
            break;
        default:
            break;  // the material value is only kept
    }
}

void TScGLDevice::getRenderState(int32_t id, int32_t& value) {
    m_states.get(id, value);
}

void TScGLDevice::getRenderStateFixed(int32_t id, TScFixed& value) {
    m_states.getFixed(id, value);
}

void TScGLDevice::setTexture(TScTexture* texture) {
    bindTexture(stage(), texture);
}

// stage only picks the slot in m_texture; the GL calls go to whichever unit is active. Callers
// must pass the stage that is active, as setTexture does, and resetDevice passes 0 right after
// open() has selected unit 0.
void TScGLDevice::bindTexture(int32_t stage, TScTexture* texture) {
    m_texture[stage] = texture;
    if (texture == nullptr) {
        m_gl.glDisable(GL_TEXTURE_2D);
        return;
    }
    m_gl.glEnable(GL_TEXTURE_2D);
    TScGLTexture* gl = dynamic_cast<TScGLTexture*>(texture);
    // A texture of some other class has no GL name here and binds name 0, GL's default texture.
    m_gl.glBindTexture(GL_TEXTURE_2D, gl != nullptr ? gl->glName() : 0);
    int32_t format = 0;
    texture->getInfo(nullptr, &format, nullptr, nullptr);
    // Formats without alpha switch the alpha test off, so no pixel is dropped. Binding a texture
    // with alpha later brings back the function and reference held in the state table.
    if (!tscPixelFormatHasAlpha(format)) {
        m_gl.glDisable(GL_ALPHA_TEST);
        m_gl.glAlphaFuncx(GL_GREATER, 0);
    } else {
        m_gl.glEnable(GL_ALPHA_TEST);
        applyAlphaFunc();
    }
}

TScTexture* TScGLDevice::getTexture() {
    return m_texture[stage()];
}

// Pushes onto the front of a list linked through the textures themselves, so a texture must not be
// linked twice.
void TScGLDevice::linkTexture(TScGLTexture* texture) {
    texture->m_next = m_liveTextures;
    m_liveTextures = texture;
}

void TScGLDevice::unlinkTexture(TScGLTexture* texture) {
    // Walking the links by address lets the head be removed like any other entry. A texture not in
    // the list is left alone.
    for (TScGLTexture** p = &m_liveTextures; *p != nullptr; p = &(*p)->m_next) {
        if (*p == texture) {
            *p = texture->m_next;
            texture->m_next = nullptr;
            texture->m_device = nullptr;
            return;
        }
    }
}

void TScGLDevice::releaseTexture(TScTexture* texture) {
    TScGLTexture* gl = dynamic_cast<TScGLTexture*>(texture);
    if (gl == nullptr)
        return;
    const GLuint name = gl->glName();
    // Once the session is closed, its textures went with the context and there is no name left to
    // delete.
    if (name != 0 && m_egl.isOpen())
        m_gl.glDeleteTextures(1, &name);
    // The slots hold plain pointers, so each one still naming this texture is emptied before the
    // caller lets go of it.
    for (TScTexture*& bound : m_texture) {
        if (bound == texture) {
            bound = nullptr;
            m_gl.glDisable(GL_TEXTURE_2D);
        }
    }
    unlinkTexture(gl);
}

// Creates the record on first use and refreshes it on later calls. The colour copy is sized by the
// count at that first call, so the count must not grow until releaseVertexBuffer has dropped the
// record.
void TScGLDevice::uploadVertexBuffer(TScVertexBuffer* b) {
    if (b == nullptr)
        return;
    TScGLVertexRecord* r = b->deviceRecord;
    const bool objects = (m_flags & FLAG_BUFFER_OBJECTS) != 0;
    if (r == nullptr) {
        r = new (std::nothrow) TScGLVertexRecord{};
        if (r == nullptr)
            return;  // the buffer then draws without its colours
        if (b->colour != nullptr)
            r->colourCopy = new (std::nothrow) uint32_t[static_cast<size_t>(b->count)];
        if (objects)
            m_gl.glGenBuffersARB(7, r->names);
        r->next = m_liveBuffers;
        m_liveBuffers = b;
        b->deviceRecord = r;
    }
    if (r->colourCopy != nullptr && b->colour != nullptr) {
        for (int32_t i = 0; i < b->count; ++i) r->colourCopy[i] = swapRedBlue(b->colour[i]);
    }
    if (objects) {
        const size_t n = static_cast<size_t>(b->count);
        // The order fixes what each name stands for: setVertexBuffer binds names[0] for positions,
        // names[1] for normals, names[2] for colours and names[3] and names[4] for the first two
        // coordinate sets.
        const void* arrays[7] = {b->position,    b->normal,      r->colourCopy, b->texCoord[0],
                                 b->texCoord[1], b->texCoord[2], b->texCoord[3]};
        // Bytes per vertex: three 16.16 words, one packed colour or two 16.16 words. Ten vertices
        // need 120 bytes of positions, 40 of colours and 80 for each coordinate set.
        const size_t sizes[7] = {n * 12, n * 12, n * 4, n * 8, n * 8, n * 8, n * 8};
        for (int i = 0; i < 7; ++i) {
            if (arrays[i] == nullptr)
                continue;
            m_gl.glBindBufferARB(GL_ARRAY_BUFFER, r->names[i]);
            m_gl.glBufferDataARB(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizes[i]), arrays[i],
                                 GL_STATIC_DRAW);
        }
    }
    // The bound buffer is taken off and set again so that GL's array pointers match the refreshed
    // record.
    if (m_vertexBuffer == b) {
        setVertexBuffer(nullptr);
        setVertexBuffer(b);
    }
}

void TScGLDevice::releaseVertexBuffer(TScVertexBuffer* b) {
    if (b == nullptr)
        return;
    // Unbinding comes first, because GL may still point at the colour copy that is deleted below.
    if (m_vertexBuffer == b)
        setVertexBuffer(nullptr);
    TScGLVertexRecord* r = b->deviceRecord;
    if (r == nullptr)
        return;
    if (m_flags & FLAG_BUFFER_OBJECTS)
        m_gl.glDeleteBuffersARB(7, r->names);
    // The walk steps through each buffer's record, so the entry has to leave the list before its
    // record is deleted.
    for (TScVertexBuffer** p = &m_liveBuffers; *p != nullptr; p = &(*p)->deviceRecord->next) {
        if (*p == b) {
            *p = r->next;
            break;
        }
    }
    delete[] r->colourCopy;
    delete r;
    b->deviceRecord = nullptr;
}

void TScGLDevice::unlockVertexBuffer(TScVertexBuffer* b) {
    uploadVertexBuffer(b);
}

void TScGLDevice::releaseIndexBuffer(TScIndexBuffer* b) {
    // The device draws indices from the record's own array: never keep one that is going away.
    if (b != nullptr && m_indexBuffer == b)
        m_indexBuffer = nullptr;
}

void TScGLDevice::bindUnitArrays(int unit, const TScFixed* coords, GLuint name) {
    m_gl.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    m_gl.glClientActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    if (coords != nullptr) {
        m_gl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        // With a buffer object bound, GL reads the pointer argument as an offset into it, so null
        // means its start. The pointer call captures the binding of that moment, so the bind must
        // come directly before it.
        if (m_flags & FLAG_BUFFER_OBJECTS) {
            m_gl.glBindBufferARB(GL_ARRAY_BUFFER, name);
            m_gl.glTexCoordPointer(2, GL_FIXED, 0, nullptr);
        } else {
            m_gl.glTexCoordPointer(2, GL_FIXED, 0, coords);
        }
    } else {
        m_gl.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    // The loop over units has moved GL's selectors, so they go back to the engine's current stage.
    selectStage();
}

void TScGLDevice::setVertexBuffer(TScVertexBuffer* b) {
    m_vertexBuffer = b;
    if (b == nullptr) {
        m_gl.glDisableClientState(GL_COLOR_ARRAY);
        m_gl.glDisableClientState(GL_NORMAL_ARRAY);
        m_gl.glDisableClientState(GL_VERTEX_ARRAY);
        // Both units are switched off by hand, since the client state of one says nothing about
        // the other.
        for (int unit = 0; unit < 2; ++unit) {
            m_gl.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            m_gl.glClientActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            m_gl.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        selectStage();
        return;
    }
    // A buffer never uploaded has no colour copy yet: make it now rather than read through null.
    if (b->deviceRecord == nullptr && b->colour != nullptr) {
        // The binding is cleared during the upload; otherwise uploadVertexBuffer would see this
        // buffer as bound and call back into this function.
        m_vertexBuffer = nullptr;
        uploadVertexBuffer(b);
        m_vertexBuffer = b;
    }
    const bool objects = (m_flags & FLAG_BUFFER_OBJECTS) != 0 && b->deviceRecord != nullptr;
    TScGLVertexRecord* r = b->deviceRecord;
    const GLuint none[7] = {0, 0, 0, 0, 0, 0, 0};
    const GLuint* names = r != nullptr ? r->names : none;
    const uint32_t* colours = r != nullptr ? r->colourCopy : nullptr;

    if (b->colour != nullptr && colours != nullptr) {
        m_gl.glEnableClientState(GL_COLOR_ARRAY);
        if (objects)
            m_gl.glBindBufferARB(GL_ARRAY_BUFFER, names[2]);
        m_gl.glColorPointer(4, GL_UNSIGNED_BYTE, 0, objects ? nullptr : colours);
    } else {
        m_gl.glDisableClientState(GL_COLOR_ARRAY);
        // GL leaves the current colour undefined after drawing with a colour array, so white is
        // set explicitly when no colours are available.
        m_gl.glColor4x(0x10000, 0x10000, 0x10000, 0x10000);
    }
    if (b->normal != nullptr) {
        m_gl.glEnableClientState(GL_NORMAL_ARRAY);
        if (objects)
            m_gl.glBindBufferARB(GL_ARRAY_BUFFER, names[1]);
        m_gl.glNormalPointer(GL_FIXED, 0, objects ? nullptr : b->normal);
    } else {
        m_gl.glDisableClientState(GL_NORMAL_ARRAY);
    }
    bindUnitArrays(0, b->texCoord[0], names[3]);
    bindUnitArrays(1, b->texCoord[1], names[4]);
    if (b->position != nullptr) {
        m_gl.glEnableClientState(GL_VERTEX_ARRAY);
        if (objects)
            m_gl.glBindBufferARB(GL_ARRAY_BUFFER, names[0]);
        m_gl.glVertexPointer(3, GL_FIXED, 0, objects ? nullptr : b->position);
    } else {
        m_gl.glDisableClientState(GL_VERTEX_ARRAY);
    }
}

void TScGLDevice::setIndexBuffer(TScIndexBuffer* b) {
    m_indexBuffer = b;
}

// The last two arguments are ignored; the ranges are checked against the bound buffers' own counts
// instead.
void TScGLDevice::drawPrimitive(TScPrimitiveType type, int32_t first, int32_t count, int32_t, int32_t) {
    const GLenum mode = primitive(type);
    TScVertexBuffer* b = m_vertexBuffer;
    if (b != nullptr) {
        bool touched = false;
        // The engine keeps filters and wraps per stage, but GL stores them in the texture object.
        // They are sent again on each draw so that a texture used on another stage picks up that
        // stage's values. Units without coordinates are skipped.
        for (int unit = 0; unit < 2; ++unit) {
            if (b->texCoord[unit] == nullptr)
                continue;
            // The unit's own stage values: read through a copy of the table switched to that stage.
            TScRenderStateTable unitStates = m_states;
            unitStates.set(RS_TEXTURE_STAGE, unit);
            int32_t mag = 0, min = 0, wrapU = 0, wrapV = 0;
            unitStates.get(RS_MAG_FILTER, mag);
            unitStates.get(RS_MIN_FILTER, min);
            unitStates.get(RS_WRAP_U, wrapU);
            unitStates.get(RS_WRAP_V, wrapV);
            m_gl.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            m_gl.glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag == 2 ? GL_LINEAR : GL_NEAREST);
            m_gl.glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min == 2 ? GL_LINEAR : GL_NEAREST);
            m_gl.glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapU == 1 ? GL_REPEAT : GL_CLAMP_TO_EDGE);
            m_gl.glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapV == 1 ? GL_REPEAT : GL_CLAMP_TO_EDGE);
            touched = true;
        }
        if (touched)
            m_gl.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(stage()));
    }
    // Ranges outside the arrays would make GL read past client memory: such draws are dropped.
    if (first < 0 || count < 0)
        return;
    if (m_indexBuffer != nullptr) {
        const TScIndexBuffer* ib = m_indexBuffer;
        // The sum is formed in 64 bits, since first plus count could wrap in 32 and slip under the
        // limit.
        if (ib->indices == nullptr || static_cast<int64_t>(first) + count > ib->count)
            return;
        // An index past the vertices would make the driver read beyond the vertex arrays.
        if (b != nullptr && (ib->largestIndex < 0 || ib->largestIndex >= b->count))
            return;
        // first counts 16-bit indices, so the pointer moves by two bytes for each.
        m_gl.glDrawElements(mode, count, GL_UNSIGNED_SHORT, ib->indices + first);
    } else {
        if (b != nullptr && static_cast<int64_t>(first) + count > b->count)
            return;
        m_gl.glDrawArrays(mode, first, count);
    }
}

void TScGLDevice::clear(uint32_t colour, TScFixed depth, uint32_t flags) {
    m_gl.glClearColorx(static_cast<GLfixed>(((colour >> 16) & 0xFF) << 8),
                       static_cast<GLfixed>(((colour >> 8) & 0xFF) << 8),
                       static_cast<GLfixed>((colour & 0xFF) << 8), 0);
    m_gl.glClearDepthx(word(depth));
    // glClear obeys the depth mask, so writing is forced on for the clear and then set back to
    // what the state table says.
    m_gl.glDepthMask(GL_TRUE);
    GLbitfield bits = 0;
    if (flags & CLEAR_COLOUR)
        bits |= GL_COLOR_BUFFER_BIT;
    if (flags & (CLEAR_DEPTH | CLEAR_AUX))
        bits |= GL_DEPTH_BUFFER_BIT;
    m_gl.glClear(bits);
    int32_t depthWrite = 1;
    m_states.get(RS_DEPTH_WRITE, depthWrite);
    m_gl.glDepthMask(depthWrite != 0 ? GL_TRUE : GL_FALSE);
}

// Marks the frame as changed without keeping the area, so present() shows the whole frame. Null
// counts as a change.
void TScGLDevice::invalidateRect(const TScRectangle* rect) {
    if (rect != nullptr && rect->width <= 0 && rect->height <= 0)
        return;
    m_frameChanged = true;
}

void TScGLDevice::present() {
    if (!m_frameChanged)
        return;
    // The flag is cleared before the swap, so changes made afterwards count towards the next
    // frame.
    m_frameChanged = false;
    // The back buffer is undefined after a swap, so a wanted frame image is read first.
    if (tscPlatform()->wantsFrameCapture())
        captureFrame();
    // A failed swap means there is nothing left to draw into, so the engine is told to exit when a
    // context exists.
    if (!m_egl.swap(m_gl)) {
        if (TScCore::getContext() != nullptr)
            TScCore::exit();
        return;
    }
    m_gl.glFlush();
}

// argb must have room for width times height words; false means nothing was written to it.
bool TScGLDevice::readBack(uint32_t* argb) {
    const int32_t w = getScreenWidth();
    const int32_t h = getScreenHeight();
    if (argb == nullptr || w <= 0 || h <= 0 || !m_egl.isOpen())
        return false;
    // Rows of four-byte pixels are already multiples of 4, so this alignment guarantees no padding
    // between them.
    m_gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    m_gl.glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, argb);
    // GL's rows run from the bottom up; bytes R, G, B, A become 0xAARRGGBB words.
    for (int32_t y = 0; y < h / 2; ++y) {
        uint32_t* top = argb + static_cast<size_t>(y) * w;
        uint32_t* bottom = argb + static_cast<size_t>(h - 1 - y) * w;
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t t = top[x];
            top[x] = bottom[x];
            bottom[x] = t;
        }
    }
    for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i) argb[i] = swapRedBlue(argb[i]);
    return true;
}

void TScGLDevice::captureFrame() {
    const int32_t w = getScreenWidth();
    const int32_t h = getScreenHeight();
    if (w <= 0 || h <= 0)
        return;
    uint32_t* frame = new (std::nothrow) uint32_t[static_cast<size_t>(w) * h];
    if (frame == nullptr)
        return;
    // The array lives only for the length of this call, as it is deleted right after.
    if (readBack(frame))
        tscPlatform()->captureFrame(frame, w, h);
    delete[] frame;
}

bool TScGLDevice::onSystemEvent(int32_t type, int32_t, int32_t) {
    // Device reset is the only event acted on; every event gets the same false in return.
    if (type == TSC_EVENT_DEVICE_RESET)
        resetDevice();
    return false;
}

void TScGLDevice::resetDevice() {
    shutdown();
    // After a failed open the lists are still intact, so a later reset event can try again.
    if (!open(0))
        return;
    // Contents come back before anything is bound, since bindTexture asks the texture for its GL
    // name at that moment. Textures not marked restorable are passed over.
    for (TScGLTexture* t = m_liveTextures; t != nullptr; t = t->m_next) {
        if (t->m_restorable)
            t->restore();
    }
    // These buffers already have records, so uploadVertexBuffer refreshes them without changing
    // the list being walked.
    for (TScVertexBuffer* b = m_liveBuffers; b != nullptr;) {
        TScVertexBuffer* next = b->deviceRecord->next;
        uploadVertexBuffer(b);
        b = next;
    }
    if (m_reuploadImages != nullptr)
        m_reuploadImages();
    // open() left unit 0 active, which is what this call depends on.
    bindTexture(0, m_texture[0]);
    setVertexBuffer(m_vertexBuffer);
    setIndexBuffer(m_indexBuffer);
    const TScMatrix4 world = m_world, view = m_view, projection = m_projection;
    setMatrix(MATRIX_WORLD, world);
    setMatrix(MATRIX_VIEW, view);
    setMatrix(MATRIX_PROJECTION, projection);
    setViewport(m_viewport);
    setMaterial(m_material);
}
