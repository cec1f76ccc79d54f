/*
 * Simulates a pool of particles in 16.16 fixed point and queues them for drawing. The definition
 * supplies the parameters; step turns scene time into update calls, and an update ages the pool
 * entries, refills free ones through spawn while emissions are owed, and moves the live ones.
 * Render leaves the pool unchanged and derives size, opacity and texture from age over lifetime.
 * Random modulators draw from one generator held in the object, so the order of evaluations,
 * rendering included, shapes the values that follow. A new pool needs a restart before use,
 * because its entries start out unset.
 */
#include "engine/scene/particles/TSeParticleSystem.h"

#include <cstring>
#include <new>

#include "engine/core/io/TScFile.h"
#include "engine/core/io/TScFileSystem.h"
#include "engine/core/math/TScFixed.h"
#include "engine/core/math/TScMath.h"
#include "engine/core/math/TScMatrix4.h"
#include "engine/core/shell/TScCore.h"
#include "engine/graphics/device/TScDeviceLink.h"
#include "engine/graphics/device/TScGraphicsDevice.h"
#include "engine/graphics/device/TScTexture.h"
#include "engine/graphics/images/TScImageLoader.h"
#include "engine/graphics/pixels/TScSurface.h"
#include "engine/scene/render/TSeRenderQueue.h"

namespace {

// Stored in the age of a free entry. Ages count up from 0, so -1.0 cannot be mistaken for a live
// particle.
constexpr int32_t kFree = -TSC_FIXED_ONE;
constexpr int32_t kMagic = 0x03005350;  // 'P', 'S', 0, 3
// Time jumps beyond this (or backwards) start the timing over.
constexpr int32_t kMaxStep = 500 * TSC_FIXED_ONE;
// Used by restart for its pre-warm updates when the definition has no update frequency to derive
// an interval from.
constexpr int32_t kPreWarmStepWithoutFrequency = 40 * TSC_FIXED_ONE;
constexpr char kNameEnd = '|';

// (x << (32 - n)) + (x asr n); the left shift gives 0 when n is 0.
uint32_t rot(uint32_t x, uint32_t n) {
    // n must be 0 to 31, which the callers ensure by masking. A shift by 32 would be undefined,
    // hence the special case for 0. The right shift is arithmetic, so for a negative x the result
    // differs from a plain rotation.
    const uint32_t left = n == 0 ? 0u : x << (32 - n);
    return left + static_cast<uint32_t>(static_cast<int32_t>(x) >> n);
}

int32_t mul(int32_t a, int32_t b) {
    return tscFixedMulQ16(a, b);
}

int32_t readWord(const uint8_t* p) {
    // Little-endian on any host. The bytes are widened to unsigned first, because shifting a high
    // byte into the sign bit of an int would overflow.
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                uint32_t(p[3]) << 24);
}

// An IEEE single in the file as 16.16, truncated.
int32_t readFloat(const uint8_t* p) {
    return tscFixedFromFloatBits(static_cast<uint32_t>(readWord(p)));
}

bool writeFixed(TScFile* f, int32_t v) {
    // 98304 becomes 1.5. A float holds 24 significant bits, so raw values beyond that lose their
    // lowest bits on the way through a file.
    return f->writeFloat(static_cast<float>(v / 65536.0)) == 1;
}

// A reader over the fixed part that walks the fields in file order.
struct FieldReader {
    // Not checked against an end: load makes sure that the whole fixed part is present before it
    // reads the first field.
    const uint8_t* p;
    int32_t word() {
        const int32_t v = readWord(p);
        p += 4;
        return v;
    }
    int32_t fixed() {
        const int32_t v = readFloat(p);
        p += 4;
        return v;
    }
    void fixed3(int32_t* out) {
        for (int i = 0; i < 3; ++i) out[i] = fixed();
    }
    TSeParticleModulator modulator() {
        TSeParticleModulator m{};
        TSeParticleSystem::readModulator(p, m);
        p += 12;
        return m;
    }
};

struct FieldWriter {
    TScFile* f;
    // Latches the first failure. Later calls then write nothing, so save can list the fields
    // without testing each one.
    bool ok = true;
    void word(int32_t v) { ok = ok && f->writeInt32(v) == 1; }
    void fixed(int32_t v) { ok = ok && writeFixed(f, v); }
    void fixed3(const int32_t* v) {
        for (int i = 0; i < 3; ++i) fixed(v[i]);
    }
    void modulator(const TSeParticleModulator& m) { ok = ok && TSeParticleSystem::writeModulator(f, m); }
};

// count is the number of names filled in, which may be less than the capacity of the array. A null
// array with count 0 is fine.
void freeNameArray(char** names, int32_t count) {
    for (int32_t i = 0; i < count; ++i) delete[] names[i];
    delete[] names;
}

char* copyName(const char* text, size_t length) {
    char* name = new (std::nothrow) char[length + 1];
    if (name) {
        std::memcpy(name, text, length);
        name[length] = 0;
    }
    return name;
}

// Splits the texture list: names each end with '|' (or the end of the data); an empty name ends
// the list. False beyond the limits or out of memory, with nothing handed out.
bool parseNames(const uint8_t* data, int32_t size, char*** outNames, int32_t* outCount) {
    // Allocated at full capacity, so the list is read in one pass. A successful parse hands out
    // this array even when it holds no names, and the caller must free it.
    char** names = new (std::nothrow) char*[TSeParticleSystem::kMaxNames]();
    if (!names)
        return false;
    int32_t count = 0;
    int32_t start = 0;
    while (start < size) {
        int32_t end = start;
        while (end < size && data[end] != uint8_t(kNameEnd)) ++end;
        const int32_t length = end - start;
        // In "a|b|||" the names a and b are taken, then the text between the next two separators
        // is empty and reading stops. Anything after that is ignored.
        if (length == 0)
            break;
        // The count is tested only once another non-empty name has been found, so exactly
        // kMaxNames names are accepted.
        if (length > TSeParticleSystem::kMaxNameLength || count == TSeParticleSystem::kMaxNames) {
            freeNameArray(names, count);
            return false;
        }
        names[count] = copyName(reinterpret_cast<const char*>(data + start), size_t(length));
        if (!names[count]) {
            freeNameArray(names, count);
            return false;
        }
        ++count;
        start = end + 1;
    }
    *outNames = names;
    *outCount = count;
    return true;
}

}  // namespace

TSeParticleSystem::TSeParticleSystem() : m_def(), m_sizeFactor(TSC_FIXED_ONE) {
    seed(kSeed);
}

TSeParticleSystem::~TSeParticleSystem() {
    dropTextures();
    freeNames();
    delete[] m_pool;
}

void TSeParticleSystem::dropTextures() {
    // Shared textures belong to someone else, so only the pointer array is freed. The flag is
    // cleared below, and whatever is loaded next counts as owned unless setSharedTextures sets it
    // again.
    if (!m_sharedTextures) {
        for (int32_t i = 0; i < m_textureCount; ++i) delete m_textures[i];
    }
    delete[] m_textures;
    m_textures = nullptr;
    m_textureCount = 0;
    m_sharedTextures = 0;
}

void TSeParticleSystem::freeNames() {
    freeNameArray(m_names, m_nameCount);
    m_names = nullptr;
    m_nameCount = 0;
}

// --- Random numbers and modulators ---------------------------------------------------------------

void TSeParticleSystem::seed(uint32_t s) {
    // Both state words come from the one seed, with different constants and different rotation
    // amounts: its lowest five bits here, the next five for m_s1.
    m_s2 = rot(s ^ 0x14951C57u, s & 31);
    m_s1 = rot(s ^ 0x6C691B25u, static_cast<uint32_t>(static_cast<int32_t>(s) >> 5) & 31);
}

int32_t TSeParticleSystem::nextRandom() {
    // Each call mixes the old m_s1 into m_s2 and returns the new m_s1. The result uses all 32 bits
    // and may be negative, so callers that need a range mask it.
    const uint32_t t = static_cast<uint32_t>(static_cast<int32_t>(m_s1) >> 13) + (m_s1 << 19);
    const uint32_t r = m_s2 ^ 0x51549515u;
    m_s1 = r;
    m_s2 ^= t;
    return static_cast<int32_t>(r);
}

int32_t TSeParticleSystem::noise(int32_t n) {
    const uint32_t u = static_cast<uint32_t>(n);
    // Depends on n alone and leaves the generator untouched, so the same n gives the same value, 0
    // to 32767, each time. Smooth noise relies on this to find the same end points again.
    return static_cast<int32_t>((rot(u ^ 0x14951C57u, u & 31) ^ 0x1515u) & 0x7FFFu);
}

int32_t TSeParticleSystem::evaluateModulator(const TSeParticleModulator& m, int32_t t) {
    if (m.type == TSeParticleModulator::OFF)
        return 0;
    // Tested before the type, which also keeps the division below from dividing by zero. The
    // masked number gives -4096 to 4095, and the shift by 4 makes that -1.0 to just under 1.0.
    // Each evaluation advances the generator.
    if (m.period == 0) {
        const int32_t c = tscShl32((nextRandom() & 0x1FFF) - 0x1000, 4);
        return mul(m.amplitude, c);
    }
    // The phase in 16.16 cycles.
    const int32_t d = tscWrap32(static_cast<int64_t>(t) * (int64_t{1} << 22) / m.period);
    switch (m.type) {
        case TSeParticleModulator::SINE:
        case TSeParticleModulator::COSINE: {
            // The phase times two pi. A quarter cycle, 16384, gives half of pi, where the sine
            // reaches the full amplitude.
            const int32_t angle = tscShl32(tscWrap32((static_cast<int64_t>(d) * TSC_FIXED_PI) >> 16), 1);
            const TScFixed a = TScFixed::fromRaw(angle);
            return mul(m.amplitude,
                       (m.type == TSeParticleModulator::SINE ? TScMath::sin(a) : TScMath::cos(a)).raw());
        }
        case TSeParticleModulator::TRIANGLE:
        case TSeParticleModulator::SHIFTED_TRIANGLE: {
            // A cycle spans 0x4000 steps here. The plain form has c at 0x1000 at phase 0, falling
            // to -0x1000 at half a cycle and rising again. The shifted form starts a quarter cycle
            // later, at c = 0, and falls first.
            const int32_t x = m.type == TSeParticleModulator::TRIANGLE ? (d >> 2) & 0x3FFC
                                                                       : (((d >> 2) & ~3) + 0x1000) & 0x3FFC;
            const int32_t c = (x > 0x2000 ? x - 0x2000 : 0x2000 - x) - 0x1000;
            return mul(m.amplitude, c);
        }
        case TSeParticleModulator::NOISE: {
            // The whole cycles choose two neighbouring noise values, and a 12-bit fraction blends
            // them linearly, so the curve has no jumps from one cycle to the next. An end value of
            // 16384 gives 4096 - 4096 = 0, the middle of the range.
            const int32_t n = d >> 16;
            const int32_t f = (d >> 4) & 0xFFF;
            const int32_t a = noise(n);
            const int32_t b = noise(tscAdd32(n, 1));
            const int32_t c = (((4096 - f) * a) >> 14) + ((f * b) >> 14) - 4096;
            return mul(m.amplitude, tscShl32(c, 4));
        }
        default:
            // An unknown type with a non-zero period has no effect; with a period of 0 it has
            // already been treated as random above.
            return 0;
    }
}

bool TSeParticleSystem::readModulator(const uint8_t* data, TSeParticleModulator& out) {
    // The file holds type, period, amplitude, while the struct declares amplitude before period.
    // Copying the bytes straight into the struct would swap the two.
    out.type = readWord(data);
    out.period = readFloat(data + 4);
    out.amplitude = readFloat(data + 8);
    return true;
}

bool TSeParticleSystem::writeModulator(TScFile* stream, const TSeParticleModulator& m) {
    // Same order as readModulator; the two must change together.
    return stream->writeInt32(m.type) == 1 && writeFixed(stream, m.period) && writeFixed(stream, m.amplitude);
}

// --- Definitions ---------------------------------------------------------------------------------

bool TSeParticleSystem::load(TScFile* stream) {
    if (!stream)
        return false;
    // The rest of the stream: the fixed part and the texture list.
    const int32_t start = stream->tell();
    if (start < 0 || stream->seek(0, 2) != 0)
        return false;
    const int32_t end = stream->tell();
    if (stream->seek(start, 0) != 0 || end < start + kFixedPartSize)
        return false;
    const int32_t size = end - start;
    uint8_t* data = new (std::nothrow) uint8_t[size_t(size)];
    if (!data)
        return false;
    if (stream->read(data, 1, uint32_t(size)) != size) {
        delete[] data;
        return false;
    }
    FieldReader r{data + 4};  // the first word is not read back
    TSeParticleDefinition d{};
    // The order of these reads is the file layout and has to match save field by field. Together
    // with the skipped word they consume exactly kFixedPartSize bytes: 67 words of 4.
    d.flags = r.word();
    r.fixed3(d.initialVelocity);
    for (auto& m : d.velocityModulator) m = r.modulator();
    r.fixed3(d.velocityRetention);
    r.fixed3(d.acceleration);
    for (auto& m : d.accelerationModulator) m = r.modulator();
    d.emissionRate = r.fixed();
    d.lifetime = r.word();
    d.lifetimeModulator = r.modulator();
    d.emissionLimit = r.word();
    d.poolSize = r.word();
    d.particleSize = r.fixed();
    d.timeScale = r.fixed();
    d.updateFrequency = r.fixed();
    d.blendMode = r.word();
    d.alphaBirth = r.fixed();
    d.alphaDeath = r.fixed();
    d.alphaModulator = r.modulator();
    d.sizeBirth = r.fixed();
    d.sizeDeath = r.fixed();
    d.sizeModulator = r.modulator();
    d.angularVelocity = r.fixed();
    d.angularVelocityModulator = r.modulator();
    d.initialAngleModulator = r.modulator();
    d.textureModulator = r.modulator();
    r.fixed3(d.emissionExtents);
    r.fixed3(d.bounds);
    d.preWarmUpdates = r.word();

    char** names = nullptr;
    int32_t nameCount = 0;
    // parseNames comes last, so it runs only when the counts are in range. When valid is false
    // there is therefore no name array to free.
    const bool valid = d.poolSize >= 0 && d.poolSize <= kMaxPoolSize && d.preWarmUpdates >= 0 &&
                       d.preWarmUpdates <= kMaxPreWarmUpdates &&
                       parseNames(data + kFixedPartSize, size - kFixedPartSize, &names, &nameCount);
    delete[] data;
    if (!valid)
        return false;
    // Everything that can fail is done before the object is touched; from dropTextures on, the
    // load cannot fail.
    TSeParticle* pool = new (std::nothrow) TSeParticle[size_t(d.poolSize)];
    if (!pool) {
        freeNameArray(names, nameCount);
        return false;
    }
    // Positions and widths are multiplied by this size, so 0 would collapse the emitter to a
    // point.
    if (d.particleSize == 0)
        d.particleSize = TSC_FIXED_ONE;
    // Textures are matched to names by index, so the old ones cannot outlive the old names here.
    dropTextures();
    freeNames();
    m_names = names;
    m_nameCount = nameCount;
    m_def = d;
    delete[] m_pool;
    m_pool = pool;
    m_poolSize = d.poolSize;
    // Must follow the new definition, pool and pool size, because the pre-warm updates use all
    // three.
    restart();
    return true;
}

bool TSeParticleSystem::loadFile(const char* path, int32_t source) {
    TScFile* file = TScFile::open(path, "rb", source);
    if (!file)
        return false;
    const bool loaded = load(file);
    file->close();
    return loaded;
}

bool TSeParticleSystem::save(TScFile* stream) const {
    if (!stream)
        return false;
    FieldWriter w{stream};
    const TSeParticleDefinition& d = m_def;
    w.word(kMagic);
    w.word(d.flags);
    w.fixed3(d.initialVelocity);
    for (const auto& m : d.velocityModulator) w.modulator(m);
    w.fixed3(d.velocityRetention);
    w.fixed3(d.acceleration);
    for (const auto& m : d.accelerationModulator) w.modulator(m);
    w.fixed(d.emissionRate);
    w.word(d.lifetime);
    w.modulator(d.lifetimeModulator);
    w.word(d.emissionLimit);
    w.word(d.poolSize);
    w.fixed(d.particleSize);
    w.fixed(d.timeScale);
    w.fixed(d.updateFrequency);
    w.word(d.blendMode);
    w.fixed(d.alphaBirth);
    w.fixed(d.alphaDeath);
    w.modulator(d.alphaModulator);
    w.fixed(d.sizeBirth);
    w.fixed(d.sizeDeath);
    w.modulator(d.sizeModulator);
    w.fixed(d.angularVelocity);
    w.modulator(d.angularVelocityModulator);
    w.modulator(d.initialAngleModulator);
    w.modulator(d.textureModulator);
    w.fixed3(d.emissionExtents);
    w.fixed3(d.bounds);
    w.word(d.preWarmUpdates);
    // Names a and b are written as "a|b|", and the two closing separators make it "a|b|||". With
    // no names the list is just "||", which parseNames reads back as empty.
    for (int32_t i = 0; i < m_nameCount && w.ok; ++i) {
        const uint32_t length = uint32_t(std::strlen(m_names[i]));
        w.ok =
            stream->write(m_names[i], 1, length) == int32_t(length) && stream->putChar(kNameEnd) == kNameEnd;
    }
    return w.ok && stream->putChar(kNameEnd) == kNameEnd && stream->putChar(kNameEnd) == kNameEnd;
}

bool TSeParticleSystem::save(const char* path, int32_t source) const {
    TScFile* file = TScFile::open(path, "wb", source);
    if (!file)
        return false;
    const bool written = save(file);
    // Closing comes first in the condition so that the file is closed even when writing failed. A
    // failure reported only at closing also counts.
    return file->closeChecked() && written;
}

bool TSeParticleSystem::setNames(const char* const* names, int32_t count) {
    if (count < 0 || count > kMaxNames)
        return false;
    char** copies = new (std::nothrow) char*[size_t(count) + 1]();
    if (!copies)
        return false;
    // Each names[i] must be a valid string. An empty name would end the list when read back and
    // one containing '|' would split in two, so both are refused.
    for (int32_t i = 0; i < count; ++i) {
        const size_t length = std::strlen(names[i]);
        copies[i] = length <= size_t(kMaxNameLength) && length > 0 && !std::strchr(names[i], kNameEnd)
                        ? copyName(names[i], length)
                        : nullptr;
        if (!copies[i]) {
            // Entry i is null here, so only the copies before it are freed.
            freeNameArray(copies, i);
            return false;
        }
    }
    // Done after copying, so the caller may pass pointers to the current names. Textures are left
    // alone until loadTextures or setSharedTextures is called.
    freeNames();
    m_names = copies;
    m_nameCount = count;
    return true;
}

bool TSeParticleSystem::loadTextures(const char* folder) {
    // The old textures go first, so they are gone even if loading then fails.
    dropTextures();
    if (m_nameCount == 0)
        return true;
    // Zeroed, so that a skipped or failed name leaves null at its index and the other textures
    // keep their places.
    m_textures = new (std::nothrow) TScTexture*[size_t(m_nameCount)]();
    if (!m_textures)
        return false;
    m_textureCount = m_nameCount;
    TScGraphicsDevice* device = tscGetGraphicsDevice();
    // Without a device the loop does not run: the array keeps one null entry per name and the
    // result is false.
    bool all = device != nullptr;
    for (int32_t i = 0; i < m_nameCount && device; ++i) {
        // Names come from data: they must stay inside the data root and the libraries.
        if (!TScFileSystem::isSafeDataName(m_names[i])) {
            all = false;
            continue;
        }
        const size_t folderLength = folder ? std::strlen(folder) : 0;
        const size_t nameLength = std::strlen(m_names[i]);
        char* path = new (std::nothrow) char[folderLength + nameLength + 1];
        if (!path) {
            all = false;
            continue;
        }
        // No separator is added, so a folder must bring its own: "fx/" and "a.png" give
        // "fx/a.png". The empty string stands in for a null folder because memcpy must not be
        // given a null pointer, even for length 0.
        std::memcpy(path, folder ? folder : "", folderLength);
        std::memcpy(path + folderLength, m_names[i], nameLength + 1);
        TScSurface* surface = tscLoadImage(path, 0);
        delete[] path;
        if (surface) {
            m_textures[i] = device->createTexture(surface, 0);
            delete surface;
        }
        all = all && m_textures[i] != nullptr;
    }
    return all;
}

bool TSeParticleSystem::setSharedTextures(TScTexture* const* textures, int32_t count) {
    TScTexture** copy = count > 0 ? new (std::nothrow) TScTexture*[size_t(count)] : nullptr;
    if (count > 0 && !copy)
        return false;
    // Must come before the flag is set below: it reads the flag to decide whether the old textures
    // are deleted, then clears it.
    dropTextures();
    // Only the pointers are copied. The textures must stay alive for as long as this object may
    // draw with them.
    for (int32_t i = 0; i < count; ++i) copy[i] = textures[i];
    m_textures = copy;
    m_textureCount = count > 0 ? count : 0;
    m_sharedTextures = 1;
    return true;
}

// --- Simulation ----------------------------------------------------------------------------------

bool TSeParticleSystem::setMaxParticles(int32_t n) {
    if (n < 0 || n > kMaxPoolSize)
        return false;
    TSeParticle* pool = new (std::nothrow) TSeParticle[size_t(n)];
    if (!pool)
        return false;
    delete[] m_pool;
    m_pool = pool;
    m_poolSize = n;
    // Kept equal to m_poolSize so that save writes the size in use.
    m_def.poolSize = n;
    restart();
    return true;
}

int32_t TSeParticleSystem::updateInterval() const {
    if (m_def.updateFrequency == 0)
        return kPreWarmStepWithoutFrequency;
    // 25 updates per second give 1000 / 25 = 40.0 ms. Frequencies below about 0.03 would give more
    // milliseconds than 16.16 can hold, so the result is clamped.
    const int64_t interval = (int64_t{1000} << 32) / m_def.updateFrequency;
    return interval > INT32_MAX ? INT32_MAX : interval < INT32_MIN ? INT32_MIN : int32_t(interval);
}

void TSeParticleSystem::restart() {
    m_startTime = tscShl32(TScCore::getTick(), 16);
    // The next step sees the whole scene time as elapsed; beyond kMaxStep, that restarts the
    // timing instead of causing a large jump. m_systemTime and the generator are not reset, so
    // modulators carry on from where they were.
    m_lastStepTime = 0;
    m_emitted = 0;
    m_accumulator = 0;
    // A newly allocated pool holds indeterminate values, and update reads each age, so this must
    // run before the pre-warm loop.
    for (int32_t i = 0; i < m_poolSize; ++i) m_pool[i] = TSeParticle{{}, {}, 0, 0, kFree, 0, 0};
    const int32_t dt = updateInterval();
    for (int32_t i = 0; i < m_def.preWarmUpdates; ++i) update(dt);
}

int32_t TSeParticleSystem::getLiveCount() const {
    int32_t live = 0;
    for (int32_t i = 0; i < m_poolSize; ++i) live += m_pool[i].age != kFree ? 1 : 0;
    return live;
}

void TSeParticleSystem::step(int32_t now) {
    // Wrapping subtraction keeps the difference right when the clock wraps between two steps.
    int32_t elapsed = tscSub32(now, m_lastStepTime);
    if (elapsed > kMaxStep || elapsed < 0) {
        m_lastStepTime = now;
        elapsed = 0;
    }
    const int32_t scaled = mul(m_def.timeScale, elapsed);
    const bool timed = m_def.updateFrequency != 0;
    const int32_t interval = timed ? updateInterval() : 0;
    // m_lastStepTime stays as it is, so the time keeps adding up over the following calls until an
    // interval is full.
    if (timed && scaled < interval)
        return;
    m_lastStepTime = now;
    if (!timed || !(m_def.flags & FLAG_CATCH_UP)) {
        // Without catch-up, a single update covers all the scaled time, however many intervals it
        // spans.
        update(scaled);
        return;
    }
    // 100 ms at an interval of 40 ms gives 2.5, so two updates of 40 ms run. The remaining 20 ms
    // is not carried over, since m_lastStepTime is already at now.
    int32_t count = tscWrap32(static_cast<int64_t>(scaled) * 65536 / interval) >> 16;
    // A ratio of 32768 or more wraps to a negative number; one update is run in that case.
    if (count < 0)
        count = 1;
    for (int32_t i = 0; i < count; ++i) update(interval);
}

void TSeParticleSystem::update(int32_t dt) {
    m_systemTime = tscAdd32(m_systemTime, dt);
    // Velocities are per 100 ms, so 40 ms gives a step of 0.4.
    const int32_t h = dt / 100;
    // The accumulator counts particles owed since the restart, fractions included: 50 per second
    // over 40 ms adds 2.0.
    m_accumulator =
        tscAdd32(m_accumulator, tscWrap32(((static_cast<int64_t>(m_def.emissionRate) * dt) >> 16) / 1000));
    // Owed minus emitted, in whole particles. The difference is taken with wrapping, so it stays
    // right after both totals pass the 16.16 range.
    int32_t due = tscSub32(m_accumulator, tscShl32(m_emitted, 16)) >> 16;
    const int32_t backlog = tscMulInt32(m_poolSize, 2);
    // A full pool would otherwise let the debt grow without end and then burst out. With a pool of
    // 10 and 50 due, the accumulator drops by 30, leaving 20 owed before this pass spawns any.
    if (due > backlog)
        m_accumulator = tscAdd32(m_accumulator, tscShl32(tscSub32(backlog, due), 16));
    for (int32_t i = 0; i < m_poolSize; ++i) {
        TSeParticle& p = m_pool[i];
        if (p.age != kFree) {
            p.age = tscAdd32(p.age, dt);
            if (p.age >= p.lifetime)
                p.age = kFree;
        }
        // An entry that has just expired can be refilled in the same pass. A new particle is also
        // moved by the full step below.
        if (p.age == kFree && due > 0 && (m_def.emissionLimit == 0 || m_def.emissionLimit > m_emitted)) {
            spawn(p);
            --due;
            ++m_emitted;
        }
        if (p.age != kFree)
            move(p, h);
    }
}

void TSeParticleSystem::move(TSeParticle& p, int32_t h) {
    // The phase shifts the motion modulators for each particle, so those born together do not sway
    // in unison.
    const int32_t t = tscAdd32(m_systemTime, tscShl32(p.phase, 16)) >> 16;
    for (int axis = 0; axis < 3; ++axis) {
        const int32_t v = p.velocity[axis];
        // Drag is an acceleration against the velocity: v = 10 with a retention of 0.9 gives -1.0.
        const int32_t drag = tscWrap32(
            (static_cast<int64_t>(tscNeg32(v)) * tscSub32(TSC_FIXED_ONE, m_def.velocityRetention[axis])) >>
            16);
        const int32_t a = tscAdd32(
            tscAdd32(evaluateModulator(m_def.accelerationModulator[axis], t), m_def.acceleration[axis]),
            drag);
        // Uses the velocity from before the step plus half the acceleration. With h = 0.4, v = 10
        // and a = 5 the position gains 4 + 0.4 and the velocity becomes 12, so the position must
        // be updated first.
        p.position[axis] = tscAdd32(p.position[axis], tscAdd32(mul(h, v), mul(h, mul(a / 2, h))));
        p.velocity[axis] = tscAdd32(v, mul(h, a));
    }
    for (int axis = 0; axis < 3; ++axis) {
        const int32_t bound = m_def.bounds[axis];
        const int32_t pos = p.position[axis];
        if (bound == 0 || (pos <= bound && pos >= tscNeg32(bound)))
            continue;
        // Leaving through the positive y bound (axis 1) tests 8 << 1 = 0x10, bit 4; the negative
        // side tests bit 1.
        const int32_t bounceBit = pos < 0 ? (1 << axis) : (8 << axis);
        if (!(m_def.flags & bounceBit)) {
            p.age = kFree;
            return;
        }
        // The bounce keeps the full speed, and the particle is put back exactly on the bound, so
        // the distance it overshot is discarded.
        p.velocity[axis] = tscNeg32(p.velocity[axis]);
        p.position[axis] = pos < 0 ? tscNeg32(bound) : bound;
    }
    p.angle = tscAdd32(
        p.angle, mul(h, tscAdd32(evaluateModulator(m_def.angularVelocityModulator, t), p.angularVelocity)));
}

void TSeParticleSystem::spawn(TSeParticle& p) {
    const int32_t t = static_cast<int16_t>(m_systemTime >> 16);
    p.age = 0;
    const int32_t L = m_def.lifetime;
    // Adding the amplitude moves a sine from -A..A to 0..2A, so it only shortens. With 1000 ms and
    // an amplitude of 0.25, lifetimes run from 1000 down to 500 ms. The amplitude is added even
    // when the modulator is off.
    const int32_t factor =
        tscAdd32(evaluateModulator(m_def.lifetimeModulator, t), m_def.lifetimeModulator.amplitude);
    const int32_t shortening = tscWrap32((static_cast<int64_t>(tscShl32(L, 16)) * factor) >> 16) >> 16;
    p.lifetime = tscShl32(tscSub32(L, shortening), 16);
    // Render divides by the lifetime, so 0 is raised to 1 ms.
    if (p.lifetime == 0)
        p.lifetime = TSC_FIXED_ONE;
    for (int axis = 0; axis < 3; ++axis) {
        const int32_t extent = m_def.emissionExtents[axis];
        // No random number is drawn for an axis without spread, so changing an extent to or from 0
        // alters the random values that follow.
        if (extent == 0) {
            p.position[axis] = 0;
            continue;
        }
        const int32_t spread = tscMulInt32(tscSub32(nextRandom(), 0x4000), extent);
        p.position[axis] = tscWrap32(static_cast<int64_t>(spread) * 65536 / (int64_t{1} << 30));
    }
    p.phase = nextRandom() & 0x7FFF;
    for (int axis = 0; axis < 3; ++axis)
        p.velocity[axis] =
            tscAdd32(m_def.initialVelocity[axis], evaluateModulator(m_def.velocityModulator[axis], t));
    // The modulator's amplitude counts in half turns: 1.0 reaches pi either way.
    p.angle = mul(TSC_FIXED_PI, evaluateModulator(m_def.initialAngleModulator, t));
    p.angularVelocity = m_def.angularVelocity;
}

void TSeParticleSystem::render(TSeRenderQueue* queue) {
    // The particle's phase is left out, so at a given moment a periodic modulator affects size,
    // opacity and texture equally across the pool.
    const int32_t t = static_cast<int16_t>(m_systemTime >> 16);
    const int32_t n = m_textureCount;
    const int32_t size = m_def.particleSize;
    const TScFixed zero = TScFixed::fromRaw(0);
    const TScFixed one = TScFixed::fromRaw(TSC_FIXED_ONE);
    for (int32_t i = 0; i < m_poolSize; ++i) {
        const TSeParticle& p = m_pool[i];
        if (p.age == kFree)
            continue;
        // The fraction of life used up: 250 ms of 1000 gives 0.25.
        const int32_t e = tscFixedDivShift(p.age, p.lifetime, 16);
        TScTexture* texture = nullptr;
        if (n > 0) {
            // Spreads the textures evenly over the life: with four of them, half a life selects
            // index 2. The modulator can push the index outside the array, hence the clamp.
            int32_t k =
                tscAdd32(tscMulInt32(n, e), tscMulInt32(n, evaluateModulator(m_def.textureModulator, t))) >>
                16;
            k = k < 0 ? 0 : (k >= n ? n - 1 : k);
            texture = m_textures[k];
        }
        const int32_t s =
            tscAdd32(tscAdd32(m_def.sizeBirth, mul(tscSub32(m_def.sizeDeath, m_def.sizeBirth), e)),
                     evaluateModulator(m_def.sizeModulator, t));
        // The size factor scales only the quad; positions are scaled by the particle size alone.
        const TScFixed width = TScFixed::fromRaw(mul(m_sizeFactor, mul(size, s)));
        // Fading from 255 to 0, a quarter of a life gives 191.25, so the alpha is 191. The
        // modulator works on a 0 to 1 scale and is multiplied by 255 to match.
        const int32_t a =
            tscAdd32(tscAdd32(m_def.alphaBirth, mul(tscSub32(m_def.alphaDeath, m_def.alphaBirth), e)),
                     tscMulInt32(255, evaluateModulator(m_def.alphaModulator, t)));
        const int32_t alpha = (a >> 16) < 0 ? 0 : ((a >> 16) > 255 ? 255 : (a >> 16));
        // Alpha sits in the top byte and the colour is white: 191 gives 0xBFFFFFFF.
        const uint32_t colour = uint32_t(alpha) << 24 | 0xFFFFFFu;
        TScMatrix4 rotation;
        rotation.setIdentity();
        if (p.angle != 0) {
            const TScFixed angle = TScFixed::fromRaw(p.angle);
            rotation[0] = rotation[5] = TScMath::cos(angle);
            rotation[1] = TScMath::sin(angle);
            rotation[4] = -TScMath::sin(angle);
        }
        queue->addBillboardParticle(this, texture, TScFixed::fromRaw(mul(size, p.position[0])),
                                    TScFixed::fromRaw(mul(size, p.position[1])),
                                    TScFixed::fromRaw(mul(size, p.position[2])), width, width, zero, zero,
                                    one, one, &rotation, colour);
    }
}
