// CVisibilityHOM_DX: the hierarchical occlusion map. Once per frame the scene
// renderer draws the big occluders in front of the camera into a small colour
// render target with the effect technique "T_DIST_RGB" of
// "DATA\HLSL10\system.shader", which writes each texel's distance from the
// viewer as a 24-bit value (EncodeHOMDepth; 0xFFFFFFFF where nothing was
// drawn); Build copies the target into system memory and reduces it into the
// min/max pyramid (hom_pyramid.h). Until the next Build, IsAABBVisible asks the
// embedded CHOMTester whether a box is hidden behind the occluders.
//
// Lifecycle: made by the core's factory "vsd_HOM_DX" with the core (the device
// is the core's render device at construction). Init (width, height) makes it
// usable and runs again to change the size; Done (also on every Init and in
// the destructor) returns it to the empty state, in which every box is
// visible. Per frame: SetViewerPos, SetViewMatrix, SetProjMatrix,
// BeginOccluders, Clear, RenderOccluder / owner draws with AddOccluderStats and
// IncOccluderCount, EndOccluders, Build; then any number of IsAABBVisible.
// Between BeginOccluders and EndOccluders the target is render target 0, the
// effect's pass is open and texture stages 0-3 belong to the map. Main thread
// only. Time-critical operations are counted under "CVisibilityHOM_DX_" and
// their name in the default group.
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/object/base_object.h"
#include "mesh/occlusion/hom_tester.h"
#include "mesh/occlusion/occlusion_mesh.h"
#include "render/render_types.h"

#include <cstdint>

class CCamera;
class CEngineCore;
class CRendDevice;
class CRenderTargetTexture;
class CShader;
class IDirect3DTexture9;
struct t_sysmem_surface;

class CVisibilityHOM_DX : public CBaseObject {
public:
    using t_aabb_query = t_hom_aabb_query;
    // A box swept along a direction.
    struct t_shaft_query {
        alignas(16) float min[4] = {};
        alignas(16) float max[4] = {};
        Vec3 direction;
        float length = 0.0f;
    };

    static constexpr const char* kShaderPath = "DATA\\HLSL10\\system.shader";
    static constexpr const char* kTechnique = "T_DIST_RGB";
    static constexpr int kMinWidth = 32;
    static constexpr int kMaxLevels = CHOMTester::kMaxLevels;
    static constexpr int kRampWidth = 256, kRampHeight = 8;

    // The device is the core's render device (null without one: then Init fails).
    explicit CVisibilityHOM_DX(CEngineCore* core);
    // Done.
    ~CVisibilityHOM_DX() override;
    CVisibilityHOM_DX(const CVisibilityHOM_DX&) = delete;
    CVisibilityHOM_DX& operator=(const CVisibilityHOM_DX&) = delete;

    // ---- occluder counting and the viewer ----
    virtual int ResetOccluderCount();
    // Called at the end of EndOccluders; nothing here → 1.
    virtual int OnEndOccluders() { return 1; }
    virtual bool HasOccluders() { return m_frame_occluders > 0; }
    virtual void IncOccluderCount() { ++m_frame_occluders; }
    virtual int SetViewerPos(const Vec3& position);
    virtual int GetViewerPos(Vec3* position);

    // ---- queries ----
    // 1 visible, 0 hidden behind the occluders of the last Build (counted; hidden answers counted
    // as culled).
    virtual int IsAABBVisible(const t_aabb_query& query);
    // The map tests none of these: always visible. The shaft test is counted.
    virtual int IsOBBVisible(const t_oriented_box& box);
    virtual int IsAABBShaftVisible(const t_shaft_query& query);
    virtual int IsOBBShaftVisible(const void* query);
    virtual int IsSphereVisible(const void* query);
    virtual int IsPolygonVisible(const void* query);
    virtual int GetOptQueries() { return m_opt_queries; }
    virtual void SetOptQueries(int count) { m_opt_queries = count; }

    // ---- set-up ----
    // Saves the read-back copy as a DDS file at the engine path → true; false without a copy or
    // when the save fails.
    virtual bool SaveTarget(const char* path);
    // Makes the target, its read-back copy, the ramp texture and the pyramid for a square target of
    // a power-of-two width of at least 32 → true, after logging the measured read-back speed.
    // A width below 32, a height other than the width or a width that is not a power of two fail
    // at once with a log line, the previous state kept; a missing shader, effect or technique, or a
    // target that no depth format allows, fail with the map emptied.
    virtual bool Init(int width, int height);
    // Releases target, copy, pyramid, ramp and shader; the tester forgets the pyramid.
    void Done();

    // ---- drawing the occluders ----
    // Clears the target to white and depth to 1.0 → 1.
    virtual int Clear();
    virtual int SetViewMatrix(const Matrix44& view);
    virtual int SetProjMatrix(const Matrix44& projection);
    // The effect with its occluder technique, for owners that draw their own occluder geometry
    // between BeginOccluders and EndOccluders; null before Init.
    virtual CShader* GetOccluderEffect() { return m_technique >= 0 ? m_effect : nullptr; }
    // Zeroes the statistics, makes the target render target 0, opens the effect's pass with the
    // camera's matrices and viewer plane, binds the ramp texture on stages 0-3 and gives the tester
    // the stored projection and view → true; false without a technique (no pass open then, and
    // EndOccluders must not follow).
    virtual bool BeginOccluders(CCamera* camera, float z_near, float z_far);
    // Closes the pass, restores stages, states and the previous render target → 1.
    virtual int EndOccluders();
    // ReadRTarget, then RebuildHOM when it succeeded → the read-back's result.
    virtual bool Build();
    // Draws an occluder mesh with the world matrix → true; false, counting nothing, for an object
    // that is not a COcclusionMeshHW.
    virtual bool RenderOccluder(CBaseObject* occluder, t_occluder_state_cache* cache, const Matrix44& world);
    // Adds an owner's occluder to the statistics → 1.
    virtual int AddOccluderStats(int triangles, int vertices);

    // ---- debug views ----
    // The target at (0, 0), 512 x 512 units of the 2-D layer → true; false without a 2-D layer
    // or a target.
    virtual bool DrawTarget(CRendDevice* device);
    // The statistics line in a panel → true; false without a 2-D layer.
    virtual bool DrawStats(CRendDevice* device, int x, int y, int width, int height);
    // The statistics line: "Rdbck %.1f KC Build %.1f KC, Query %.1f KC [culled\queries], OptQueries
    // %d, Occ %d, OccVerts %d, OccTris %d" → its length (cut to size).
    int FormatStats(char* out, int size) const;

    // ---- state, for callers and tests ----
    int GetLevelCount() const { return m_level_count; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetPassDepth() const { return m_pass_depth; }
    int GetAABBQueries() const { return m_aabb_queries; }
    int GetAABBCulled() const { return m_aabb_culled; }
    int GetShaftQueries() const { return m_shaft_queries; }
    CRenderTargetTexture* GetTarget() const { return m_target; }
    IDirect3DTexture9* GetRampTexture() const { return m_ramp; }
    // The pyramid's level buffers (null past the level count).
    uint32_t* const* GetLevels() const { return m_levels; }
    CHOMTester& GetTester() { return m_tester; }

private:
    // Copies the target into the system-memory copy (counted) → 1, or 0.
    int ReadRTarget();
    // The pyramid from the locked copy (counted).
    void RebuildHOM();
    // The target with the first depth format the device allows, and its read-back copy → 1, or 0
    // with the "cannot create render target" error.
    int CreateRenderTarget(int width, int height);
    // One cleared frame, then read-backs for a third of a second → logs the speed.
    void MeasureReadback();
    int CreateRampTexture();
    void AllocPyramid();
    void FreePyramid();
    // Binds (texture) or clears (null) stages 0 .. GetMaxTextureStages - 1 of the device.
    void ClearStages();

    CHOMTester m_tester;
    int m_aabb_queries = 0;
    int m_aabb_culled = 0;
    int m_shaft_queries = 0;
    int m_occluders = 0;
    int m_occluder_triangles = 0;
    int m_occluder_vertices = 0;
    int m_opt_queries = 0;
    CEngineCore* m_core;
    CRendDevice* m_device;
    uint32_t m_shader = 0;          // shader-cache handle, 0 for none
    CShader* m_effect = nullptr;    // the effect shader the handle holds
    int m_technique = -1;
    FxHandle m_world = nullptr, m_view = nullptr, m_projection = nullptr, m_view_projection = nullptr;
    FxHandle m_dist_plane = nullptr;
    CRenderTargetTexture* m_target = nullptr;
    t_sysmem_surface* m_copy = nullptr;
    IDirect3DTexture9* m_ramp = nullptr;
    int m_level_count = 0;
    uint32_t* m_levels[kMaxLevels] = {};
    Matrix44 m_view_matrix, m_proj_matrix, m_view_proj_matrix;
    Vec3 m_viewer;
    int m_viewer_set = 0;
    int m_width = 0, m_height = 0, m_bytes_per_texel = 0;
    int m_pass_depth = 0;
    int m_frame_occluders = 0;
};
