/*
 * Loads an animation group and its tracks in two passes: pass 0 creates the group, the later pass
 * reads its name and tracks and then links it to a parent or makes it the root. Both track formats
 * end in the same track structure, built by newTrack and handed over by addTrack. Key data live in
 * the resource manager under a key made of the file's number and the chunk id, and tracks only
 * point at them. A reading that finds the keys there reuses them, while start, end, rate and flags
 * are still read from the chunk each time.
 */
#include "engine/scene/chunks/nodes/TSePrsAnimationGroupChunkLoader.h"

#include "engine/core/io/TScBoundedReader.h"
#include "engine/scene/animation/TSePrsAnimationGroup.h"
#include "engine/scene/animation/TSePrsKeySet.h"
#include "engine/scene/chunks/TSeChunkSupport.h"
#include "engine/scene/chunks/nodes/TSeGroupChunkLoader.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/resources/TSeResourceHolder.h"

namespace {

constexpr int32_t kOne = TSC_FIXED_ONE;
constexpr const char* kBadTiming = "Invalid key timing while loading %s %u in file %s!";
// Start, end, key rate, flags and key count: a track record without constants or keys.
constexpr uint32_t kMinTrackBytes = 18;

// Flag bits of a track record in the list format. The loop bit is translated to TSE_PRS_LOOP; the
// other three say which kinds have keys, and so how many bytes each key takes.
enum : uint16_t {
    TRACK_LOOP = 0x1,
    TRACK_POSITIONS = 0x2,
    TRACK_ROTATIONS = 0x4,
    TRACK_SCALES = 0x8,
};

// Size of one key in the file at 4 bytes a value: three for a position, four for a rotation, three
// for a scale. Positions with rotations take 28 bytes, all three kinds 40, none 0.
uint32_t keyBytes(bool positions, bool rotations, bool scales) {
    return (positions ? 12u : 0u) + (rotations ? 16u : 0u) + (scales ? 12u : 0u);
}

// Playing from its start, sampled first when the scene time moves or the tree is refreshed.
TSePrsTrack newTrack(uint32_t flags, TScFixed keyRate, int32_t start, int32_t end, int32_t now) {
    // Kinds without keys or constants keep the neutral values set here: zero position, identity
    // rotation, scale one. The keys pointer starts null, and both callers set it before adding the
    // track.
    TSePrsTrack track{};
    track.flags = flags;
    track.position = TScVector3(TScFixed::fromRaw(0), TScFixed::fromRaw(0), TScFixed::fromRaw(0));
    track.rotation.setIdentity();
    track.scale = TScVector3(TScFixed::fromRaw(kOne), TScFixed::fromRaw(kOne), TScFixed::fromRaw(kOne));
    track.speed = TScFixed::fromRaw(kOne);
    track.lastUpdateTime = now;
    track.keyRate = keyRate;
    track.startTime = start;
    track.endTime = end;
    track.currentTime = start;
    track.lastEvaluatedTime = start;
    track.keys = nullptr;
    return track;
}

// Takes the raw 16.16 rate as 64 bits, so a computed quotient can be tested before it is narrowed.
// Zero is refused, which is also what the frame format yields for timing it cannot divide.
bool validRate(int64_t rate) {
    return rate > 0 && rate <= TSePrsAnimationGroup::kMaxKeyRate;
}

bool fitsInt32(int64_t v) {
    return v >= INT32_MIN && v <= INT32_MAX;
}

}  // namespace

bool TSePrsAnimationGroupChunkLoader::load(TSeGraph* graph, int32_t pass, TScBoundedReader& stream,
                                           TSeGraphIdTable& idTable, const TSeGraphChunkHeader& chunk,
                                           int32_t& rootIndex) {
    if (pass == 0) {
        const int32_t index = tseChunkIndex(idTable, chunk, stream);
        return index >= 0 &&
               tseChunkCreated(TSePrsAnimationGroup::create(graph, index), idTable, chunk, stream);
    }
    TSePrsAnimationGroup* group = tseChunkObjectAs<TSePrsAnimationGroup>(graph, idTable, chunk, stream);
    if (!group)
        return false;
    uint32_t parentId = 0;
    if (!stream.readUInt32(&parentId))
        return false;
    group->setWorldBounds(true);
    group->setInParentBounds(true);
    group->setTicking(true);
    if (!idTable.getLoader()->readName(stream, group))
        return false;
    // The variant picks the format: 1 is the single track in frames, every other value the track
    // list.
    const bool tracksRead = chunk.variant == 1 ? readFrameTrack(group, stream, idTable, chunk)
                                               : readTrackList(group, stream, idTable, chunk);
    if (!tracksRead)
        return false;
    // Linking comes last, so a group whose tracks could not be read is not linked here.
    return TSeGroupChunkLoader::linkOrMakeRoot(graph, stream, idTable, chunk, parentId, rootIndex);
}

bool TSePrsAnimationGroupChunkLoader::readFrameTrack(TSePrsAnimationGroup* group, TScBoundedReader& stream,
                                                     TSeGraphIdTable& idTable,
                                                     const TSeGraphChunkHeader& chunk) {
    TSeGraphLoader* loader = idTable.getLoader();
    int32_t startFrame = 0, endFrame = 0;
    uint32_t fps = 0, ignored = 0;
    uint16_t framesPerKey = 0, keyCount = 0;
    uint8_t kinds = 0;
    if (!stream.readInt32(&startFrame) || !stream.readInt32(&endFrame) || !stream.readUInt32(&fps) ||
        !stream.readUInt32(&ignored) || !stream.readUInt16(&framesPerKey) || !stream.readUInt8(&kinds) ||
        !stream.readUInt16(&keyCount))
        return false;
    // 16.16 ms per frame, then per key, then keys per second, as 64-bit quotients.
    const int64_t msPerFrame = fps > 0 ? (int64_t{1000} << 32) / (static_cast<int64_t>(fps) << 16) : 0;
    // With 30 frames per second and 5 frames per key, a frame is 2184533 raw (33.33 ms), a key
    // 10922665, and the rate 393216 raw, which is 6 keys per second. Zero frames per key gives
    // zero here and then a zero rate.
    const int64_t msPerKey = msPerFrame * framesPerKey;
    const int64_t rate = msPerKey > 0 ? (int64_t{1000} << 32) / msPerKey : 0;
    // Frame numbers become whole milliseconds, truncated towards zero: frame 45 at 30 frames per
    // second is 1500. The 64-bit product keeps large frame numbers from overflowing before the
    // range check.
    const int64_t start = fps > 0 ? int64_t{startFrame} * 1000 / fps : 0;
    const int64_t end = fps > 0 ? int64_t{endFrame} * 1000 / fps : 0;
    // The zeros substituted above for impossible divisions are caught here, because a rate of 0 is
    // not valid.
    if (!validRate(rate) || !fitsInt32(start) || !fitsInt32(end)) {
        loader->reportChunkError(kBadTiming, chunk.id, chunk.type, stream);
        return false;
    }
    // Positions are present whatever the value: 1 adds rotations, 2 adds rotations and scales, and
    // any other value means positions alone.
    const bool rotations = kinds == 1 || kinds == 2;
    const bool scales = kinds == 2;

    const int32_t number = tseChunkFileNumber(idTable, TSeGraphLoader::fileNameOf(stream), chunk, stream);
    if (number < 0)
        return false;
    // The chunk id alone could repeat in another file, so the file's number is part of the key.
    const TSeResourceKey key = tsePrsKeysResourceKey(static_cast<uint16_t>(number), chunk.id);
    TSeGraphResourceManager* resources = idTable.getResourceManager();
    const TSePrsKeySet* keys = nullptr;
    if (TSeResourceHolder* holder = resources->findResource(key))
        keys = holder->getPrsKeySet();
    // When the keys are already shared, the key bytes in the chunk stay unread. That works here
    // because no further track follows them.
    if (!keys) {
        // Checked before readKeys so that a short chunk is reported as such; readKeys would return
        // the same null as for lack of memory.
        if (!stream.canHold(keyCount, keyBytes(true, rotations, scales)))
            return tseChunkTooShort(stream);
        TSePrsKeySet* read = readKeys(stream, keyCount, true, rotations, scales);
        if (!read) {
            // A null result has two causes. If the stream has not failed, memory ran out and that
            // still has to be reported.
            if (!stream.hasFailed())
                loader->reportOutOfMemory(chunk.id, chunk.type, stream);
            return false;
        }
        // Until the resource is stored the key set belongs to this method, so a failed store has
        // to destroy it.
        if (!tseChunkPutResource(idTable, key, TSeResourceHolder::forPrsKeySet(read), chunk, stream)) {
            TSePrsKeySet::destroy(read);
            return false;
        }
        keys = read;
    }
    // This format has no loop flag, so its track always loops. The casts lose nothing, since rate,
    // start and end passed the range checks above.
    TSePrsTrack track = newTrack(TSE_PRS_INTERPOLATE | TSE_PRS_LOOP | TSE_PRS_PLAYING,
                                 TScFixed::fromRaw(static_cast<int32_t>(rate)), static_cast<int32_t>(start),
                                 static_cast<int32_t>(end), group->getGraph()->getTime());
    track.keys = keys;
    return addTrack(group, track, idTable, chunk, stream);
}

bool TSePrsAnimationGroupChunkLoader::readTrackList(TSePrsAnimationGroup* group, TScBoundedReader& stream,
                                                    TSeGraphIdTable& idTable,
                                                    const TSeGraphChunkHeader& chunk) {
    TSeGraphLoader* loader = idTable.getLoader();
    uint16_t trackCount = 0;
    if (!stream.readUInt16(&trackCount))
        return false;
    // Bounds the count before the track set is allocated: 10 tracks need at least 180 bytes left
    // in the chunk.
    if (!stream.canHold(trackCount, kMinTrackBytes))
        return tseChunkTooShort(stream);
    const int32_t number = tseChunkFileNumber(idTable, TSeGraphLoader::fileNameOf(stream), chunk, stream);
    if (number < 0)
        return false;
    const TSeResourceKey key = tsePrsKeysResourceKey(static_cast<uint16_t>(number), chunk.id);
    TSeGraphResourceManager* resources = idTable.getResourceManager();
    TSeResourceHolder* holder = resources->findResource(key);
    TSePrsTrackSet* set = holder ? holder->getPrsTrackSet() : nullptr;
    if (!set) {
        set = TSePrsTrackSet::create(trackCount);
        if (!set) {
            loader->reportOutOfMemory(chunk.id, chunk.type, stream);
            return false;
        }
        // The set is stored while its slots are still unfilled. A failure further down therefore
        // leaves it in the resources with the slots read so far, and a later reading fills the
        // others.
        if (!tseChunkPutResource(idTable, key, TSeResourceHolder::forPrsTrackSet(set), chunk, stream)) {
            TSePrsTrackSet::destroy(set);
            return false;
        }
    }
    // The loop below indexes the shared set by track number, so a set made for a different count
    // must not get past this point.
    if (set->count != trackCount) {
        loader->reportChunkError("Tracks of %s %u do not match its shared keys in file %s!", chunk.id,
                                 chunk.type, stream);
        return false;
    }
    const int32_t now = group->getGraph()->getTime();
    for (int32_t i = 0; i < trackCount; ++i) {
        int32_t start = 0, end = 0;
        TScFixed rate;
        uint16_t flags = 0;
        if (!stream.readInt32(&start) || !stream.readInt32(&end) ||
            !TSeGraphLoader::readFixed(stream, rate) || !stream.readUInt16(&flags))
            return false;
        if (!validRate(rate.raw())) {
            loader->reportChunkError(kBadTiming, chunk.id, chunk.type, stream);
            return false;
        }
        // Interpolation and playing are set for each track; only looping depends on the file.
        const uint32_t trackFlags =
            TSE_PRS_INTERPOLATE | TSE_PRS_PLAYING | ((flags & TRACK_LOOP) ? TSE_PRS_LOOP : 0u);
        TSePrsTrack track = newTrack(trackFlags, rate, start, end, now);
        const bool positions = flags & TRACK_POSITIONS;
        const bool rotations = flags & TRACK_ROTATIONS;
        const bool scales = flags & TRACK_SCALES;
        // Constants are stored only for kinds without keys, in the order position, rotation,
        // scale. A track with the positions flag alone has a rotation and a scale here. Below
        // variant 3 the neutral values of newTrack remain.
        if (chunk.variant >= 3) {
            if ((!positions && !TSeGraphLoader::readVector(stream, track.position)) ||
                (!rotations && !TSeGraphLoader::readQuaternion(stream, track.rotation)) ||
                (!scales && !TSeGraphLoader::readVector(stream, track.scale)))
                return false;
        }
        uint32_t keyCount = 0;
        if (!stream.readUInt32(&keyCount))
            return false;
        // A track without any kind has 0 bytes per key, so its count is not bounded by the chunk's
        // size; the INT32_MAX limit keeps the later cast in range.
        const uint32_t bytesPerKey = keyBytes(positions, rotations, scales);
        // Counts beyond what the chunk holds never reach an allocation.
        if (!stream.canHold(keyCount, bytesPerKey) || keyCount > INT32_MAX)
            return tseChunkTooShort(stream);
        // Keys already shared still have to be stepped over to reach the next track: 10 keys of 28
        // bytes skip 280. The product is formed in 64 bits so that it cannot wrap.
        if (set->sets[i]) {
            if (!stream.skip(static_cast<int64_t>(keyCount) * bytesPerKey))
                return false;
        } else {
            set->sets[i] = readKeys(stream, static_cast<int32_t>(keyCount), positions, rotations, scales);
            if (!set->sets[i]) {
                if (!stream.hasFailed())
                    loader->reportOutOfMemory(chunk.id, chunk.type, stream);
                return false;
            }
        }
        track.keys = set->sets[i];
        // Tracks added before a failure stay in the group; nothing here removes them.
        if (!addTrack(group, track, idTable, chunk, stream))
            return false;
    }
    return true;
}

bool TSePrsAnimationGroupChunkLoader::addTrack(TSePrsAnimationGroup* group, const TSePrsTrack& track,
                                               TSeGraphIdTable& idTable, const TSeGraphChunkHeader& chunk,
                                               TScBoundedReader& stream) {
    // A negative result is taken to mean that memory ran out; the index itself is not needed.
    if (group->addTrack(track) >= 0)
        return true;
    idTable.getLoader()->reportOutOfMemory(chunk.id, chunk.type, stream);
    return false;
}

TSePrsKeySet* TSePrsAnimationGroupChunkLoader::readKeys(TScBoundedReader& stream, int32_t count,
                                                        bool positions, bool rotations, bool scales) {
    // Repeats the size check because the method is public and may be called without one. It also
    // refuses negative counts before the cast to unsigned.
    if (count < 0 || !stream.canHold(static_cast<uint64_t>(count), keyBytes(positions, rotations, scales)))
        return nullptr;
    TSePrsKeySet* set = TSePrsKeySet::create(count, positions, rotations, scales);
    if (!set)
        return nullptr;
    // Keys without any kind hold nothing to read.
    if (!positions && !rotations && !scales)
        return set;
    TScFixed* p = set->positions;
    TScFixed* r = set->rotations;
    TScFixed* s = set->scales;
    // The file interleaves the kinds key by key, while the set keeps one array per kind. The three
    // pointers each run through their own array, and the loops depend on readFixedInto to advance
    // them.
    for (int32_t k = 0; k < count; ++k) {
        bool ok = true;
        for (int32_t c = 0; ok && positions && c < 3; ++c) ok = TSeGraphLoader::readFixedInto(stream, p);
        for (int32_t c = 0; ok && rotations && c < 4; ++c) ok = TSeGraphLoader::readFixedInto(stream, r);
        for (int32_t c = 0; ok && scales && c < 3; ++c) ok = TSeGraphLoader::readFixedInto(stream, s);
        if (!ok) {
            // A partly read set is discarded. The failed stream is what lets callers tell this
            // null from one caused by memory.
            TSePrsKeySet::destroy(set);
            return nullptr;
        }
    }
    return set;
}
