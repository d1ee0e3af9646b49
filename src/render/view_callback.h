// CRenderViewCallback: what the scene renderer calls around a view it draws,
// each time with the time and the render device. The client game's overlay
// is one: it draws the 2-D layer's texts, the console and the debug drawing
// in OnAfterScene. Without a scene the renderer begins the device scene,
// calls OnBeforeScene and then OnAfterScene, and ends the scene; with a scene
// the render back end calls only OnAfterScene, after the 3-D scene.
#pragma once

class CRendDevice;

class CRenderViewCallback {
public:
    virtual ~CRenderViewCallback() = default;
    virtual void OnBeforeScene(float time, CRendDevice* device) = 0;
    virtual void OnAfterScene(float time, CRendDevice* device) = 0;
};
