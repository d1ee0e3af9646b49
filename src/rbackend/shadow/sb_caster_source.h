// ISBCasterSource: who lists the shadow-casting candidates of a dynamic
// light for the spot shadow masks. The renderer's dynamic-light system
// answers it with the nodes the light lights this frame. Main thread only.
#pragma once

#include <vector>

class CLight;
class CSceneObject;

class ISBCasterSource {
public:
    virtual ~ISBCasterSource() = default;
    // Clears out, then the candidates of the light (no flag filter) → 1.
    virtual int GetLightCasters(CLight* light, std::vector<CSceneObject*>* out) = 0;
};
