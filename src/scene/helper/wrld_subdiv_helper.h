// CWrldSubdivHelper ("world_render_subdiv"): the helper "$wrld_render_subdiv"
// whose payload is the level's world render subdivision. Its record wraps
// the scene-object record and the subdivision's record; after the scene load
// it binds the subdivision to the models by name, and drops it when a model
// or part is missing (the level then renders without one). The scene
// renderer finds it by name. It cannot be cloned or copied. Main thread only.
#pragma once

#include "scene/object/helper_object.h"

#include <memory>

class CWorldRenderSubdivImpl;

class CWrldSubdivHelper : public CHelperObject {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kName = "$wrld_render_subdiv";
    static constexpr const char* kFactoryName = "world_render_subdiv";
    static constexpr int32_t kRecordVersion = 1;

    explicit CWrldSubdivHelper(CScene* scene);
    ~CWrldSubdivHelper() override;

    // Not supported: an Error and null (0).
    CSceneObject* Clone(CScene* scene, int flag = 0) override;
    int CopyFrom(CSceneObject* other) override;
    // "{", version, the scene-object record, the subdivision flag and record, "}" → 1; 0 (without a
    // subdivision) at a token of the wrong kind or a subdivision record that fails.
    int Init(CIStream* stream) override;
    int WriteRecord(COStream* stream) override;
    // Binds the subdivision; on failure logs the linking error and deletes it.
    void PostSceneLoad() override;

    virtual CWorldRenderSubdivImpl* GetSubdivision() { return m_subdivision.get(); }
    // Takes the subdivision (the previous one deleted).
    virtual void SetSubdivision(std::unique_ptr<CWorldRenderSubdivImpl> subdivision);
    virtual void DeleteSubdivision();

private:
    std::unique_ptr<CWorldRenderSubdivImpl> m_subdivision;
};

// The subdivision of the scene's "$wrld_render_subdiv" helper, or null.
CWorldRenderSubdivImpl* FindWorldRenderSubdiv(CScene* scene);
