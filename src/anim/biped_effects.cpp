// Hit reactions and weapon recoil of the biped: effect entries posted on a
// context, kept in one process-wide pool with stable indices (each context
// links its own entries in order), each living for a time window with the
// envelope sin(π u²). Hits and follow-up pushes bend the chain above the
// role hit; recoil entries feed the arm solve and may spawn a follow-up push.
#include "anim/biped.h"
#include "anim/biped_math.h"
#include "foundation/math/heading.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One pool slot: the entry and its links in its context's list (or the free list through next).
struct t_slot {
    CMAnimNodeBiped::t_effect effect;
    int32_t prev = -1;
    int32_t next = -1;
};

// The shared pool: grows by doubling from 64 entries; freed slots are reused first.
struct t_effect_pool {
    // Growth may move the slots, so a reference into the pool is good only until the next Take,
    // while an index stays valid.
    std::vector<t_slot> slots;
    // Head of the free list, -1 when no freed slot is waiting.
    int32_t free = -1;

    int32_t Take(const CMAnimNodeBiped::t_effect& effect)
    {
        int32_t index = free;
        if (index >= 0) {
            free = slots[size_t(index)].next;
        } else {
            if (slots.size() == slots.capacity())
                slots.reserve(std::max<size_t>(64, 2 * slots.capacity()));
            index = int32_t(slots.size());
            slots.emplace_back();
        }
        // Overwriting the whole slot also drops the links left from its earlier use.
        slots[size_t(index)] = t_slot{effect, -1, -1};
        return index;
    }
    // The slot must already be unlinked from its context's list. Giving the same index twice in a
    // row would make the slot its own successor in the free list.
    void Give(int32_t index)
    {
        slots[size_t(index)].next = free;
        free = index;
    }
};

t_effect_pool& Pool()
{
    static t_effect_pool pool;
    return pool;
}

t_slot& Slot(int32_t index) { return Pool().slots[size_t(index)]; }

} // namespace

// ---- the context's list ----

CMAnimBipedCtx::~CMAnimBipedCtx()
{
    m_snapshot_poses.Free();
    m_target_poses.Free();
    // The pool outlives the context, so its entries have to be handed back one by one.
    while (m_effect_head >= 0)
        RemoveEffect(m_effect_head);
}

int32_t CMAnimBipedCtx::NextEffect(int32_t index) const { return Slot(index).next; }

CMAnimNodeBiped::t_effect& CMAnimBipedCtx::Effect(int32_t index) { return Slot(index).effect; }

// In an empty list the tail is -1, which InsertEffectAfter takes as an insertion at the front.
int32_t CMAnimBipedCtx::AppendEffect(const CMAnimNodeBiped::t_effect& effect)
{
    return InsertEffectAfter(m_effect_tail, effect);
}

// Links a new entry behind at, or at the front when at is -1. Inserting 9 behind 3 in the list 3,
// 7 sets 3's next and 7's prev to 9; behind the last entry, the tail becomes 9 instead. The effect
// passed in must not be a reference into the pool, since Take may move the slots before copying
// it.
int32_t CMAnimBipedCtx::InsertEffectAfter(int32_t at, const CMAnimNodeBiped::t_effect& effect)
{
    const int32_t index = Pool().Take(effect);
    const int32_t next = at >= 0 ? Slot(at).next : m_effect_head;
    Slot(index).prev = at;
    Slot(index).next = next;
    (at >= 0 ? Slot(at).next : m_effect_head) = index;
    (next >= 0 ? Slot(next).prev : m_effect_tail) = index;
    ++m_effect_count;
    return index;
}

int32_t CMAnimBipedCtx::RemoveEffect(int32_t index)
{
    // Both links are read before Give reuses next for the free list. The successor is returned so
    // that a caller can remove entries while walking the list.
    const int32_t prev = Slot(index).prev, next = Slot(index).next;
    (prev >= 0 ? Slot(prev).next : m_effect_head) = next;
    (next >= 0 ? Slot(next).prev : m_effect_tail) = prev;
    --m_effect_count;
    Pool().Give(index);
    return next;
}

// Posts a recoil that starts now and returns its index, or -1 for a row outside 0 to 3. Its end
// and strength are filled in by StepEffect from the m_impact row.
int32_t CMAnimBipedCtx::AddRecoil(int32_t row, int32_t part)
{
    if (row < 0 || row > 3)
        return -1;
    CMAnimNodeBiped::t_effect effect;
    effect.kind = CMAnimNodeBiped::t_effect::kRecoil;
    effect.start = m_time;
    effect.part = part;
    effect.row = row;
    return AppendEffect(effect);
}

int CMAnimBipedCtx::AddImpact(int32_t bone, const Vec3& point, const Vec3& dir, int32_t row)
{
    if (!m_roles_built || row < 0 || row > 3)
        return 0;
    const int16_t* found = std::find(m_roles, m_roles + BIPED_ROLE_COUNT, int16_t(bone));
    // Roles without a bone hold -1 after Reset, so a negative bone could otherwise match one of
    // them.
    if (bone < 0 || found == m_roles + BIPED_ROLE_COUNT)
        return 0;
    CMAnimNodeBiped::t_effect effect;
    effect.kind = CMAnimNodeBiped::t_effect::kHit;
    effect.start = m_time;
    effect.role = int32_t(found - m_roles);
    effect.point = point;
    effect.dir = dir;
    effect.row = row;
    AppendEffect(effect);
    return 1;
}

// ---- processing ----

float CMAnimNodeBiped::StepEffect(CMAnimBipedCtx& ctx, int32_t index, int32_t* next)
{
    t_effect& effect = ctx.Effect(index);
    const float t = ctx.m_time;
    // An unset end marks the first step of an entry. Recoil takes strength and duration from
    // columns 0 and 1 of its row, a hit from columns 4 and 5; follow-up pushes arrive with their
    // end already set.
    if (effect.end == kBipedUnset) {
        const float* row = m_impact[effect.row];
        const bool recoil = effect.kind == t_effect::kRecoil;
        effect.end = effect.start + (recoil ? row[1] : row[5]);
        (recoil ? effect.strength : effect.amp) = recoil ? row[0] : row[4];
    }
    // Both ends of the window are inclusive. Outside it the entry is removed and its index must
    // not be used again, which the negative result tells the caller; time that jumps back before
    // the start removes it too.
    if (effect.end < t || t < effect.start) {
        *next = ctx.RemoveEffect(index);
        return -1.0f;
    }
    *next = ctx.NextEffect(index);
    const float span = effect.end - effect.start;
    if (span <= 0.0f)
        return 0.0f;  // a window of no length has no swell
    // u falls from 1 to 0 over the window. The swell peaks where u² is 0.5, at about 29% of the
    // window, so it rises quickly and fades slowly.
    const float u = 1.0f - (t - effect.start) / span;
    return std::sin(kBipedPi * u * u);
}

void CMAnimNodeBiped::CollectRecoil(CMAnimBipedCtx& ctx, const CManimBuffer::t_frame& frame, float sums[3])
{
    sums[0] = sums[1] = sums[2] = 0.0f;
    for (int32_t i = ctx.FirstEffect(); i >= 0;) {
        // This is a copy because the insertion below may move the pool's slots.
        const t_effect effect = ctx.Effect(i);
        if (effect.kind != t_effect::kRecoil) {
            i = ctx.NextEffect(i);
            continue;
        }
        // The end is unset only until StepEffect has run, so testing it first spawns the follow-up
        // once per recoil. Only rows 0 and 1 have one.
        if (effect.end == kBipedUnset && effect.row <= 1) {
            t_effect push;
            push.kind = t_effect::kFollowUp;
            push.start = ctx.m_time;
            push.end = ctx.m_time + m_impact[effect.row][3];
            push.amp = m_impact[effect.row][2];
            push.role = BIPED_R_UPPERARM;
            Matrix44 arm;
            GetAccumulatedNode(BIPED_R_UPPERARM, frame, &arm);
            push.point = arm.GetTranslation();
            push.dir = Vec3(0.0f, 0.0f, -1.0f);
            // The push lands right behind the recoil, so this loop meets it next and skips it by
            // its kind; ApplyImpacts handles it in pass 1.
            ctx.InsertEffectAfter(i, push);
        }
        const int32_t current = i;
        const float envelope = StepEffect(ctx, current, &i);
        if (envelope < 0.0f)
            continue;
        // The strength is read from the pool, since the copy was taken before StepEffect filled it
        // in.
        const float value = envelope * ctx.Effect(current).strength;
        if (effect.part == 0 || effect.part == 1) {
            sums[effect.part] += value;
        } else {
            for (int k = 0; k < 3; ++k)
                sums[k] += value;
        }
    }
}

// Pass 1 applies the follow-up pushes and any other pass the hits, so the caller can place the two
// at different points of its pose work.
void CMAnimNodeBiped::ApplyImpacts(CMAnimBipedCtx& ctx, CManimBuffer::t_frame& frame, int pass)
{
    const int32_t kind = pass == 1 ? t_effect::kFollowUp : t_effect::kHit;
    for (int32_t i = ctx.FirstEffect(); i >= 0;) {
        if (ctx.Effect(i).kind != kind) {
            i = ctx.NextEffect(i);
            continue;
        }
        // StepEffect moves i on to the successor, so the entry's own index is kept for reading it
        // afterwards.
        const int32_t current = i;
        const float envelope = StepEffect(ctx, current, &i);
        if (envelope >= 0.0f)
            ApplyHit(ctx, frame, ctx.Effect(current), envelope);
    }
}

// Returns null when the role has no bone, the bone lies beyond the frame or its pose is not valid.
// The error is reported once per context until Reset, not on every frame.
CMAnimBonePose* CMAnimNodeBiped::PoseOf(CMAnimBipedCtx& ctx, CManimBuffer::t_frame& frame, int role)
{
    const int bone = RoleBone(role);
    if (bone >= 0 && bone < frame.count && (frame.poses[bone].flags & CMAnimBonePose::kValid))
        return &frame.poses[bone];
    if (!ctx.m_pose_missing)
        CMAnimNode::Error("CMAnimNodeBiped: no pose for the bone \"%s\"", g_role_names[role]);
    ctx.m_pose_missing = 1;
    return nullptr;
}

// Moves the hit point towards a target along the push by turning the joints above it, each by a
// share of the angle it would need alone. With an amp of 1 and an envelope of 0.5 the target lies
// 1.5 units away.
void CMAnimNodeBiped::ApplyHit(CMAnimBipedCtx& ctx, CManimBuffer::t_frame& frame, const t_effect& effect,
                               float envelope)
{
    const float dir_length = Vec3Length(effect.dir);
    if (dir_length <= 0.0f || effect.role < 0 || effect.role >= BIPED_ROLE_COUNT)
        return;
    const Vec3 dir = Vec3DivScalar(effect.dir, dir_length);
    const Vec3 push = Vec3Scale(dir, 3.0f * envelope * effect.amp);
    const Vec3 target = Vec3Add(effect.point, push);

    // The chain above the role hit, through the fixed parent table, until 5 units are covered.
    struct {
        int role;
        float length;
    } chain[BIPED_ROLE_COUNT];
    int count = 0;
    float sum = 0.0f;
    Vec3 previous = effect.point;
    // The sum is tested before each joint, so the last one may overshoot: distances of 2, 2 and 3
    // give three joints and a sum of 7.
    for (int role = effect.role; role >= 0 && sum < 5.0f; role = g_role_parents[role]) {
        Matrix44 m;
        GetAccumulatedNode(role, frame, &m);
        const float length = Vec3Length(Vec3Sub(m.GetTranslation(), previous));
        chain[count++] = {role, length};
        sum += length;
        previous = m.GetTranslation();
    }
    if (sum < 0.001f)
        return;
    // Distances 2, 2 and 3 get shares of 2/7, 2/7 and 3/7. A chain that ends at 4 units is still
    // divided by 5, so its shares add up to only 0.8.
    const float shared = std::max(sum, 5.0f);
    for (int k = 0; k < count; ++k) {
        CMAnimBonePose* pose = PoseOf(ctx, frame, chain[k].role);
        if (!pose)
            continue;
        Matrix44 m, parent;
        GetAccumulatedNode(chain[k].role, frame, &m, &parent);
        const Vec3 from_hit = Vec3Sub(m.GetTranslation(), effect.point);
        const Vec3 from_target = Vec3Sub(m.GetTranslation(), target);
        if (Vec3LengthSq(from_hit) <= 0.0f || Vec3LengthSq(from_target) <= 0.0f)
            continue;
        const Vec3 v = Vec3GetNormalized(from_hit), w = Vec3GetNormalized(from_target);
        const Vec3 axis = Vec3Cross(v, dir);
        // A push along the line from hit point to joint gives no usable axis, and turning the
        // joint could not follow it.
        if (Vec3Length(axis) <= 0.001f)
            continue;
        // Rounding can take the dot product of two unit vectors just past 1, where acos gives NaN.
        // A joint 3 units away with a sideways push of 1.5 sees about 26.6°; with a length of 3
        // out of 6 it turns 13.3°.
        const float angle = std::acos(std::clamp(Vec3Dot(v, w), -1.0f, 1.0f)) * chain[k].length / shared;
        // The turn moves the hit point along the push.
        BipedTurnKeyInParent(*pose, Vec3GetNormalized(BipedToFrame(parent, axis)), angle);
    }
    // The parent table ran out before 5 units were covered, so the root is shifted by the full
    // push as well. Its position is relative to its parent, hence the conversion.
    if (sum < 5.0f) {
        if (CMAnimBonePose* root = PoseOf(ctx, frame, BIPED_ROOT)) {
            Matrix44 m, parent;
            GetAccumulatedNode(BIPED_ROOT, frame, &m, &parent);
            root->position = Vec3Add(root->position, BipedToFrame(parent, push));
        }
    }
}
