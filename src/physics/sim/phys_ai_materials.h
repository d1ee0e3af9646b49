// CCoreAIMaterialSource: the AI materials of collision shapes from the core's data. A material is
// named after a texture: its "ai_material" value comes from the texture's configuration through
// the texture server of the core's render device; the definitions are the shared data containers
// of the core's container manager, whose record "AI" holds the material's AI code. The engine
// component owns one and hands it to whoever sets a shape's materials.
#pragma once

#include "physics/iface/phys_shape.h"

class CEngineCore;

class CCoreAIMaterialSource : public IAIMaterialSource {
public:
    // Reaches the container manager through the core at each call (null core: no containers).
    explicit CCoreAIMaterialSource(CEngineCore* core) : m_core(core) {}

    // The configuration's value of the texture the server knows by that name (null without a
    // render device, its texture server or the value).
    const char* GetAIMaterialValue(const char* texture) override;
    CDataContainer* AcquireContainer(const char* path) override;
    // The first integer field of the container's record of that name.
    int GetContainerInt(CDataContainer* container, const char* key, int32_t* out) override;
    // Goes back to the manager; nothing once the core has taken its manager down (it deleted
    // every container then).
    void ReleaseContainer(CDataContainer* container) override;

private:
    CEngineCore* m_core;
};
