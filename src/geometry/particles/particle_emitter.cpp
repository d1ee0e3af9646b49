#include "geometry/particles/particle_emitter.h"

#include "foundation/random/mt_random.h"
#include "foundation/util/int_hash.h"

#include <cmath>
#include <limits>

namespace {

constexpr float kMaxStepDt = 0.2f;
constexpr float kDegToRad = 3.1415927f / 180.0f;
// Cells beyond this are not told apart (keeps the truncation of frame_rate * age defined).
constexpr float kMaxCell = 1.0e6f;

// std::fmin and std::fmax written out (the first value on a tie, the other one beside a NaN), so
// that a particle's step (its speed, cell and the box) costs no library calls.
float MinOf(float x, float y) { return (x <= y || std::isnan(y)) ? x : y; }
float MaxOf(float x, float y) { return (x >= y || std::isnan(y)) ? x : y; }

// The box of a step's particles, grown on x, y and z (and a spare lane) at once, each lane as
// t_particle_box::Extend grows its axis. The step's positions are finite, so only the half is tested.
class CStepBox {
public:
    void Extend(const Vec3& point, float half)
    {
        if (!(half - half == 0.0f))
            return;
        const t_lanes at = {point.x, point.y, point.z, 0.0f};
        const t_lanes below = at - half, above = at + half;
        m_low = below < m_low ? below : m_low;
        m_high = above > m_high ? above : m_high;
    }

    t_particle_box Box() const
    {
        t_particle_box box;
        box.min = Vec3(m_low[0], m_low[1], m_low[2]);
        box.max = Vec3(m_high[0], m_high[1], m_high[2]);
        return box;
    }

private:
    using t_lanes = float __attribute__((vector_size(16)));
    static t_lanes Lanes(const Vec3& v) { return t_lanes{v.x, v.y, v.z, 0.0f}; }

    t_lanes m_low = Lanes(t_particle_box().min), m_high = Lanes(t_particle_box().max);
};

// Columns and rows of the texture grid, each at least 1.
struct t_grid {
    int cols;
    int rows;
    explicit t_grid(const EmitterDef& def)
        : cols(def.last_col >= def.first_col ? def.last_col - def.first_col + 1 : 1),
          rows(def.last_row >= def.first_row ? def.last_row - def.first_row + 1 : 1)
    {
    }
    int Cells() const { return cols * rows; }
};

// The colour with its alpha byte replaced by alpha * 255 rounded (held to 0..255).
uint32_t WithAlpha(uint32_t color, float alpha)
{
    float a = std::nearbyint(alpha * 255.0f);
    uint32_t byte = a >= 255.0f ? 255u : a > 0.0f ? uint32_t(a) : 0u;
    return (color & 0x00FFFFFFu) | (byte << 24);
}

// Points the particle at the texture cell (column, row) of the grid.
void SetCell(Particle& p, const t_grid& grid, int column, int row)
{
    p.cell_offset_u = float(column) / float(grid.cols);
    p.cell_offset_v = float(row) / float(grid.rows);
    p.cell_scale_u = 1.0f / float(grid.cols);
    p.cell_scale_v = 1.0f / float(grid.rows);
}

// The random direction of dir_mode 1: each component in [-1, 1], then normalised unless tiny.
Vec3 RandomDirection()
{
    Vec3 d(RandRange(-1.0f, 1.0f), RandRange(-1.0f, 1.0f), RandRange(-1.0f, 1.0f));
    float length = Vec3Length(d);
    return length < 0.00001f ? d : Vec3Scale(d, 1.0f / length);
}

// A direction within the cone of half-angle `degrees` about the axis (0 X, 1 Y, 2 Z), local.
Vec3 ConeDirection(float degrees, int axis)
{
    float theta = degrees * kDegToRad;
    float phi = ParticleUniform() * 6.2831855f;
    float h = 1.0f - (1.0f - std::cos(theta)) * ParticleUniform();
    float s = std::sqrt(std::fmax(0.0f, 1.0f - h * h));
    float a = s * std::cos(phi);
    float b = s * std::sin(phi);
    switch (axis) {
    case 0:
        return Vec3(h, a, b);
    case 1:
        return Vec3(a, h, b);
    default:
        return Vec3(a, b, h);
    }
}

} // namespace

void t_particle_box::Join(const t_particle_box& other)
{
    if (other.IsEmpty())
        return;
    for (int i = 0; i < 3; ++i) {
        Vec3At(min, i) = std::fmin(Vec3Get(min, i), Vec3Get(other.min, i));
        Vec3At(max, i) = std::fmax(Vec3Get(max, i), Vec3Get(other.max, i));
    }
}

CParticleEmitter::CParticleEmitter(const EmitterDef& def, std::unique_ptr<EmissionDomain> domain)
    : m_def(def), m_domain(std::move(domain))
{
    SetTexture(0);
}

void CParticleEmitter::SetTexture(TexHandle texture)
{
    m_texture = texture;
    m_batch_key = WangHash32(uint32_t(m_def.src_blend)) ^ WangHash32(uint32_t(m_def.dst_blend)) ^ WangHash32(texture);
}

void CParticleEmitter::Advance(float now, float start_time, const Matrix44& transform, ParticleList& list,
                               t_particle_box* system_box)
{
    if (!m_domain)
        return;
    int first = m_last_step < 0.0f;
    if (first)
        m_last_step = now;
    float dt = std::fmin(now - m_last_step, kMaxStepDt);
    int ran = Step(now, dt, first, start_time, transform, list);
    if (ran && !m_step_box.IsEmpty()) {
        system_box->Join(m_step_box);
        m_kept_box = m_step_box;
    } else if (!m_kept_box.IsEmpty() && !list.IsEmpty()) {
        system_box->Join(m_kept_box);
    }
    if (ran)
        m_last_step = now;
}

int CParticleEmitter::Step(float now, float dt, int first, float start_time, const Matrix44& transform,
                           ParticleList& list)
{
    // An update_rate of 0 or below (or not a number) steps every time.
    if (!first && m_def.update_rate > 0.0f && dt < 1.0f / (m_def.update_rate + 0.00001f))
        return 0;
    const t_grid grid(m_def);
    const int cells = grid.Cells();
    const bool hold_last = (m_def.flags & EMITTER_HOLD_LAST) != 0;
    const float life_extra = (m_def.flags & EMITTER_LONG_LIFE) ? 0.5f : 0.0f;
    // What the walk reads of the definition, and the box it grows, in locals: the particles' floats
    // could otherwise alias them, and every write to a particle would read them again.
    const Vec3 velocity_change = Vec3Scale(m_def.acceleration, dt);
    const float max_speed = m_def.max_speed, keep = 1.0f - m_def.drag;
    // A squared speed at or below max_speed² has a speed at or below max_speed (the square root
    // rounds to max_speed at most); with a finite square only.
    const float max_speed_sq = max_speed * max_speed;
    const bool slow_stay = keep == 1.0f && max_speed > 0.0f && max_speed_sq <= std::numeric_limits<float>::max();
    const bool animated = m_def.frame_mode == 0;
    const float frame_rate = m_def.frame_rate;
    const int first_col = m_def.first_col, first_row = m_def.first_row;
    CStepBox box;

    list.Rewind();
    while (t_particle_node* node = list.Cursor()) {
        Particle& p = node->particle;
        float age = now - p.birth_time;
        float life = p.life + life_extra;
        // Dies past its life; a life of 0 or below dies at its first step.
        if (!(life > 0.0f) || !(age <= life)) {
            list.RemoveAtCursor();
            continue;
        }
        p.prev_position = p.position;
        Vec3AddTo(p.position, Vec3Scale(p.velocity, dt));
        Vec3AddTo(p.velocity, velocity_change);
        // The velocity keeps its direction at the speed min(speed, max_speed) · (1 - drag), at least 0.
        // Without drag a velocity within the limit keeps its speed: it stays as it is.
        const float speed_sq = Vec3LengthSq(p.velocity);
        if (!(slow_stay && speed_sq <= max_speed_sq)) {
            const float speed = Sqrtf(speed_sq);
            if (speed > 0.0f)
                p.velocity = Vec3Scale(p.velocity, MaxOf(0.0f, MinOf(speed, max_speed) * keep) / speed);
        }
        // A position that was not finite is not finite after the move either: both go here.
        if (!IsFiniteParticleVec(p.position)) {
            list.RemoveAtCursor();
            continue;
        }
        if (animated) {
            // Within 0 to kMaxCell (MaxOf takes 0 for not a number).
            const float frame = MinOf(MaxOf(frame_rate * age, 0.0f), kMaxCell);
            int cell = int(frame);
            if (hold_last && cell > cells - 1)
                cell = cells - 1;
            if (cell != p.cell) {
                SetCell(p, grid, first_col + cell % grid.cols, first_row + cell / grid.cols);
                p.cell = uint8_t(cell % cells);
            }
        }
        box.Extend(p.position, p.size_end * 0.5f);
        list.Advance();
    }
    m_step_box = box.Box();

    if (now - m_last_emit > m_def.emit_period) {
        bool emit;
        switch (m_def.emission_mode) {
        case 1:
            emit = !m_emitted;
            break;
        case 0:
            emit = now - start_time <= m_def.duration || !m_emitted;
            break;
        default:
            emit = true;
            break;
        }
        if (emit) {
            Burst(now, transform, list);
            m_last_emit = now;
        }
    }
    return 1;
}

void CParticleEmitter::Burst(float now, const Matrix44& transform, ParticleList& list)
{
    if (!m_domain || !m_domain->Prepare(0))
        return;
    for (int i = 0; i < m_def.emit_count; ++i) {
        // The test comes before each addition, so a full list can reach max_particles + 1.
        if (list.Count() > m_def.max_particles)
            break;
        Vec3 point, direction;
        m_domain->Sample(m_def.range_min, m_def.range_max, &point, &direction);
        Particle p = CreateParticle(point, direction, now, transform);
        if (!IsFiniteParticleVec(p.position))
            continue;
        m_step_box.Extend(p.position, p.size_end * 0.5f);
        list.Add(p);
    }
    m_emitted = 1;
}

Particle CParticleEmitter::CreateParticle(const Vec3& point, const Vec3& direction, float now,
                                          const Matrix44& transform) const
{
    const EmitterDef& d = m_def;
    Particle p;
    p.position = Vec3Add(transform.TransformPoint(point), Mat34RotateVector(transform, d.offset));
    p.prev_position = p.position;
    float speed = RandRange(d.speed_min, d.speed_max);
    Vec3 heading;
    if (d.dir_mode == 1)
        heading = RandomDirection();
    else if (d.dir_mode == 2 && d.cone_axis >= 0 && d.cone_axis <= 2)
        heading = Mat34RotateVector(transform, ConeDirection(d.cone_angle, d.cone_axis));
    else
        heading = Mat34RotateVector(transform, direction);
    p.velocity = Vec3Scale(heading, speed);
    p.birth_time = now;
    p.life = RandRange(d.life_min, d.life_max);
    p.size_start = RandRange(d.size_start_min, d.size_start_max);
    p.size_end = RandRange(d.size_end_min, d.size_end_max);
    p.rot_start = RandRange(d.rot_min, d.rot_max) / 180.0f * 3.1415927f;
    p.rot_end = p.rot_start + RandRange(d.spin_min, d.spin_max) / 180.0f * 3.1415927f;
    p.color_start = WithAlpha(d.color_start, d.alpha_start);
    p.color_end = WithAlpha(d.color_end, d.alpha_end);

    const t_grid grid(d);
    if (d.frame_mode == 1) {
        int column = d.first_col + int(std::floor(ParticleUniform() * float(grid.cols - 1) + 0.5f));
        int row = d.first_row + int(std::floor(ParticleUniform() * float(grid.rows - 1) + 0.5f));
        SetCell(p, grid, column, row);
    } else {
        // frame_mode 0 starts at the first cell; other modes stay on it.
        SetCell(p, grid, d.first_col, d.first_row);
    }
    p.cell = 0;
    return p;
}

int CParticleEmitter::IsFinished(float now, float start_time, const ParticleList& list) const
{
    if (!m_domain)
        return 0;
    switch (m_def.emission_mode) {
    case 1:
        return m_emitted && list.IsEmpty();
    case 0:
        return now - start_time > m_def.duration;
    default:
        return 0;
    }
}

int CParticleEmitter::HasZeroDuration() const
{
    return m_def.emission_mode == 0 && m_def.duration < kMinContinuousDuration;
}

void CParticleEmitter::Restart()
{
    m_last_emit = 0.0f;
    m_emitted = 0;
}
