// CPSysRenderer: draws every visible particle system of a frame in one pass.
// The HLSL renderer makes it at Init on its shading effect and hands it the
// frame's particle systems, the camera and the device. It gathers the
// emitters of all systems into its draw list (at most max_visible_psystems a
// frame, in gathering order), sorts them by render order, then batch key (so
// that emitters of equal blend factors and texture follow each other), then
// distance (far first), begins T_PARTICLE_SYS once with the shared states
// (alpha blending, no depth writes, no alpha writes) and lets each emitter
// draw itself (CParticleSystem::RenderEmitter) with one shared context.
//
// Configuration: the script "CONFIG\RENDERER\psys_renderer.script"
// (max_visible_psystems, default 1024), run once by the constructor; the
// draw list is allocated then with that capacity and keeps it for life.
//
// Life: made with the renderer's Init, destroyed with its Done (before the
// effect goes). Main thread only.
#pragma once

#include "render/render_types.h"
#include "script/object/script_global_var.h"
#include "script/object/script_object.h"

#include <cstdint>
#include <memory>
#include <vector>

class CCamera;
class CEngineCore;
class CParticleSystem;
class CRendDevice;
class CSceneObject;
class CShader;
struct Vec3;

// One emitter of the frame's draw list.
struct EmitterDrawEntry {
    CParticleSystem* system = nullptr;
    uint16_t batch_key = 0;  // the emitter's batch key k folded: (k ^ (k >> 16)) & 0xFFFF
    int16_t order = 0;       // the emitter's render_order
    uint8_t emitter = 0;     // 0-3
    uint32_t distance = 0;   // squared distance from the camera to the system's box, rounded
};

// Whether a draws before b: order ascending (signed), batch key ascending, distance descending.
bool EmitterDrawsBefore(const EmitterDrawEntry& a, const EmitterDrawEntry& b);
// Sorts the entries [first, last] in draw order: quicksort on the middle entry, not stable.
void SortEmitterDrawList(EmitterDrawEntry* entries, int first, int last);
// The squared distance from the point to the nearest point of the box, rounded to the nearest
// integer (0 inside; at most 0xFFFFFFFF).
uint32_t BoxDistanceKey(const Vec3& point, const Vec3& min, const Vec3& max);

class CPSysRenderer : public CScriptObject {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kConfigScript = "CONFIG\\RENDERER\\psys_renderer.script";
    static constexpr const char* kTechnique = "T_PARTICLE_SYS";
    static constexpr int kDefaultCapacity = 1024;

    // Binds max_visible_psystems, runs the configuration script (an Error when it does not load:
    // the default applies), allocates the draw list, keeps the effect (not owned; null: none) and
    // looks up its technique (an Error when missing: the pass then draws nothing).
    CPSysRenderer(CEngineCore* core, CShader* effect);
    ~CPSysRenderer() override;
    CPSysRenderer(const CPSysRenderer&) = delete;
    CPSysRenderer& operator=(const CPSysRenderer&) = delete;

    const char* GetName() const override { return "CPSysRenderer"; }

    // Draws the emitters of the systems (other objects of the list are skipped) seen from the
    // camera → 1 when the pass ran; 0 without systems, emitters, camera or technique.
    int Render(float time, const std::vector<CSceneObject*>& systems, CCamera* camera, CRendDevice* device);

    // The draw list's capacity and the entries of the last Render, in draw order.
    int GetCapacity() const { return m_capacity; }
    int GetEntryCount() const { return m_count; }
    const EmitterDrawEntry* GetEntries() const { return m_entries.get(); }
    int GetTechnique() const { return m_technique; }

private:
    // Fills the draw list → its entry count.
    int Gather(const std::vector<CSceneObject*>& systems, const Vec3& eye);

    CScriptGlobalVar m_max_visible_psystems;
    std::unique_ptr<EmitterDrawEntry[]> m_entries;
    int m_capacity = 0;
    int m_count = 0;
    CShader* m_effect;
    int m_technique = -1;
    FxHandle m_world_param = nullptr;
};
