// CVisHelper ("vis_helper"): the helper "$vis_helper" that owns a scene's
// static occluders with their compact mesh and a 4096-entry cache for
// visibility results that outlive a frame. The scene renderer finds it by
// name and draws its compact mesh into the occlusion map; the scene's
// consistency check requires it. Its record (version 2) keeps the compact
// mesh, so a load need not rebuild it; a record without occluders (version 1,
// or flag 0) has PostSceneLoad build tree and mesh from the scene. Helper
// kind 6. Main thread only.
#pragma once

#include "scene/object/helper_object.h"

#include <memory>

class CacheTable4096Owner;
class CSceneStaticOccluders;
class CSceneStaticOccludersDAABB;
class CSceneStaticOccludersMeshImpl;

class CVisHelper : public CHelperObject {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kName = "$vis_helper";
    static constexpr int32_t kRecordVersion = 2;

    explicit CVisHelper(CScene* scene);
    // The static occluders and the cache go before the scene-object part.
    ~CVisHelper() override;

    int GetHelperType() override { return 6; }
    // "{", version, the scene-object record, from version 2 the occluder flag and block, "}" → 1;
    // 0 at a token of the wrong kind or a block that fails.
    int Init(CIStream* stream) override;
    // "{", 2, the scene-object record, the occluder flag and block, "}" → 1, or 0.
    int WriteRecord(COStream* stream) override;
    // Without static occluders: RebuildStaticOccluders.
    void PostSceneLoad() override;

    // New static occluders built from the owning scene → the build's result.
    virtual int RebuildStaticOccluders();
    virtual CSceneStaticOccluders* GetStaticOccluders();
    virtual CacheTable4096Owner* GetVisCache() { return m_vis_cache.get(); }
    // Empties the cache's table; the static occluders stay.
    virtual void ClearVisCache();
    // The static occluders' compact mesh, or null without occluders or mesh.
    virtual CSceneStaticOccludersMeshImpl* GetCompactOccluderMesh();

private:
    std::unique_ptr<CSceneStaticOccludersDAABB> m_occluders;
    std::unique_ptr<CacheTable4096Owner> m_vis_cache;
};
