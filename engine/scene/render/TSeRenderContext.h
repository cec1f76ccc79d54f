#pragma once
// The record every render call of the graph receives: the graph and the device, the quality
// switches, the material and texture last given to the device (so consecutive draws with the same
// ones cost no device calls), and the frame's triangle count. The application makes one at start;
// it owns nothing.

#include <cstdint>

#include "engine/graphics/device/TScGraphicsDevice.h"

class TSeGraph;
struct TSeGraphMaterial;

class TSeRenderContext {
public:
    // A context with every switch off, cull mode CULL_CCW and empty caches (init run), or null.
    static TSeRenderContext* create(TSeGraph* graph, TScGraphicsDevice* device);
    TSeRenderContext(TSeGraph* graph, TScGraphicsDevice* device);
    // Empties the caches, unbinds the device texture and turns bounds culling on.
    void init();

    TSeGraph* getGraph() const { return m_graph; }
    void setGraph(TSeGraph* graph) { m_graph = graph; }
    TScGraphicsDevice* getDevice() const { return m_device; }
    void setDevice(TScGraphicsDevice* device) { m_device = device; }
    // The cull mode of one-sided materials.
    int32_t getDefaultCullMode() const { return m_defaultCullMode; }
    void setDefaultCullMode(int32_t mode) { m_defaultCullMode = mode; }

    // --- Quality switches (all off at creation) --------------------------------------------------
    // Meshes also set render state 10 to 1 before drawing (no effect on the GL device).
    bool getMarksDraws() const { return m_marksDraws; }
    void setMarksDraws(bool on) { m_marksDraws = on; }
    // Meshes draw without textures and reflection maps.
    bool getNoTextures() const { return m_noTextures; }
    void setNoTextures(bool on) { m_noTextures = on; }
    // Smooth-shaded materials (shade mode 4) draw with shade mode 2.
    bool getNoSmoothShading() const { return m_noSmoothShading; }
    void setNoSmoothShading(bool on) { m_noSmoothShading = on; }
    // Textured meshes whose current shade mode is 2 draw with shade mode 1.
    bool getFlatTextured() const { return m_flatTextured; }
    void setFlatTextured(bool on) { m_flatTextured = on; }
    // Perspective correction set to fastest before each mesh draw.
    bool getFastestPerspective() const { return m_fastestPerspective; }
    void setFastestPerspective(bool on) { m_fastestPerspective = on; }
    // Sprites and particle systems are skipped.
    bool getSkipSprites() const { return m_skipSprites; }
    void setSkipSprites(bool on) { m_skipSprites = on; }

    // --- Caches ----------------------------------------------------------------------------------
    const TSeGraphMaterial* getCurrentMaterial() const { return m_currentMaterial; }
    void setCurrentMaterial(const TSeGraphMaterial* material) { m_currentMaterial = material; }
    TScTexture* getCurrentTexture() const { return m_currentTexture; }
    void setCurrentTexture(TScTexture* texture) { m_currentTexture = texture; }
    // Gives the device the texture when it differs from the current one.
    void bindTexture(TScTexture* texture);
    // Gives the device the material with its states when it differs from the current one; with
    // depthWrite also RS_DEPTH_WRITE (the render queue's form). True when it was given.
    bool applyMaterial(const TSeGraphMaterial* material, bool depthWrite);

    int32_t getTriangleCount() const { return m_triangles; }
    void setTriangleCount(int32_t count) { m_triangles = count; }
    void addTriangles(int32_t n) { m_triangles += n; }
    // Triangles of a draw: a list gives count / 3, a strip or fan count - 2.
    static int32_t trianglesOf(int32_t primitiveType, int32_t count);

private:
    bool m_marksDraws = false;
    bool m_noTextures = false;
    bool m_noSmoothShading = false;
    bool m_flatTextured = false;
    bool m_fastestPerspective = false;
    bool m_skipSprites = false;
    TSeGraph* m_graph;
    TScGraphicsDevice* m_device;
    int32_t m_defaultCullMode = CULL_CCW;
    const TSeGraphMaterial* m_currentMaterial = nullptr;
    TScTexture* m_currentTexture = nullptr;
    int32_t m_triangles = 0;
};
