/*
 * Pairs a kind number with an untyped payload pointer and treats the kind as the sole record of
 * what that pointer is. The factories fix both together, the getters cast back only on a matching
 * kind, and release() picks the way to free from it. Freeing a resource takes two steps in order:
 * release() for the payload, then deletion of the record.
 */
#include "engine/scene/resources/TSeResourceHolder.h"

#include <new>

#include "engine/audio/TScAudioBuffer.h"
#include "engine/graphics/device/TScTexture.h"
#include "engine/graphics/device/TScTriangleInfoBuffer.h"
#include "engine/graphics/device/TScVertexBuffer.h"
#include "engine/scene/animation/TSePrsKeySet.h"
#include "engine/scene/render/TSeGraphMaterial.h"
#include "engine/scene/resources/TSeFaceList.h"

// The void pointer loses its type here, so each factory must pass exactly the pointer type that
// release() and the getter of that kind cast back to. A failed allocation returns null without
// touching the payload.
TSeResourceHolder* TSeResourceHolder::make(int32_t kind, void* payload) {
    return new (std::nothrow) TSeResourceHolder(kind, payload);
}

TSeResourceHolder* TSeResourceHolder::forSample(TScAudioBuffer* sample) {
    return make(TSE_RESOURCE_SAMPLE, sample);
}

// A derived pointer is converted to TSeResourceObject* at the call, before it becomes void*, so
// the cast back in release() yields the right address even when that base is not the first one.
TSeResourceHolder* TSeResourceHolder::forObject(TSeResourceObject* object) {
    return make(TSE_RESOURCE_OBJECT, object);
}

TSeResourceHolder* TSeResourceHolder::forImageTexture(TScTexture* texture) {
    return make(TSE_RESOURCE_IMAGE_TEXTURE, texture);
}

// This holder does not extend the texture's life: its pointer is usable only until the kind 2
// holder of the same texture is released.
TSeResourceHolder* TSeResourceHolder::forTexture(TScTexture* texture) {
    return make(TSE_RESOURCE_TEXTURE, texture);
}

TSeResourceHolder* TSeResourceHolder::forVertexBuffer(TScVertexBuffer* buffer) {
    return make(TSE_RESOURCE_VERTEX_BUFFER, buffer);
}

TSeResourceHolder* TSeResourceHolder::forTriangleInfoBuffer(TScTriangleInfoBuffer* buffer) {
    return make(TSE_RESOURCE_TRIANGLE_INFO_BUFFER, buffer);
}

TSeResourceHolder* TSeResourceHolder::forFaceList(TSeFaceList* list) {
    return make(TSE_RESOURCE_FACE_LIST, list);
}

TSeResourceHolder* TSeResourceHolder::forMaterial(TSeGraphMaterial* material) {
    return make(TSE_RESOURCE_MATERIAL, material);
}

TSeResourceHolder* TSeResourceHolder::forPrsKeySet(TSePrsKeySet* keys) {
    return make(TSE_RESOURCE_PRS_KEY_SET, keys);
}

TSeResourceHolder* TSeResourceHolder::forPrsTrackSet(TSePrsTrackSet* tracks) {
    return make(TSE_RESOURCE_PRS_TRACK_SET, tracks);
}

// The kind stays as it was; only the payload goes, so the record can still be asked for its kind
// afterwards.
void TSeResourceHolder::release() {
    switch (m_kind) {
        case TSE_RESOURCE_SAMPLE:
            delete static_cast<TScAudioBuffer*>(m_payload);
            break;
        case TSE_RESOURCE_OBJECT:
            delete static_cast<TSeResourceObject*>(m_payload);
            break;
        case TSE_RESOURCE_IMAGE_TEXTURE:
            // The texture gives its device resources back as it is deleted.
            delete static_cast<TScTexture*>(m_payload);
            break;
        case TSE_RESOURCE_VERTEX_BUFFER:
            // The null test is needed because a member is called before the delete; the plain
            // deletes above accept null by themselves.
            if (TScVertexBuffer* buffer = static_cast<TScVertexBuffer*>(m_payload)) {
                buffer->release();
                delete buffer;
            }
            break;
        case TSE_RESOURCE_TRIANGLE_INFO_BUFFER:
            if (TScTriangleInfoBuffer* buffer = static_cast<TScTriangleInfoBuffer*>(m_payload)) {
                buffer->releaseData();
                delete buffer;
            }
            break;
        case TSE_RESOURCE_FACE_LIST:
            // Face lists and both PRS sets go through their type's static destroy, not a delete
            // expression; keep it so when adding cases.
            TSeFaceList::destroy(static_cast<TSeFaceList*>(m_payload));
            break;
        case TSE_RESOURCE_MATERIAL:
            delete static_cast<TSeGraphMaterial*>(m_payload);
            break;
        case TSE_RESOURCE_PRS_KEY_SET:
            TSePrsKeySet::destroy(static_cast<TSePrsKeySet*>(m_payload));
            break;
        case TSE_RESOURCE_PRS_TRACK_SET:
            TSePrsTrackSet::destroy(static_cast<TSePrsTrackSet*>(m_payload));
            break;
        default:
            // Kind 3 shares the texture of a kind-2 holder; unknown kinds own nothing.
            break;
    }
    // Cleared for every kind, the sharing one included, so the getters answer null and no later
    // call can reach a freed payload.
    m_payload = nullptr;
}

// Null can mean another kind or an empty holder; getKind() and hasPayload() tell the two apart.
TScAudioBuffer* TSeResourceHolder::getSample() const {
    return static_cast<TScAudioBuffer*>(payloadOf(TSE_RESOURCE_SAMPLE));
}

TSeResourceObject* TSeResourceHolder::getObject() const {
    return static_cast<TSeResourceObject*>(payloadOf(TSE_RESOURCE_OBJECT));
}

// A kind 3 holder answers here but gives null from getImageTexture(); a kind 2 holder answers
// both, and kind 4 neither.
TScTexture* TSeResourceHolder::getTexture() const {
    if (m_kind == TSE_RESOURCE_TEXTURE)
        return static_cast<TScTexture*>(m_payload);
    return getImageTexture();
}

TScTexture* TSeResourceHolder::getImageTexture() const {
    return static_cast<TScTexture*>(payloadOf(TSE_RESOURCE_IMAGE_TEXTURE));
}

TScVertexBuffer* TSeResourceHolder::getVertexBuffer() const {
    return static_cast<TScVertexBuffer*>(payloadOf(TSE_RESOURCE_VERTEX_BUFFER));
}

TScTriangleInfoBuffer* TSeResourceHolder::getTriangleInfoBuffer() const {
    return static_cast<TScTriangleInfoBuffer*>(payloadOf(TSE_RESOURCE_TRIANGLE_INFO_BUFFER));
}

TSeFaceList* TSeResourceHolder::getFaceList() const {
    return static_cast<TSeFaceList*>(payloadOf(TSE_RESOURCE_FACE_LIST));
}

TSeGraphMaterial* TSeResourceHolder::getMaterial() const {
    return static_cast<TSeGraphMaterial*>(payloadOf(TSE_RESOURCE_MATERIAL));
}

TSePrsKeySet* TSeResourceHolder::getPrsKeySet() const {
    return static_cast<TSePrsKeySet*>(payloadOf(TSE_RESOURCE_PRS_KEY_SET));
}

TSePrsTrackSet* TSeResourceHolder::getPrsTrackSet() const {
    return static_cast<TSePrsTrackSet*>(payloadOf(TSE_RESOURCE_PRS_TRACK_SET));
}
