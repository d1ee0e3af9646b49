// CDecalSystem: the decal component of a scene as game code and the scene see
// it. Decals are small textured patches (bullet holes, blood) stored as indexed
// triangles in the local space of the model part they lie on, so that they
// follow moving and animated models. The component carries three script
// globals (read from "CONFIG\DECALS\decal_sys.script"; a missing or empty
// script keeps the defaults); CDecalMgr implements the operations and is made
// under the core factory name "decal_system". Main thread only.
#pragma once

#include "foundation/math/vec3.h"
#include "render/render_types.h"
#include "script/object/script_global_var.h"
#include "script/object/script_object.h"

#include <cstdint>

class CIStream;
class CMesh;
class COStream;
class CScene;
class CSceneObject;
struct CRenderAtom;
struct t_decal_visible_part;

class CDecalSystem : public CScriptObject {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kScript = "CONFIG\\DECALS\\decal_sys.script";

    // Binds the globals to their defaults and sets the configuration script.
    CDecalSystem();
    // Releases the three globals.
    ~CDecalSystem() override;
    CDecalSystem(const CDecalSystem&) = delete;
    CDecalSystem& operator=(const CDecalSystem&) = delete;

    // Reads the body of a "scene_decals" section after dropping every decal → 1, 0 on bad input.
    virtual int Read(CIStream* stream) = 0;
    // Writes the body of a "scene_decals" section → 1, 0 when the stream refused a token.
    virtual int Write(COStream* stream) = 0;
    // The scene the decals belong to → 1.
    virtual int SetScene(CScene* scene) = 0;
    // Lays one decal onto the target's geometry (impact point, direction into the surface, the
    // decal's up axis, width, height, projection depth, its material) → 1 when processed; this
    // base answers 0 with an internal error (no projection).
    virtual int ProjectDecal(const Vec3& position, const Vec3& direction, const Vec3& up, float width,
                             float height, float depth, ShaderHandle material, CSceneObject* target);
    // The render atoms (one per material) of the decals on the visible parts, at most capacity
    // atoms; a set is handed out once a frame → 1 (count 0 included), 0 when the render buffers
    // could not be filled.
    virtual int GetRenderDecals(const t_decal_visible_part* parts, int part_count, CRenderAtom* atoms,
                                int* count, int capacity, int32_t frame) = 0;
    // Deletes the decals of the (node, mesh) pair → 1, 0 when there were none.
    virtual int RemoveDecals(CSceneObject* node, CMesh* mesh) = 0;
    // Releases every material reference and deletes every decal.
    virtual void Clear() = 0;
    // Deletes the decals on every mesh of a model node and clears its SO_HAS_DECALS bit → 1.
    virtual int RemoveNodeDecals(CSceneObject* node) = 0;
    // Not supported: an internal error → 0.
    virtual int Unsupported();
    // Drops the sets unseen for longer than the configured duration since they were last drawn
    // (time in seconds; the second argument is ignored) → 1.
    virtual int Update(float now, float unused) = 0;

    // "decal_system".
    const char* GetClassTag() const override { return "decal_system"; }

    // The script's settings, or their defaults.
    float GetBulletSurfOffset() { return m_bullet_surf_offset.AsFloat(); }
    float GetBulletProjectDepth() { return m_bullet_project_depth.AsFloat(); }
    float GetDecalsDuration() { return m_decals_duration.AsFloat(); }

private:
    CScriptGlobalVar m_bullet_surf_offset;    // "bullet_surf_offset", -1.0
    CScriptGlobalVar m_bullet_project_depth;  // "bullet_project_depth", 2.0
    CScriptGlobalVar m_decals_duration;       // "decals_duration", 30.0 seconds
};
