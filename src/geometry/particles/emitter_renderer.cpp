#include "geometry/particles/emitter_renderer.h"

#include "geometry/particles/emitter_def.h"
#include "geometry/particles/particle_vertex.h"
#include "geometry/particles/psys_render_ctx.h"
#include "geometry/particles/ribbon_quad.h"
#include "render/particles/particle_stream.h"
#include "render/rend_device.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr size_t kInitialScratch = 1024;
constexpr float kLifeBias = 0.00001f;
constexpr float kMinTrail = 0.00001f;
constexpr float kMaxKey = 9.0e18f;

// The billboard corners in camera space (distance 1 from the centre) with their coordinates,
// and the order of a quad's six vertices.
struct t_corner {
    float x, y, z, u, v;
};
constexpr t_corner kCorners[4] = {{-0.70710677f, -0.70710677f, 0.0f, 0.0f, 1.0f},
                                  {0.70710677f, -0.70710677f, 0.0f, 1.0f, 1.0f},
                                  {0.70710677f, 0.70710677f, 0.0f, 1.0f, 0.0f},
                                  {-0.70710677f, 0.70710677f, 0.0f, 0.0f, 0.0f}};
constexpr int kQuadOrder[6] = {0, 2, 1, 0, 3, 2};

// value rounded (halves up) and held to 0..255. Within the range truncation is the floor, so only
// values outside it (or not a number) take the floor and the clamp.
uint32_t RoundChannel(float value)
{
    const float half_up = value + 0.5f;
    if (half_up >= 0.0f && half_up < 256.0f)
        return uint32_t(half_up);
    return uint32_t(std::clamp(std::floor(half_up), 0.0f, 255.0f));
}

// The two colours blended channel by channel at t (0 to 1). A blend of two channels lies between
// them, within 0 to 255, so adding a half and truncating rounds it as RoundChannel does.
uint32_t BlendColour(uint32_t c0, uint32_t c1, float t)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float a = float((c0 >> shift) & 0xFF), b = float((c1 >> shift) & 0xFF);
        out |= uint32_t(a + t * (b - a) + 0.5f) << shift;
    }
    return out;
}

// The alpha channel faded in over the first fade_in of the life and out after fade_out.
uint32_t Fade(uint32_t colour, float t, float fade_in, float fade_out)
{
    float factor = 1.0f;
    if (t < fade_in)
        factor = t / fade_in;
    else if (t > fade_out)
        factor = 1.0f - (t - fade_out) / (1.0f - fade_out);
    if (factor == 1.0f)
        return colour;
    const uint32_t alpha = RoundChannel(float(colour >> 24) * factor);
    return (colour & 0x00FFFFFFu) | (alpha << 24);
}

// std::llround of a squared distance within 0 to kMaxKey, without the library call: in double the
// half added is exact (or too small to carry) and truncation rounds halves away from zero as
// llround does. Anything else (not a number) goes to llround.
int64_t RoundKey(float distance)
{
    if (distance >= 0.0f && distance <= kMaxKey)
        return int64_t(double(distance) + 0.5);
    return std::llround(distance);
}

bool IsFinite(const Vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

float Length(const Vec3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The share of the streak length a particle draws: 0.2 at rest, rising with the speed to 1 at the
// reference speed. Without a positive reference speed every moving particle is at or above it.
float StreakShare(float speed, float speed_max)
{
    if (!(speed_max > 0.0f))
        return 1.0f;
    return 0.8f * std::clamp(speed, 0.0f, speed_max) / speed_max + 0.2f;
}

}  // namespace

CEmitterRenderer::CEmitterRenderer()
{
    m_items.reserve(kInitialScratch);
    m_scratch.reserve(kInitialScratch);
    m_sorted.reserve(kInitialScratch);
}

// A stable sort by falling key: keys are never negative, so their complements rise as they fall,
// and a least-significant-digit radix sort of the complements, a byte a pass, keeps equal keys in
// list order. One walk counts the bytes that differ; bytes that every key shares take no pass:
// the squared distances of one emitter mostly differ in two or three.
void CEmitterRenderer::SortFarToNear()
{
    uint64_t any = 0, every = ~uint64_t(0);
    for (const t_sort_item& item : m_scratch) {
        any |= ~uint64_t(item.key);
        every &= ~uint64_t(item.key);
    }
    const uint64_t differing = any ^ every;
    int shifts[8];
    int passes = 0;
    for (int shift = 0; shift < 64; shift += 8)
        if (((differing >> shift) & 0xFF) != 0)
            shifts[passes++] = shift;
    if (passes == 0)
        return;
    uint32_t starts[8][256] = {};
    for (const t_sort_item& item : m_scratch) {
        const uint64_t complement = ~uint64_t(item.key);
        for (int pass = 0; pass < passes; ++pass)
            ++starts[pass][(complement >> shifts[pass]) & 0xFF];
    }
    m_sorted.resize(m_scratch.size());
    for (int pass = 0; pass < passes; ++pass) {
        uint32_t* start = starts[pass];
        uint32_t sum = 0;
        for (int digit = 0; digit < 256; ++digit) {
            const uint32_t count = start[digit];
            start[digit] = sum;
            sum += count;
        }
        const int shift = shifts[pass];
        for (const t_sort_item& item : m_scratch)
            m_sorted[start[(~uint64_t(item.key) >> shift) & 0xFF]++] = item;
        m_scratch.swap(m_sorted);
    }
}

int CEmitterRenderer::Render(const EmitterDef& def, TexHandle texture, const ParticleList& list, PSysRenderCtx* ctx)
{
    CRendDevice* device = ctx->device;
    CParticleStream* batch = ctx->batch;
    Vec3 offsets[4];
    for (int i = 0; i < 4; ++i)
        offsets[i] = Mat34RotateVector(ctx->camera, Vec3(kCorners[i].x, kCorners[i].y, kCorners[i].z));
    if (batch)
        batch->BeginBatch();
    if (def.src_blend != ctx->src_blend) {
        device->SetRenderState(RENDERSTATE_SRCBLEND, def.src_blend);
        ctx->src_blend = def.src_blend;
        ++ctx->src_blend_changes;
    }
    if (def.dst_blend != ctx->dst_blend) {
        device->SetRenderState(RENDERSTATE_DESTBLEND, def.dst_blend);
        ctx->dst_blend = def.dst_blend;
        ++ctx->dst_blend_changes;
    }
    if (texture != ctx->texture) {
        device->SetTexture(0, device->GetCachedBitmap(texture));
        ctx->texture = texture;
        ++ctx->texture_changes;
    }

    Matrix44 view = ctx->view, inverse;
    Mat44InverseAffine(view, inverse);
    const Vec3 eye = inverse.GetTranslation();
    m_items.clear();
    m_scratch.clear();
    for (const t_particle_node* r = list.Head(); r; r = r->next) {
        const Particle& p = r->particle;
        if (!IsFinite(p.position))
            continue;
        const float divisor = p.life + kLifeBias;
        if (!(divisor > 0.0f))
            continue;
        const float t = std::max((ctx->time - p.birth_time) / divisor, 0.0f);
        if (!(t <= 1.0f))
            continue;
        const Vec3 d = Vec3Sub(p.position, eye);
        const float distance = std::min(d.x * d.x + d.y * d.y + d.z * d.z, kMaxKey);
        m_scratch.push_back({RoundKey(distance), uint32_t(m_items.size())});
        m_items.push_back({&p, p.position, t, p.size_start + t * (p.size_end - p.size_start),
                           Fade(BlendColour(p.color_start, p.color_end, t), t, def.fade_in, def.fade_out),
                           p.cell_offset_u, p.cell_offset_v, p.cell_scale_u, p.cell_scale_v});
    }
    SortFarToNear();

    const bool streaks = (def.flags & EMITTER_STREAKS) != 0;
    const bool rotating = !streaks && (def.flags & EMITTER_ROTATING) != 0;
    for (const t_sort_item& sorted : m_scratch) {
        const t_draw_item& item = m_items[sorted.index];
        const float t = item.t, size = item.size;
        const uint32_t colour = item.colour;
        if (streaks) {
            const Particle& p = *item.particle;
            const Vec3 trail = Vec3Sub(p.prev_position, p.position);
            const float trail_length = Length(trail);
            if (!(trail_length >= kMinTrail))
                continue;
            const float length = StreakShare(Length(p.velocity), def.speed_max) * def.streak_length;
            const float divisor_j = std::min(trail_length, def.streak_length);
            const Vec3 end = Vec3Add(p.position, Vec3Scale(trail, length / divisor_j));
            BuildRibbonQuad(batch, p.position, end, size, size, ctx->camera, colour, colour);
            continue;
        }
        t_particle_vertex quad[6];
        float c = 1.0f, s = 0.0f;
        if (rotating) {
            const Particle& p = *item.particle;
            const float angle = p.rot_start + t * (p.rot_end - p.rot_start);
            c = std::cos(angle);
            s = std::sin(angle);
        }
        for (int i = 0; i < 6; ++i) {
            const t_corner& corner = kCorners[kQuadOrder[i]];
            const Vec3 offset =
                rotating ? Mat34RotateVector(ctx->camera, Vec3(size * (c * corner.x + s * corner.y),
                                                               size * (c * corner.y - s * corner.x), corner.z))
                         : Vec3Scale(offsets[kQuadOrder[i]], size);
            const Vec3 at = Vec3Add(item.position, offset);
            quad[i] = {at.x, at.y, at.z, colour, corner.u * item.cell_scale_u + item.cell_offset_u,
                       corner.v * item.cell_scale_v + item.cell_offset_v};
        }
        PutParticleQuad(batch, quad);
    }

    t_render_stats& stats = *device->GetStats();
    stats[STAT_TRIANGLES] += 2 * list.Count();
    stats[STAT_VERTICES] += 6 * list.Count();
    if (batch)
        batch->EndBatch();
    return 1;
}

CEmitterRenderer& GetEmitterRenderer()
{
    static CEmitterRenderer renderer;
    return renderer;
}
