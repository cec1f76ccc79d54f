#pragma once
// The base of everything a scene graph holds, nodes and drawables: identity (graph index, type id,
// name), place in the tree (parent and sibling indices), the attribute blobs read from graph files
// and the flags word. Objects never point at each other: they keep graph indices and ask the graph
// each time. The graph owns every registered object and deletes it when it is cleared.

#include <cstdint>

class TSeGraph;

// One attribute blob: an owned copy of the bytes, linked in the order added.
struct TSeGraphAttribute {
    TSeGraphAttribute* next;
    uint8_t* data;
    uint32_t size;
};

class TSeGraphObject {
public:
    TSeGraphObject() = default;
    // Frees the name and the attributes. It neither unregisters, detaches nor drops the name from
    // the graph's map: the graph deletes its objects only when it clears them all.
    virtual ~TSeGraphObject();
    TSeGraphObject(const TSeGraphObject&) = delete;
    TSeGraphObject& operator=(const TSeGraphObject&) = delete;

    // Stores graph, index and type; no name, parent or siblings, no attributes, flags 0.
    bool init(TSeGraph* graph, int32_t index, int32_t typeId);

    // Appends a copy of size bytes; nothing is appended when memory runs out.
    virtual void addAttribute(const void* data, uint32_t size);
    // Brings derived placement and bounds up to date after loading or re-linking.
    virtual void refresh() {}

    // --- Identity --------------------------------------------------------------------------------
    const char* getName() const { return m_name; }
    // Keeps a copy and enters it in the graph's name map; a former name stays in the map.
    void setName(const char* name);
    int32_t getIndex() const { return m_index; }
    int32_t getTypeId() const { return m_typeId; }
    TSeGraph* getGraph() const { return m_graph; }
    void setGraph(TSeGraph* graph) { m_graph = graph; }
    uint32_t getFlags() const { return m_flags; }

    // --- Links (written by the group's lists, the geometry and the graph's attach only) ---------
    int32_t getParentIndex() const { return m_parentIndex; }
    void setParentIndex(int32_t index) { m_parentIndex = index; }
    TSeGraphObject* getParent() const;
    int32_t getPrevSiblingIndex() const { return m_prevSiblingIndex; }
    void setPrevSiblingIndex(int32_t index) { m_prevSiblingIndex = index; }
    TSeGraphObject* getPrevSibling() const;
    int32_t getNextSiblingIndex() const { return m_nextSiblingIndex; }
    void setNextSiblingIndex(int32_t index) { m_nextSiblingIndex = index; }
    TSeGraphObject* getNextSibling() const;

    // The n-th attribute (0 = first), null past the end.
    const TSeGraphAttribute* getAttribute(int32_t n) const;

    // The nearest object that is an ancestor of both (each object counts as its own); null when the
    // two are in different trees.
    TSeGraphObject* findCommonAncestor(const TSeGraphObject* other) const;
    // Its graph index; -1 when there is none or no object lives at otherIndex.
    int32_t findCommonAncestorIndex(int32_t otherIndex) const;
    // This object when its name matches (case-sensitive), else for a group the first match in its
    // camera, geometry, helper, sound-source, microphone and collider lists, then depth first
    // through its child groups; null when nothing matches.
    TSeGraphObject* findDescendant(const char* name) const;

protected:
    bool hasFlags(uint32_t bits) const { return (m_flags & bits) != 0; }
    void setFlags(uint32_t bits, bool on) { m_flags = on ? (m_flags | bits) : (m_flags & ~bits); }

    uint32_t m_flags = 0;

private:
    char* m_name = nullptr;
    int32_t m_index = -1;
    int32_t m_typeId = 0;
    int32_t m_parentIndex = -1;
    int32_t m_prevSiblingIndex = -1;
    int32_t m_nextSiblingIndex = -1;
    TSeGraphAttribute* m_attributes = nullptr;
    TSeGraph* m_graph = nullptr;
};
