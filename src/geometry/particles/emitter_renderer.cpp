#include "geometry/particles/emitter_renderer.h"

#include "geometry/particles/emitter_def.h"
#include "geometry/particles/particle_finite.h"
#include "geometry/particles/particle_vertex.h"
#include "geometry/particles/psys_render_ctx.h"
#include "geometry/particles/ribbon_quad.h"
#include "render/particles/particle_stream.h"
#include "render/rend_device.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

constexpr size_t kInitialScratch = 1024;
constexpr float kLifeBias = 0.00001f;
constexpr float kMinTrail = 0.00001f;
constexpr float kMaxKey = 9.0e18f;
// The widest digit of the far-to-near sort's passes (2048 counts).
constexpr int kMaxDigitBits = 11;

// The billboard corners in camera space (distance 1 from the centre) with their coordinates.
struct t_corner {
    float x, y, z, u, v;
};
constexpr t_corner kCorners[4] = {{-0.70710677f, -0.70710677f, 0.0f, 0.0f, 1.0f},
                                  {0.70710677f, -0.70710677f, 0.0f, 1.0f, 1.0f},
                                  {0.70710677f, 0.70710677f, 0.0f, 1.0f, 0.0f},
                                  {-0.70710677f, 0.70710677f, 0.0f, 0.0f, 0.0f}};

// A billboard is worked out four lanes at a time: each lane computes what the scalar formulas
// compute, so the vertices are the same to the bit.
using t_float4 = float __attribute__((vector_size(16)));
using t_int4 = int32_t __attribute__((vector_size(16)));
using t_pair2 = uint64_t __attribute__((vector_size(16)));

// The corner coordinates u, v of corners 0 and 1, then of 2 and 3.
constexpr t_float4 kCornerUV[2] = {{kCorners[0].u, kCorners[0].v, kCorners[1].u, kCorners[1].v},
                                   {kCorners[2].u, kCorners[2].v, kCorners[3].u, kCorners[3].v}};

// A billboard's quad: the corners' positions (x, y, z, a spare lane) and coordinates.
struct t_billboard {
    t_float4 at[4];
    t_float4 uv[2];  // u, v of corners 0 and 1, then of 2 and 3
};

// Whether every position and coordinate is finite: v - v is +0 for a finite v and not a number
// for any other, and a sum of them has no bit set only when all are +0. (The spare lane is not a
// number only when the size is not finite, and then a position is not finite either.)
bool IsFiniteBillboard(const t_billboard& b)
{
    const t_float4 sum = (b.at[0] - b.at[0]) + (b.at[1] - b.at[1]) + (b.at[2] - b.at[2]) + (b.at[3] - b.at[3]) +
                         (b.uv[0] - b.uv[0]) + (b.uv[1] - b.uv[1]);
    uint64_t bits[2];
    std::memcpy(bits, &sum, sizeof(bits));
    return (bits[0] | bits[1]) == 0;
}

// One vertex: the corner's position with the colour in its spare lane, then its coordinates.
void WriteVertex(t_particle_vertex* out, const t_int4& corner, const float* uv)
{
    std::memcpy(out, &corner, 16);
    std::memcpy(&out->u, uv, 8);
}

// The billboard's six vertices (corners 0, 2, 1, 0, 3, 2, the order of PutParticleQuad's quads).
void WriteBillboard(const t_billboard& b, uint32_t colour, t_particle_vertex* out)
{
    const t_int4 keep = {-1, -1, -1, 0}, lane = {0, 0, 0, int32_t(colour)};
    const t_int4 corner[4] = {((t_int4)b.at[0] & keep) | lane, ((t_int4)b.at[1] & keep) | lane,
                              ((t_int4)b.at[2] & keep) | lane, ((t_int4)b.at[3] & keep) | lane};
    float uv[8];
    std::memcpy(uv, b.uv, sizeof(uv));
    WriteVertex(out, corner[0], uv);
    WriteVertex(out + 1, corner[2], uv + 4);
    WriteVertex(out + 2, corner[1], uv + 2);
    WriteVertex(out + 3, corner[0], uv);
    WriteVertex(out + 4, corner[3], uv + 6);
    WriteVertex(out + 5, corner[2], uv + 4);
}

// Puts the billboard into the stream as PutParticleQuad does (nothing for a quad that is not
// finite), straight into the open batch when it has room for the whole quad and more.
void PutBillboard(CParticleStream* batch, const t_billboard& b, uint32_t colour)
{
    if (!IsFiniteBillboard(b))
        return;
    auto* out = batch ? static_cast<t_particle_vertex*>(batch->GetBatch()) : nullptr;
    const bool room = out && batch->GetWritten() + 6 < batch->GetBatchVertices();
    // One place writes the vertices, so that it is inlined here.
    t_particle_vertex quad[6];
    WriteBillboard(b, colour, room ? out + batch->GetWritten() : quad);
    if (room)
        batch->SetWritten(batch->GetWritten() + 6);
    else
        PutParticleQuad(batch, quad);
}

// value rounded (halves up) and held to 0..255. Within the range truncation is the floor, so only
// values outside it (or not a number) take the floor and the clamp.
uint32_t RoundChannel(float value)
{
    const float half_up = value + 0.5f;
    if (half_up >= 0.0f && half_up < 256.0f)
        return uint32_t(half_up);
    return uint32_t(std::clamp(std::floor(half_up), 0.0f, 255.0f));
}

// Two colours blended channel by channel at t (0 to 1): c0 + t · (c1 - c0) a channel, the four
// channels in four lanes, those of the last pair kept (an emitter's particles mostly share their
// colours). A blend of two channels lies between them, within 0 to 255, so adding a half and
// truncating rounds it as RoundChannel does.
class CColourBlend {
public:
    uint32_t At(uint32_t c0, uint32_t c1, float t)
    {
        if (c0 != m_c0 || c1 != m_c1) {
            m_c0 = c0;
            m_c1 = c1;
            m_from = Channels(c0);
            m_span = Channels(c1) - m_from;
        }
        // Packed lowest channel first: each 64-bit half holds two channels of 0 to 255, the second
        // 32 bits up, so the half or'ed with itself shifted down by 24 has both in its low 16 bits.
        const t_int4 channel = __builtin_convertvector(m_from + t * m_span + 0.5f, t_int4);
        const t_pair2 pairs = (t_pair2)channel | ((t_pair2)channel >> 24);
        return uint32_t(pairs[0] & 0xFFFF) | uint32_t(pairs[1] & 0xFFFF) << 16;
    }

private:
    static t_float4 Channels(uint32_t c)
    {
        return t_float4{float(c & 0xFF), float((c >> 8) & 0xFF), float((c >> 16) & 0xFF), float(c >> 24)};
    }

    uint32_t m_c0 = 0, m_c1 = 0;
    t_float4 m_from = {}, m_span = {};  // the channels of c0, and c1 - c0
};

// An emitter's fading: the alpha channel faded in over the first fade_in of the life and out after
// fade_out, each through a reciprocal worked out once an emitter.
class CFade {
public:
    CFade(float fade_in, float fade_out)
        : m_in(fade_in), m_out(fade_out), m_in_scale(1.0f / fade_in), m_out_scale(1.0f / (1.0f - fade_out))
    {
    }

    uint32_t At(uint32_t colour, float t) const
    {
        float factor = 1.0f;
        if (t < m_in)
            factor = t * m_in_scale;
        else if (t > m_out)
            factor = 1.0f - (t - m_out) * m_out_scale;
        if (factor == 1.0f)
            return colour;
        const uint32_t alpha = RoundChannel(float(colour >> 24) * factor);
        return (colour & 0x00FFFFFFu) | (alpha << 24);
    }

private:
    float m_in, m_out, m_in_scale, m_out_scale;
};

// std::llround of a squared distance within 0 to kMaxKey, without the library call: in double the
// half added is exact (or too small to carry) and truncation rounds halves away from zero as
// llround does. Anything else (not a number) goes to llround.
int64_t RoundKey(float distance)
{
    if (distance >= 0.0f && distance <= kMaxKey)
        return int64_t(double(distance) + 0.5);
    return std::llround(distance);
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

// A stable sort by falling key: keys are never negative, so their complements rise as they fall.
// The complements less the smallest of them go through a least-significant-digit radix sort, which
// keeps equal keys in list order: as few passes as digits of up to kMaxDigitBits bits cover the span
// of the keys (one emitter's squared distances mostly need one or two), the bits shared out evenly
// between them so that no pass sorts on a few bits only.
void CEmitterRenderer::SortFarToNear(uint64_t low, uint64_t high)
{
    const int bits = m_scratch.empty() ? 0 : std::bit_width(high - low);
    if (bits == 0)
        return;
    const int passes = (bits + kMaxDigitBits - 1) / kMaxDigitBits;
    const int digit_bits = (bits + passes - 1) / passes;
    const uint64_t mask = (uint64_t(1) << digit_bits) - 1;
    m_counts.assign(size_t(passes) << digit_bits, 0);
    for (int pass = 0; pass < passes; ++pass) {
        uint32_t* counts = &m_counts[size_t(pass) << digit_bits];
        const int shift = pass * digit_bits;
        for (const t_sort_item& item : m_scratch)
            ++counts[((~uint64_t(item.key) - low) >> shift) & mask];
    }
    m_sorted.resize(m_scratch.size());
    for (int pass = 0; pass < passes; ++pass) {
        uint32_t* start = &m_counts[size_t(pass) << digit_bits];
        uint32_t sum = 0;
        for (uint64_t digit = 0; digit <= mask; ++digit) {
            const uint32_t count = start[digit];
            start[digit] = sum;
            sum += count;
        }
        const int shift = pass * digit_bits;
        for (const t_sort_item& item : m_scratch)
            m_sorted[start[((~uint64_t(item.key) - low) >> shift) & mask]++] = item;
        m_scratch.swap(m_sorted);
    }
}

int CEmitterRenderer::Render(const EmitterDef& def, TexHandle texture, const ParticleList& list, PSysRenderCtx* ctx)
{
    CRendDevice* device = ctx->device;
    CParticleStream* batch = ctx->batch;
    t_float4 offsets[4];
    for (int i = 0; i < 4; ++i) {
        const Vec3 offset = Mat34RotateVector(ctx->camera, Vec3(kCorners[i].x, kCorners[i].y, kCorners[i].z));
        offsets[i] = t_float4{offset.x, offset.y, offset.z, 0.0f};
    }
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
    // The lists take their largest size once; the walk writes by index.
    m_items.resize(size_t(list.Count()));
    m_scratch.resize(size_t(list.Count()));
    size_t gathered = 0;
    CColourBlend blend;
    const CFade fade(def.fade_in, def.fade_out);
    uint64_t low = ~uint64_t(0), high = 0;  // the smallest and largest complement of a key
    for (const t_particle_node* r = list.Head(); r; r = r->next) {
        const Particle& p = r->particle;
        if (!IsFiniteParticleVec(p.position))
            continue;
        const float divisor = p.life + kLifeBias;
        if (!(divisor > 0.0f))
            continue;
        const float t = std::max((ctx->time - p.birth_time) / divisor, 0.0f);
        if (!(t <= 1.0f))
            continue;
        const Vec3 d = Vec3Sub(p.position, eye);
        const float distance = std::min(d.x * d.x + d.y * d.y + d.z * d.z, kMaxKey);
        const int64_t key = RoundKey(distance);
        low = std::min(low, ~uint64_t(key));
        high = std::max(high, ~uint64_t(key));
        m_scratch[gathered] = {key, uint32_t(gathered)};
        m_items[gathered] = {&p, p.position, t, p.size_start + t * (p.size_end - p.size_start),
                             fade.At(blend.At(p.color_start, p.color_end, t), t),
                             p.cell_offset_u, p.cell_offset_v, p.cell_scale_u, p.cell_scale_v};
        ++gathered;
    }
    m_scratch.resize(gathered);
    SortFarToNear(low, high);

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
        float c = 1.0f, s = 0.0f;
        if (rotating) {
            const Particle& p = *item.particle;
            const float angle = p.rot_start + t * (p.rot_end - p.rot_start);
            c = std::cos(angle);
            s = std::sin(angle);
        }
        const t_float4 position = {item.position.x, item.position.y, item.position.z, 0.0f};
        const t_float4 scale = {item.cell_scale_u, item.cell_scale_v, item.cell_scale_u, item.cell_scale_v};
        const t_float4 cell = {item.cell_offset_u, item.cell_offset_v, item.cell_offset_u, item.cell_offset_v};
        t_billboard billboard;
        billboard.uv[0] = kCornerUV[0] * scale + cell;
        billboard.uv[1] = kCornerUV[1] * scale + cell;
        if (rotating) {
            for (int i = 0; i < 4; ++i) {
                const t_corner& k = kCorners[i];
                const Vec3 offset = Mat34RotateVector(
                    ctx->camera, Vec3(size * (c * k.x + s * k.y), size * (c * k.y - s * k.x), k.z));
                billboard.at[i] = position + t_float4{offset.x, offset.y, offset.z, 0.0f};
            }
        } else {
            billboard.at[0] = position + offsets[0] * size;
            billboard.at[1] = position + offsets[1] * size;
            billboard.at[2] = position + offsets[2] * size;
            billboard.at[3] = position + offsets[3] * size;
        }
        PutBillboard(batch, billboard, colour);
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
