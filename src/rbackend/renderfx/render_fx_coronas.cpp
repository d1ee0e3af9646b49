// CRenderFX's coronas: the lights offered each frame, the line-trace
// visibility with its test period, the fades and the glow quads drawn over
// the scene without depth test.
#include "rbackend/renderfx/render_fx.h"

#include "foundation/perf/perf_monitor.h"
#include "geometry/particles/particle_vertex.h"
#include "render/particles/particle_stream.h"
#include "render/rend_device.h"
#include "scene/graph/scene.h"
#include "scene/lighting/light.h"
#include "scene/subdivision/scene_queries.h"

#include <algorithm>
#include <cmath>

namespace {

// The quad's corners (x, y, u, v) and the order of its two triangles.
struct t_corona_corner {
    float x, y, u, v;
};
// Corners are in units of the quad's size around its centre, so scaling by width and height keeps
// the glow centred on the light. v falls as y rises, which puts the texture's top row at the upper
// edge.
constexpr t_corona_corner kCoronaCorners[4] = {
    {-0.5f, -0.5f, 0.0f, 1.0f}, {0.5f, -0.5f, 1.0f, 1.0f}, {0.5f, 0.5f, 1.0f, 0.0f}, {-0.5f, 0.5f, 0.0f, 0.0f}};
// Both triangles share the diagonal from corner 0 to corner 2 and have the same winding.
constexpr int kCoronaOrder[6] = {0, 2, 1, 0, 3, 2};
// Lights dimmer than this show no corona.
constexpr float kMinCoronaIntensity = 0.01f;
// The far fade starts at this fraction of max_corona_dist.
constexpr float kFarFadeStart = 0.9f;
// Slightly more than the 0.1 left above kFarFadeStart, so the fade at max_dist ends at about
// 0.0001 and not at or below 0.
constexpr float kFarFadeRange = 0.10001002f;

CLight* ResolveLight(const CObjRef& ref)
{
    // Gives null when the handle no longer leads to an object or the object isn't a light; callers
    // must check.
    return dynamic_cast<CLight*>(static_cast<CBaseObject*>(ref.Get()));
}

// part / whole, 1 for a whole of 0 or less (no fade time: the fade is done at once).
float FadeRatio(float part, float whole)
{
    return whole > 0.0f ? part / whole : 1.0f;
}

// Each of the colour's four channels times alpha, truncated and limited to 255.
uint32_t ScaleColour(uint32_t colour, float alpha)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // Half of 0x80FF4020 is 0x407F2010: 255 * 0.5 = 127.5 is cut to 127. The limit matters
        // when alpha is above 1, where a channel would otherwise spill into the next one.
        const float channel = float((colour >> shift) & 0xFF) * alpha;
        out |= uint32_t(std::clamp(int(channel), 0, 255)) << shift;
    }
    return out;
}

} // namespace

float CoronaDistanceFade(float distance, float min_dist, float max_dist)
{
    // With min_dist 10 and max_dist 100, a distance of 5 gives a near fade of 0.5 and no far fade,
    // and 95 gives a far fade of 1 - 0.05 / 0.10001, about 0.5.
    const float dc = std::clamp(distance, 0.0f, max_dist);
    const float dn = dc / max_dist;
    const float far_fade = dn > kFarFadeStart ? 1.0f - (dn - kFarFadeStart) / kFarFadeRange : 1.0f;
    const float near_fade = min_dist > dc ? dc / min_dist : 1.0f;
    return far_fade * near_fade;
}

Vec3 CRenderFX::CoronaPosition(CLight* light) const
{
    const CLight::t_corona& corona = light->GetCoronaParams();
    // The offset is added along the world axes; the light's rotation doesn't turn it.
    return Vec3Add(light->GetWorldPosition(), Vec3(corona.offs_x, corona.offs_y, corona.offs_z));
}

int CRenderFX::AddCoronaLight(CLight* light)
{
    // A light turned away here or by the distance check below isn't entered as seen, so a corona
    // it already has starts to fade out in UpdateCoronas.
    if (!light || !m_enable_coronas.AsInt() || !light->GetCoronaParams().enable ||
        int(m_seen_lights.size()) >= kMaxSeenLights)
        return 1;
    const Vec3 position = CoronaPosition(light);
    if (Vec3Length(Vec3Sub(position, m_camera_position)) > light->GetCoronaParams().max_dist)
        return 1;
    // Entered before the check for an existing record, because that record needs the entry to stay
    // visible this frame.
    m_seen_lights.push_back(light);
    // m_active_lights is sorted by pointer, so the search also yields the place to insert at.
    // Nothing may change the vector between here and the insert, or the iterator goes stale.
    const auto at = std::lower_bound(m_active_lights.begin(), m_active_lights.end(), light);
    if (at != m_active_lights.end() && *at == light)
        return 1;
    // A full draw table: the light waits until a corona is dropped.
    if (int(m_coronas.size()) >= kMaxCoronas)
        return 1;
    // The trace comes last, so that its cost is paid only for lights that could really get a new
    // record.
    if (TestCoronaOcclusion(m_camera_position, position))
        return 1;
    t_corona_record record;
    record.position = position;
    record.flags = CORONA_FADING_IN;
    record.light = light->GetLightRef();
    record.fade_start = m_time;
    // The trace just made counts as the first test, so the next one is due a full test period
    // later.
    record.last_test = m_time;
    record.intensity = 1.0f;
    m_coronas.push_back(record);
    m_active_lights.insert(at, light);
    return 1;
}

int CRenderFX::TestCoronaOcclusion(const Vec3& from, const Vec3& to)
{
    CV_PERF_MONITOR("TestCoronaOcclusion", "Render");
    if (!m_scene)
        return 0;
    ++m_occlusion_tests;
    t_trace_hit hit;
    t_trace_query query;
    query.start = &from;
    query.end = &to;
    query.flags = kCoronaTraceFlags;
    query.hits = &hit;
    // Room for one hit is enough, since only whether something blocks the line matters, not what
    // or where.
    query.capacity = 1;
    return m_scene->TraceLine(query);
}

int CRenderFX::RenderCoronas()
{
    UpdateCoronas(m_time);
    DrawCoronas(m_device);
    return 1;
}

void CRenderFX::UpdateCoronas(float time)
{
    CV_PERF_MONITOR("CRenderFX_UpdateCoronas", "Render");
    const float fade_time = m_corona_fade_out.AsFloat();
    const float test_period = m_corona_occl_test_period.AsFloat();
    // Sorted for the binary search below; lights are offered in the order of the frame's list.
    std::sort(m_seen_lights.begin(), m_seen_lights.end());
    // Surviving records are moved to the front in place. kept never passes the record being read,
    // so no unread record is overwritten.
    size_t kept = 0;
    for (t_corona_record& record : m_coronas) {
        CLight* light = ResolveLight(record.light);
        if (!light)
            continue;  // the light is gone, and its corona with it
        record.position = CoronaPosition(light);
        // A record already fading out stays hidden and isn't tested again, so a light that
        // reappears finishes this fade first. Once the record is dropped, AddCoronaLight can give
        // the light a new one.
        bool hidden = true;
        if (!(record.flags & CORONA_FADING_OUT)) {
            const bool seen = std::binary_search(m_seen_lights.begin(), m_seen_lights.end(), light);
            hidden = !seen;
            // Between tests an offered light counts as unblocked, so one that has just gone behind
            // something may keep its corona for up to a test period, 0.2 by default.
            if (seen && time - record.last_test >= test_period) {
                record.last_test = time;
                hidden = TestCoronaOcclusion(m_camera_position, record.position) != 0;
            }
            if (!hidden)
                hidden = Vec3Length(Vec3Sub(record.position, m_camera_position)) > light->GetCoronaParams().max_dist ||
                         light->GetIntensity() < kMinCoronaIntensity;
        }
        if (!hidden) {
            // The fading-in flag stays set after the fade is complete; the clamp then holds the
            // intensity at 1. A record added this frame starts at 0, unless the fade time is 0,
            // which gives 1 at once.
            if (record.flags & CORONA_FADING_IN) {
                record.intensity = FadeRatio(std::clamp(time - record.fade_start, 0.0f, fade_time), fade_time);
            } else {
                record.fade_start = time;
                record.flags |= CORONA_FADING_IN;
            }
            record.flags &= ~(CORONA_FADING_OUT | CORONA_DEAD);
        } else if (record.flags & CORONA_FADING_OUT) {
            // With the default fade time of 0.15, 0.05 after the start leaves 1 - 1/3, about 0.67.
            const float elapsed = time - record.fade_start;
            if (elapsed >= fade_time) {
                record.flags = CORONA_DEAD;
                record.intensity = 0.0f;
            } else {
                record.intensity = 1.0f - FadeRatio(elapsed, fade_time);
            }
        } else {
            // This frame only starts the fade-out and leaves the intensity as it was; the fall
            // begins with the next update.
            record.fade_start = time;
            record.flags = (record.flags & ~CORONA_FADING_IN) | CORONA_FADING_OUT;
        }
        if (!(record.flags & CORONA_DEAD))
            m_coronas[kept++] = record;
    }
    m_coronas.resize(kept);
    // Rebuilt from the surviving records, since a light left in here without a record would never
    // get a corona again. Sorting restores the order AddCoronaLight searches by.
    m_active_lights.clear();
    for (const t_corona_record& record : m_coronas)
        m_active_lights.push_back(ResolveLight(record.light));
    std::sort(m_active_lights.begin(), m_active_lights.end());
}

void CRenderFX::DrawCoronas(CRendDevice* device)
{
    const int n = int(m_coronas.size());
    if (n == 0 || !device)
        return;
    CV_PERF_MONITOR("CRenderFX_DrawCoronas", "Render");
    // Both blend factors are one, so alpha doesn't weight the glow; fading has to come from
    // scaling the colour itself. The test that always passes, with depth writes off, draws coronas
    // over the scene and leaves its depth alone.
    device->PushRenderState(RENDERSTATE_SRCBLEND, BLEND_ONE);
    device->PushRenderState(RENDERSTATE_DESTBLEND, BLEND_ONE);
    device->PushRenderState(RENDERSTATE_ALPHABLENDENABLE, 1);
    device->PushRenderState(RENDERSTATE_ZWRITEENABLE, 0);
    device->PushRenderState(RENDERSTATE_ZFUNC, CMP_ALWAYS);
    device->SetTexture(0, device->GetCachedBitmap(m_corona_texture));
    CParticleStream* batch = device->GetParticleRenderer();
    if (batch)
        batch->BeginBatch();
    device->SelectVertexFormat(CParticleStream::kEngineFormat);
    // The first two columns are the camera's right and up axes in world space, so quads built on
    // them face the camera.
    const Vec3 right = m_camera_to_world.GetColumn(0);
    const Vec3 up = m_camera_to_world.GetColumn(1);
    for (const t_corona_record& record : m_coronas) {
        CLight* light = ResolveLight(record.light);
        if (!light)
            continue;
        const CLight::t_corona& corona = light->GetCoronaParams();
        const float glow = record.intensity * corona.glow_scale;
        const float d = Vec3Length(Vec3Sub(record.position, m_camera_position));
        const float dc = std::clamp(d, 0.0f, corona.max_dist);
        const float dn = dc / corona.max_dist;
        // The size goes linearly from the max value at the camera to the min value at max_dist: 4
        // and 1 give 2.5 at half the distance.
        const float height = corona.max_v_size + dn * (corona.min_v_size - corona.max_v_size);
        // `min_h_corona_size` is stored in the same place as `min_v_corona_size`.
        const float width = corona.max_h_size + dn * (corona.min_v_size - corona.max_h_size);
        // Three factors meet in the colour: the record's fade over time, the light's glow scale
        // and the fade by distance.
        const uint32_t colour =
            ScaleColour(light->GetColor(), glow * CoronaDistanceFade(d, corona.min_dist, corona.max_dist));
        t_particle_vertex quad[6];
        for (int i = 0; i < 6; ++i) {
            const t_corona_corner& corner = kCoronaCorners[kCoronaOrder[i]];
            const Vec3 at = Vec3Add(record.position, Vec3Add(Vec3Scale(right, corner.x * width),
                                                              Vec3Scale(up, corner.y * height)));
            quad[i] = {at.x, at.y, at.z, colour, corner.u, corner.v};
        }
        PutParticleQuad(batch, quad);
    }
    t_render_stats& stats = *device->GetStats();
    stats[STAT_TRIANGLES] += 2 * n;
    stats[STAT_VERTICES] += 6 * n;
    // The batch ends before the states are popped, so anything it still submits is drawn with the
    // corona's blending and depth settings.
    if (batch)
        batch->EndBatch();
    device->PopRenderState(RENDERSTATE_ZFUNC);
    device->PopRenderState(RENDERSTATE_ZWRITEENABLE);
    device->PopRenderState(RENDERSTATE_SRCBLEND);
    device->PopRenderState(RENDERSTATE_DESTBLEND);
    device->PopRenderState(RENDERSTATE_ALPHABLENDENABLE);
}
