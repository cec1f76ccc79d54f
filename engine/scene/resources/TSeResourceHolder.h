#pragma once
// The record the resource manager keeps under a resource key: what kind of resource it holds and
// the resource itself. release() frees the resource the way its kind requires; deleting the
// holder frees only the record. Readers ask for the payload through the typed getters, which
// answer null for a holder of another kind, so a key that names the wrong kind of resource reads
// as missing rather than as an object of the wrong class.

#include <cstdint>

class TScAudioBuffer;
class TScTexture;
class TScTriangleInfoBuffer;
class TScVertexBuffer;
struct TSeFaceList;
struct TSeGraphMaterial;
struct TSePrsKeySet;
struct TSePrsTrackSet;

enum TSeResourceKind : int32_t {
    TSE_RESOURCE_SAMPLE = 0,
    TSE_RESOURCE_OBJECT = 1,
    // A texture loaded from an image path; the holder that releases it.
    TSE_RESOURCE_IMAGE_TEXTURE = 2,
    // The same texture entered under a texture chunk's id; releases nothing.
    TSE_RESOURCE_TEXTURE = 3,
    TSE_RESOURCE_VERTEX_BUFFER = 4,
    TSE_RESOURCE_TRIANGLE_INFO_BUFFER = 5,
    TSE_RESOURCE_FACE_LIST = 6,
    TSE_RESOURCE_MATERIAL = 7,
    TSE_RESOURCE_PRS_KEY_SET = 8,
    TSE_RESOURCE_PRS_TRACK_SET = 9,
};

// Payload of kind 1: anything the owner may delete through a virtual destructor.
class TSeResourceObject {
public:
    virtual ~TSeResourceObject() = default;
};

class TSeResourceHolder {
public:
    // A holder of the kind that fits the payload; null when memory runs out (the payload stays the
    // caller's then).
    static TSeResourceHolder* forSample(TScAudioBuffer* sample);
    static TSeResourceHolder* forObject(TSeResourceObject* object);
    static TSeResourceHolder* forImageTexture(TScTexture* texture);
    static TSeResourceHolder* forTexture(TScTexture* texture);
    static TSeResourceHolder* forVertexBuffer(TScVertexBuffer* buffer);
    static TSeResourceHolder* forTriangleInfoBuffer(TScTriangleInfoBuffer* buffer);
    static TSeResourceHolder* forFaceList(TSeFaceList* list);
    static TSeResourceHolder* forMaterial(TSeGraphMaterial* material);
    static TSeResourceHolder* forPrsKeySet(TSePrsKeySet* keys);
    static TSeResourceHolder* forPrsTrackSet(TSePrsTrackSet* tracks);

    // Frees the record only.
    virtual ~TSeResourceHolder() = default;
    TSeResourceHolder(const TSeResourceHolder&) = delete;
    TSeResourceHolder& operator=(const TSeResourceHolder&) = delete;

    // Frees the payload by kind and forgets it.
    virtual void release();

    int32_t getKind() const { return m_kind; }
    bool hasPayload() const { return m_payload != nullptr; }

    // The payload when the holder is of that kind, else null.
    TScAudioBuffer* getSample() const;
    TSeResourceObject* getObject() const;
    // Kinds 2 and 3.
    TScTexture* getTexture() const;
    // Kind 2 only: the texture of an image path.
    TScTexture* getImageTexture() const;
    TScVertexBuffer* getVertexBuffer() const;
    TScTriangleInfoBuffer* getTriangleInfoBuffer() const;
    TSeFaceList* getFaceList() const;
    TSeGraphMaterial* getMaterial() const;
    TSePrsKeySet* getPrsKeySet() const;
    TSePrsTrackSet* getPrsTrackSet() const;

protected:
    TSeResourceHolder(int32_t kind, void* payload) : m_kind(kind), m_payload(payload) {}

private:
    static TSeResourceHolder* make(int32_t kind, void* payload);
    void* payloadOf(int32_t kind) const { return m_kind == kind ? m_payload : nullptr; }

    int32_t m_kind;
    // Stored as the pointer type its kind names.
    void* m_payload;
};
