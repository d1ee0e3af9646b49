// The scene's decal service: the scene owns it, reads and writes its
// "scene_decals" section through it, and the renderers reach the decal system
// through it (IDecalAtomSource). It holds the decal system the core factory
// "decal_system" makes; the hook that makes it for every scene on a render
// device is set when the core starts.
#pragma once

#include "geometry/decals/decal_system.h"
#include "scene/scene_imports.h"

#include <memory>

class CDecalService : public CSceneService, public IDecalAtomSource {
public:
    // Takes the system, which goes with the service.
    explicit CDecalService(std::unique_ptr<CDecalSystem> system);
    ~CDecalService() override;

    // The section body into the system (all decals replaced); a merge consumes it unread.
    int ReadSection(CIStream* stream, int32_t merge) override;
    // "scene_decals" and the body.
    int WriteSection(COStream* stream) override;
    int UpdateDecals(float now) override;
    int GetRenderDecals(const t_decal_visible_part* parts, int part_count, CRenderAtom* atoms, int* count,
                        int capacity, int32_t frame) override;

    CDecalSystem* GetSystem() const { return m_system.get(); }

private:
    std::unique_ptr<CDecalSystem> m_system;
};

// The scene's decal system, or null when the scene has none.
CDecalSystem* GetSceneDecalSystem(CScene* scene);
