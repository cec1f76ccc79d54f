#pragma once
// The frame output of the scene graph: what TSeGraph::render does once it has its active camera.

class TSeGraphCamera;
class TSeGraphGroup;
class TSeRenderContext;
class TSeRenderQueue;

// Applies the camera, renders the tree from the root with bounds culling on (depth writes on),
// puts the camera's matrices and viewport back, flushes the queue without depth writes, and
// restores depth writes and the culling switch. A null root draws no tree; the queue still flushes.
void tseRenderFrame(TSeRenderContext* renderContext, TSeGraphCamera* camera, TSeGraphGroup* root,
                    TSeRenderQueue* queue);
