/*
 * Turns a frame's particle systems into one sorted list of emitters and draws that list in a
 * single effect pass. Render has Gather fill the entries from the camera position, sorts them in
 * place, then sets up the technique, the shared context and the blend states before each emitter
 * draws itself. The entry array is allocated once in the constructor and overwritten by the next
 * gathering, so its system pointers are borrowed for the frame. The constructor must run the
 * script before it reads the capacity.
 */
#include "rbackend/psys/psys_renderer.h"

#include "foundation/kernel/assert.h"
#include "foundation/math/matrix44.h"
#include "foundation/math/vec3.h"
#include "foundation/perf/perf_monitor.h"
#include "game/camera/camera.h"
#include "geometry/particles/psys_render_ctx.h"
#include "render/particles/particle_stream.h"
#include "render/rend_device.h"
#include "render/shader/shader.h"
#include "scene/particle_system.h"

#include <cmath>
#include <new>
#include <utility>

CRTTI CPSysRenderer::ms_rtti("CPSysRenderer", sizeof(CPSysRenderer), &CBaseObject::ms_rtti);

namespace {

constexpr int kMaxEmitters = 255;
constexpr double kMaxDistance = 4294967295.0;

// XORs the upper half into the lower: 0x00120034 gives 0x0034 ^ 0x0012 = 0x0026. Different keys
// can fold to the same value, so equal results group emitters but do not prove equal state.
uint16_t FoldKey(uint32_t key) { return uint16_t((key ^ (key >> 16)) & 0xFFFFu); }

} // namespace

bool EmitterDrawsBefore(const EmitterDrawEntry& a, const EmitterDrawEntry& b)
{
    if (a.order != b.order)
        return a.order < b.order;
    if (a.batch_key != b.batch_key)
        return a.batch_key < b.batch_key;
    // Far-first order holds only among entries of equal order and batch key; a nearer emitter with
    // a smaller batch key still draws before a farther one.
    return a.distance > b.distance;
}

void SortEmitterDrawList(EmitterDrawEntry* entries, int first, int last)
{
    while (first < last) {
        int pivot = (first + last) / 2;
        int i = first;
        int j = last;
        while (i <= j) {
            while (EmitterDrawsBefore(entries[i], entries[pivot]))
                ++i;
            while (EmitterDrawsBefore(entries[pivot], entries[j]))
                --j;
            if (i <= j) {
                std::swap(entries[i], entries[j]);
                // The pivot is tracked by index, so when a swap moves its entry the index must
                // follow, or the scans would compare against another entry.
                if (pivot == i)
                    pivot = j;
                else if (pivot == j)
                    pivot = i;
                ++i;
                --j;
            }
        }
        // Recurses into the left part only; the loop goes on with the right part, from i to last.
        if (first < j)
            SortEmitterDrawList(entries, first, j);
        first = i;
    }
}

uint32_t BoxDistanceKey(const Vec3& point, const Vec3& min, const Vec3& max)
{
    // The nearest point of the box: the point clamped into it on each axis.
    const double dx = double(point.x) - Clamp(point.x, min.x, max.x);
    const double dy = double(point.y) - Clamp(point.y, min.y, max.y);
    const double dz = double(point.z) - Clamp(point.z, min.z, max.z);
    // With x = 5 and a box from 0 to 2 on x, and the other axes inside, dx is 3 and the key is 9.
    const double squared = dx * dx + dy * dy + dz * dz;
    // Beyond 65535 units the key saturates instead of wrapping (and NaN counts as far).
    if (!(squared < kMaxDistance))
        return 0xFFFFFFFFu;
    return uint32_t(std::llround(squared));
}

CPSysRenderer::CPSysRenderer(CEngineCore*, CShader* effect) : m_effect(effect)
{
    m_max_visible_psystems.BindInt("max_visible_psystems", this, kDefaultCapacity);
    if (!SetScript(kConfigScript))
        Error("Error loading \"%s\"", kConfigScript);
    const int32_t capacity = m_max_visible_psystems.AsInt();
    m_capacity = capacity > 0 ? capacity : 0;
    // At least one entry is allocated, so the pointer is valid even at capacity 0; a failed
    // allocation gives null and reaches the assertion.
    m_entries.reset(new (std::nothrow) EmitterDrawEntry[size_t(m_capacity > 0 ? m_capacity : 1)]);
    CV_ASSERT(m_entries);
    if (m_effect) {
        m_technique = m_effect->FindTechnique(kTechnique);
        m_world_param = m_effect->GetParamHandle("World", nullptr);
    }
    if (m_technique < 0)
        Error("%s: undefined rendering technique \"%s\"", GetName(), kTechnique);
}

CPSysRenderer::~CPSysRenderer() { m_max_visible_psystems.Reset(); }

int CPSysRenderer::Gather(const std::vector<CSceneObject*>& systems, const Vec3& eye)
{
    int count = 0;
    for (CSceneObject* object : systems) {
        auto* system = dynamic_cast<CParticleSystem*>(object);
        if (!system)
            continue;
        const int emitters = system->GetEmitterCount();
        CV_ASSERT(emitters < kMaxEmitters);
        Vec3 min, max;
        system->GetCurrentBox(&min, &max);
        const uint32_t distance = BoxDistanceKey(eye, min, max);
        for (int i = 0; i < emitters; ++i) {
            // The limit applies before sorting, so list order decides which emitters are dropped,
            // and a system can be cut off partway.
            if (count >= m_capacity)
                return count;
            int32_t order = 0;
            const uint32_t key = system->GetEmitterSortKey(i, &order);
            EmitterDrawEntry& entry = m_entries[count++];
            entry.system = system;
            entry.batch_key = FoldKey(key);
            entry.order = int16_t(order);
            entry.emitter = uint8_t(i);
            entry.distance = distance;
        }
    }
    return count;
}

int CPSysRenderer::Render(float time, const std::vector<CSceneObject*>& systems, CCamera* camera, CRendDevice* device)
{
    CV_PERF_MONITOR("CPSysRenderer_Render", "Render");
    m_count = 0;
    if (!camera || !device || systems.empty())
        return 0;
    m_count = Gather(systems, camera->GetPosition());
    // Without an effect or technique the gathered entries stay in the list unsorted, though 0 is
    // returned.
    if (m_count == 0 || !m_effect || m_technique < 0)
        return 0;
    if (m_count > 1)
        SortEmitterDrawList(m_entries.get(), 0, m_count - 1);

    PSysRenderCtx ctx;
    ctx.device = device;
    ctx.batch = device->GetParticleRenderer();
    ctx.view = camera->GetViewMatrix();
    ctx.camera = camera->GetInvViewMatrix();
    ctx.time = time;
    device->SetTexture(0, nullptr);
    if (ctx.batch)
        device->SetFVF(ctx.batch->GetFVF());

    int passes = 0;
    m_effect->BeginTechnique(m_technique, &passes);
    m_effect->BeginEffectPass(0);
    Matrix44 identity;
    identity.SetIdentity();
    if (m_world_param)
        m_effect->SetMatrix(m_world_param, identity);
    // Parameters changed inside an active pass reach the device only once committed, so this must
    // precede the first draw.
    m_effect->CommitChanges();

    device->PushRenderState(RENDERSTATE_SRCBLEND, BLEND_SRCALPHA);
    device->PushRenderState(RENDERSTATE_DESTBLEND, BLEND_INVSRCALPHA);
    device->PushRenderState(RENDERSTATE_ALPHABLENDENABLE, 1);
    device->PushRenderState(RENDERSTATE_ZWRITEENABLE, 0);
    // 7 is the red, green and blue bits (1 + 2 + 4), leaving destination alpha untouched.
    device->PushRenderState(RENDERSTATE_COLORWRITEENABLE, 7);
    for (int i = 0; i < m_count; ++i)
        m_entries[i].system->RenderEmitter(m_entries[i].emitter, &ctx);
    device->PopRenderState(RENDERSTATE_COLORWRITEENABLE);
    device->PopRenderState(RENDERSTATE_ZWRITEENABLE);
    device->PopRenderState(RENDERSTATE_SRCBLEND);
    device->PopRenderState(RENDERSTATE_DESTBLEND);
    device->PopRenderState(RENDERSTATE_ALPHABLENDENABLE);
    m_effect->EndEffectPass();
    m_effect->End();
    return 1;
}
