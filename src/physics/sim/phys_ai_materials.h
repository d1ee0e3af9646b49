// CCoreAIMaterialSource: the AI materials of collision shapes from the core's data. A material's
// "ai_material" value is the STRING field of that name in the shape's data-extension record named
// after the material; the definitions are the shared data containers of the core's container
// manager, whose record "AI" holds the material's AI code. The engine component owns one and hands
// it to whoever sets a shape's materials.
#pragma once

#include "foundation/strings/shared_str.h"
#include "physics/iface/phys_shape.h"

class CEngineCore;

class CCoreAIMaterialSource : public IAIMaterialSource {
public:
    // Reaches the container manager through the core at each call (null core: no containers).
    explicit CCoreAIMaterialSource(CEngineCore* core) : m_core(core) {}

    const char* GetAIMaterialValue(CPhysCDShape* shape, const char* material) override;
    CDataContainer* AcquireContainer(const char* path) override;
    // The first integer field of the container's record of that name.
    int GetContainerInt(CDataContainer* container, const char* key, int32_t* out) override;
    // Goes back to the manager; nothing once the core has taken its manager down (it deleted
    // every container then).
    void ReleaseContainer(CDataContainer* container) override;

private:
    CEngineCore* m_core;
    CSharedStr m_value;  // the last value answered, kept alive for the caller
};
