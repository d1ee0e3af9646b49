// The player mover: its life, its bodies and updaters, the simple operations of its interfaces,
// the placement before each sub-step and the read-back after it, the render interpolation and the
// height above the ground.
#include "quorv/playermover/quorv_player_mover.h"

#include "collide/fast_math.h"
#include "foundation/kernel/assert.h"
#include "foundation/math/approach.h"
#include "foundation/math/matrix_utils.h"
#include "foundation/math/smooth_cd.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/sim/quorv_colcache.h"
#include "quorv/sim/quorv_sim_ctx.h"

#include <cmath>

// Keeps a player transform whose origin is at the feet and exchanges it with three bodies centred
// at half height. Init makes the bodies and registers the updaters. In each sub-step PreStep
// applies input and places the bodies around m_transform, the contact callback drives the
// character body, and PostStep reads that body back into m_transform and m_velocity. The ground
// state in m_flags links the stages: it decides which velocity is handed over, how height is
// corrected and which move-state changes are announced. Release undoes Init and copes with a
// half-finished one.
CRTTI CQuorvPlayerMover::ms_rtti("CQuorvPlayerMover", sizeof(CQuorvPlayerMover), &CPhysObjBase::ms_rtti,
                                 &CQuorvPointTracker::ms_rtti, BaseOffsetOf<CQuorvPlayerMover, CQuorvPointTracker>());

namespace {

constexpr const char* kPlayerMoverSource = "plugins/core_physics/quorv/playermover/quorv_playermover";
// The ground follows the last ground point at most this fast (units per second).
constexpr float kHeightFollowSpeed = 50.0f;
// Smooth times of the rendered height on the ground and in the air.
constexpr float kSmoothGround = 0.02f;
constexpr float kSmoothAir = 0.01f;
// Interpolation needs two frames at least this far apart.
constexpr float kMinFrameGap = 0.001f;
// The clearance ray reaches this far below the feet.
constexpr float kClearanceReach = 200.0f;
// The clearance ray: both grids, thick, group filter.
constexpr uint32_t kClearanceRayFlags = 0x63;

} // namespace

CQuorvPlayerMover::CQuorvPlayerMover(CQuorvSimCtx* ctx, int32_t create_flags)
    : CPhysAgentPlayer(create_flags), m_ctx(ctx)
{
    if (!m_ctx)
        AssertFailed(kPlayerMoverSource, __LINE__);
    m_transform.SetIdentity();
    m_smoothedTM.SetIdentity();
    m_prevInterpTM.SetIdentity();
    m_curInterpTM.SetIdentity();
    ResetParameters();
    m_overrideDeadline = kUnset;
    m_prevTime = m_curTime = kUnset;
    m_flags &= ~kTransformLock;
    m_worldBody = CObjRef();
}

CQuorvPlayerMover::~CQuorvPlayerMover()
{
    // Release calls into m_ctx to destroy bodies and unlist updaters that point back at this
    // mover, so the context must still be alive here.
    Release();
    CQuorvPointTracker::Free();
}

void CQuorvPlayerMover::ResetParameters()
{
    m_gravity = Vec3(0.0f, -200.0f, 0.0f);
    m_velocity = m_clippedMove = m_moveVelocity = Vec3();
    m_radius = 4.0f;
    m_height = m_standingHeight = 18.0f;
    // Ground state and move state start out matching in the air, so the first PostStep that finds
    // ground announces kLanded.
    SetGroundState(kAirborne);
    m_moveState = kMoveAir;
    m_jumpSpeed = 80.0f;
    m_acceleration = 500.0f;
    m_turnRate = 0.1f;
    m_walkSpeed = 60.0f;
    m_minGroundNormalY = 0.5f;
    m_airControl = 1.5f;
    m_groundLineActive = 0;
    m_smoothingStarted = 0;
    m_smoothSpeed = 0.0f;
    // An x of kUnset alone marks the point as absent; PostStep tests only x before following the
    // ground height.
    m_lastGroundPoint = Vec3(kUnset, kUnset, kUnset);
}

int CQuorvPlayerMover::Init()
{
    if (!m_ctx) {
        AssertFailed(kPlayerMoverSource, __LINE__);
        return 0;
    }
    // The parameters must be reset before the shapes are made, because ResetSize and the ellipsoid
    // below read m_radius and m_height. With the defaults both get half sizes (4, 9, 4).
    Release();
    ResetParameters();
    m_sensorBody = static_cast<CQuorvRBody*>(m_ctx->CreatePhysObj(PHT_RIGID, 1));
    m_boxBody = static_cast<CQuorvRBody*>(m_ctx->CreatePhysObj(PHT_RIGID, 1));
    m_characterBody = static_cast<CQuorvRBody*>(m_ctx->CreatePhysObj(PHT_RIGID, 4));
    if (!m_sensorBody || !m_boxBody || !m_characterBody) {
        AssertFailed(kPlayerMoverSource, __LINE__);
        Release();
        return 0;
    }
    m_ctx->SetBodyFlags(m_sensorBody, kSensorBodyFlags);
    m_sensorBody->SetCategoryMask(kMoverSurface);

    m_ctx->SetBodyFlags(m_boxBody, kBoxBodyFlags);
    m_boxBody->SetCollidesWith(1, 0);
    m_boxBody->SetNoContacts();
    m_boxBody->SetCategoryMask(kMoverSurface);
    ResetSize();

    m_characterBody->SetPrimitiveEllipsoid(Vec3(m_radius, m_height * 0.5f, m_radius));
    m_characterBody->SetMass(kCharacterMass);
    m_characterBody->SetInertiaScale(kCharacterInertiaScale);
    m_characterBody->SetFrictionElasticity(0.0f, 0.0f);
    m_characterBody->SetCategoryMask(kMoverSurface);
    // The callback casts this value straight back to CQuorvPlayerMover*, so it must be passed as
    // exactly that pointer type and stay valid as long as the body can report contacts.
    m_characterBody->SetContactCallback(&CQuorvPlayerMover::ContactCallback, reinterpret_cast<uintptr_t>(this));
    m_characterBody->SetSleepThreshold(kCharacterSleepThreshold);

    m_preStepUpdater = new CQuorvPlayerPreStepUpdater(this);
    m_postStepUpdater = new CQuorvPlayerPostStepUpdater(this);
    m_probeUpdater = new CQuorvPlayerProbeUpdater(this);
    // The chain stops at the first failure, leaving later updaters made but unlisted; Release
    // tells them apart by m_list_entry.
    if (!m_ctx->AddPreStepUpdater(m_preStepUpdater) || !m_ctx->AddPostStepUpdater(m_postStepUpdater) ||
        !m_ctx->AddPrePhysicsUpdater(m_probeUpdater)) {
        AssertFailed(kPlayerMoverSource, __LINE__);
        Release();
        return 0;
    }
    return 1;
}

void CQuorvPlayerMover::Release()
{
    if (!m_ctx)
        return;
    // Addresses of the members are used so that each one is nulled after its body goes. That makes
    // a second Release harmless and lets PreStep and PostStep see that there is nothing to move.
    CQuorvRBody** bodies[3] = {&m_sensorBody, &m_boxBody, &m_characterBody};
    for (CQuorvRBody** body : bodies) {
        if (*body)
            m_ctx->DestroyPhysObj(*body);
        *body = nullptr;
    }
    // An updater that was never listed (a failed Init) is deleted without a removal.
    auto drop = [this](IQuorvStepListener** updater, int (CQuorvSimCtx::*remove)(IQuorvStepListener*)) {
        if (!*updater)
            return;
        // A list entry of -1 means not listed. A listed updater is removed before the delete, or
        // the context would keep a pointer to freed memory.
        if ((*updater)->m_list_entry != -1 && !(m_ctx->*remove)(*updater))
            AssertFailed(kPlayerMoverSource, __LINE__);
        delete *updater;
        *updater = nullptr;
    };
    drop(&m_preStepUpdater, &CQuorvSimCtx::RemovePreStepUpdater);
    drop(&m_postStepUpdater, &CQuorvSimCtx::RemovePostStepUpdater);
    drop(&m_probeUpdater, &CQuorvSimCtx::RemovePrePhysicsUpdater);
}

int CQuorvPlayerMover::SetTM(const Matrix44* tm)
{
    if (m_flags & kTransformLock)
        return 1;
    m_transform = *tm;
    m_smoothedTM = *tm;
    // With the times unset, GetTMAtTime returns m_transform directly until a frame's last sub-step
    // records a new pose, so a teleport is not blended from the old place. Clearing
    // m_smoothingStarted makes the height snap too.
    m_prevTime = m_curTime = kUnset;
    m_smoothingStarted = 0;
    return 1;
}

void CQuorvPlayerMover::SetOrientation(const Matrix44* tm)
{
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // Rows are four floats wide with the translation in the fourth, so stopping at column
            // 2 leaves the position untouched.
            m_transform.m[4 * row + col] = tm->m[4 * row + col];
            m_smoothedTM.m[4 * row + col] = tm->m[4 * row + col];
        }
    }
}

float CQuorvPlayerMover::GetMass() { return m_characterBody ? m_characterBody->GetMass() : 0.0f; }

void CQuorvPlayerMover::SetVelocity(const Vec3* linear, const Vec3*)
{
    // PreStep hands m_velocity to the character body only while airborne, and PostStep then
    // overwrites it with the body's own velocity.
    if (linear)
        m_velocity = *linear;
}

int CQuorvPlayerMover::SetMoveDirection(const Vec3* direction)
{
    m_clippedMove = *direction;
    // The threshold is on the squared length, so a direction shorter than 0.01 counts as none.
    if (Vec3LengthSq(m_clippedMove) > 0.0001f)
        m_flags |= kClippedMove;
    else
        m_flags &= ~kClippedMove;
    return 1;
}

void CQuorvPlayerMover::SetAutoMoveDirection(const float* direction)
{
    // These factors act along the world x and z axes, whereas the input bits are turned by the
    // player's own axes in ApplyInput.
    m_analogInput[0] = direction[0];
    m_analogInput[1] = direction[1];
    m_inputBits = -1;
}

int CQuorvPlayerMover::ResetSize()
{
    const Vec3 half(m_radius, m_height * 0.5f, m_radius);
    return SetSize(&half);
}

int CQuorvPlayerMover::SetOrientationOverride(const float* box)
{
    // The first float alone tells whether a box is set. kUnset lies far outside the accepted
    // range, so a valid box cannot be mistaken for a cleared one.
    if (!box) {
        m_overrideBox[0] = kUnset;
        return 1;
    }
    // Only the six coordinates are checked, but nine floats are copied below, so the caller must
    // supply all nine.
    if (!FloatsInRange(box, 6, -99999.0f, 99999.0f)) {
        if (!m_saidBadBox)
            CPhysAgentPlayer::Error("CQuorvPlayerMover: override box (%f,%f,%f)-(%f,%f,%f) out of range", double(box[0]),
                  double(box[1]), double(box[2]), double(box[3]), double(box[4]), double(box[5]));
        m_saidBadBox = 1;
        m_overrideBox[0] = kUnset;
        return 0;
    }
    for (int i = 0; i < 9; ++i)
        m_overrideBox[i] = box[i];
    return 1;
}

int CQuorvPlayerMover::SetOwner(CSceneObject* owner)
{
    m_owner = owner;
    // Only bodies that exist now are marked. Init makes new ones, so the owner has to be set after
    // it, and again after a repeated Init.
    if (m_boxBody)
        m_boxBody->composite = this;
    if (m_characterBody)
        m_characterBody->composite = this;
    return 1;
}

void CQuorvPlayerMover::OnMoveStateChange(int, int) {}

void CQuorvPlayerMover::ChangeMoveState(int state, int code)
{
    // The state is stored before the announcement, so an override of OnMoveStateChange that asks
    // for the move state sees the new one.
    m_moveState = state;
    OnMoveStateChange(code, 0);
}

void CQuorvPlayerMover::PreStep(float dt, int)
{
    if (!m_sensorBody || !m_boxBody || !m_characterBody)
        return;
    // Input comes first because it can turn m_transform, start a jump and change m_velocity, all
    // of which the placement below uses.
    if (m_inputBits != -1) {
        t_input input;
        int32_t* values[7] = {&input.forward, &input.backward,   &input.left, &input.right,
                              &input.turn_left, &input.turn_right, &input.jump};
        // Each value is the masked bit, not 0 or 1: bits 9 give forward = 1 and right = 8.
        // ApplyInput only tests for nonzero.
        for (int k = 0; k < 7; ++k)
            *values[k] = m_inputBits & (1 << k);
        ApplyInput(&input, dt);
    } else {
        ApplyInput(nullptr, dt);
    }
    const Vec3 o = GetBoxMidpoint();
    m_height = HasOverrideBox() ? kOverrideHeight : m_standingHeight;
    const float hh = m_height * 0.5f;
    Matrix44 placed = m_transform;
    placed.m[7] += hh;

    // The sensor reaches as far as the player can move and fall in the sub-step.
    const float speed = std::sqrt(Vec3LengthSq(m_velocity));
    // Walking speed is the least speed assumed, so a player starting from rest is covered. With
    // the defaults, no override box and dt 0.01: 0.01 * (200 * 0.01 + 60) + 4 + 9 = 13.62.
    const float reach =
        dt * (std::sqrt(Vec3LengthSq(m_gravity)) * dt + (speed > m_walkSpeed ? speed : m_walkSpeed)) + m_radius + hh + o.y;
    m_sensorBody->SetPrimitiveSphere(reach);
    m_sensorBody->SetWorldTM(placed);
    m_characterBody->SetWorldTM(placed);

    // The ellipsoid spans 0.15 h to h above the feet.
    const float lift = 0.15f * m_height;
    // Twelve floats of local placement, then the three half axes. For height 18 the lift is 2.7,
    // the centre sits 1.35 above mid-height (10.35 above the feet) and the half height is 7.65,
    // giving a span of 2.7 to 18.
    float ellipsoid[16] = {1.0f, 0.0f, 0.0f, o.x, 0.0f, 1.0f, 0.0f, o.y + lift * 0.5f, 0.0f, 0.0f, 1.0f, o.z,
                           m_radius, (m_height - lift) * 0.5f, m_radius, 0.0f};
    m_characterBody->SetPrimitiveCode16(ellipsoid);
    m_characterBody->RefreshShape(CQuorvRBody::kRefreshMass);
    // In the air m_velocity carries the jump and the steering, which the body does not know yet.
    // On the ground the body keeps its own velocity and the support contact drives it.
    if (!OnGround()) {
        const Vec3 still;
        m_characterBody->SetVelocity(&m_velocity, &still);
    }

    m_boxBody->SetPrimitiveBox(m_boxHalf);
    m_boxBody->SetWorldTM(placed);
    m_boxBody->RefreshShape(CQuorvRBody::kRefreshMass);
}

void CQuorvPlayerMover::PostStep(float dt, int last)
{
    if (!m_sensorBody || !m_boxBody || !m_characterBody)
        return;
    const float hh = m_height * 0.5f;
    Vec3 angular;
    m_characterBody->GetVelocity(&m_velocity, &angular);
    // The body stays upright and only turns.
    Matrix44 m = m_characterBody->worldTM;
    // Clearing the second row and column except their shared element removes any tilt. The
    // remaining axes may have lost length, hence the orthonormalization.
    m.m[4] = 0.0f, m.m[5] = 1.0f, m.m[6] = 0.0f;
    m.m[1] = 0.0f, m.m[9] = 0.0f;
    Mat44Orthonormalize(m);

    if (HasOverrideBox()) {
        // Forgetting the point keeps the height from being pulled to an outdated ground level once
        // the box is cleared.
        m_lastGroundPoint = Vec3(kUnset, kUnset, kUnset);
    } else if (m_lastGroundPoint.x != kUnset && OnGround()) {
        // The body's origin is at mid-height, so the target is the ground plus hh. At dt 0.01 the
        // correction is at most 0.5 units.
        m.m[7] = Approach(m.m[7], m_lastGroundPoint.y + hh, kHeightFollowSpeed, dt);
        if (GetGroundState() == kSunk && m_velocity.y > 0.0f)
            m_velocity.y = 0.0f;
    }
    m_characterBody->SetWorldTM(m);

    if (OnGround()) {
        const float move = std::sqrt(m_moveVelocity.x * m_moveVelocity.x + m_moveVelocity.z * m_moveVelocity.z);
        // Horizontal speed is capped at the length of the move velocity: with a move of 60, a
        // velocity of (80, 0) becomes (60, 0). Below 0.1 there is no cap, so a standing player can
        // still be pushed.
        if (move > 0.1f) {
            Vec3 across(m_velocity.x, 0.0f, m_velocity.z);
            Vec3ClampLength(across, move);
            m_velocity.x = across.x;
            m_velocity.z = across.z;
        }
        const Vec3 still;
        m_characterBody->SetVelocity(&m_velocity, &still);
    }
    m_transform = m;
    m_transform.m[7] -= hh;

    // A jump has already changed kMoveGround to kMoveAir in Jump, so leaving the ground that way
    // is not announced again here.
    if (OnGround()) {
        if (m_moveState == kMoveAir)
            ChangeMoveState(kMoveGround, kLanded);
        else if (m_moveState == kMoveThird)
            ChangeMoveState(kMoveGround, kLeftThird);
    } else if (m_moveState == kMoveGround) {
        ChangeMoveState(kMoveAir, kLeftGround);
    } else if (m_moveState == kMoveThird) {
        // The state stays kMoveThird, so both codes are announced in each sub-step that ends
        // airborne in it.
        OnMoveStateChange(kLeftThird, 0);
        OnMoveStateChange(kLeftGround, 0);
    }

    // Whatever the box body touches wakes.
    CQuorvColCache* cache = m_ctx->GetColCache();
    if (!cache) {
        AssertFailed(kPlayerMoverSource, __LINE__);
    } else {
        for (int32_t pair = cache->FirstPair(m_boxBody); pair >= 0; pair = cache->NextPair(m_boxBody, pair)) {
            CQuorvRBody* other = cache->GetPairOther(pair);
            // The mover's own bodies overlap the box and must not be woken by it.
            if (!other || other == m_characterBody || other == m_sensorBody)
                continue;
            other->SetMoving();
            if (other->physBody)
                other->physBody->m_flags &= ~uint32_t(PHYSICS::PH_OBJ_SLEEPING | PHYSICS::PH_OBJ_WOKEN |
                                                      PHYSICS::PH_OBJ_QUIET_MASK);
        }
    }
    m_flags &= ~kClippedMove;

    if (!m_smoothingStarted) {
        m_smoothSpeed = 0.0f;
        m_smoothedTM = m_transform;
        m_smoothingStarted = 1;
    } else {
        // Only the height is smoothed; rotation, x and z are taken over exactly. The result is
        // computed before m_smoothedTM is overwritten because it starts from the previous smoothed
        // height.
        const float y = SmoothCD(m_smoothedTM.m[7], m_transform.m[7], m_smoothSpeed,
                                 OnGround() ? kSmoothGround : kSmoothAir, dt);
        m_smoothedTM = m_transform;
        m_smoothedTM.m[7] = y;
    }
    // Smoothing runs in every sub-step, but only the last one records a pose, so the interpolation
    // history holds one entry per frame.
    if (last) {
        m_prevInterpTM = m_curInterpTM;
        m_prevTime = m_curTime;
        m_curInterpTM = m_smoothedTM;
        m_curTime = m_ctx->GetGameClock() + m_ctx->GetTimeAhead();
    }
}

int CQuorvPlayerMover::GetTMAtTime(float time, Matrix44* out)
{
    if (m_curTime == kUnset) {
        *out = m_transform;
        return 1;
    }
    *out = m_curInterpTM;
    if (m_prevTime == kUnset)
        return 1;
    const float span = m_curTime - m_prevTime;
    if (span >= kMinFrameGap) {
        // The share is not clamped: with frames at 1.00 and 1.02, time 1.01 gives 0.5 and time
        // 1.03 gives 1.5, carrying on past the newest pose. Only the position is blended; the
        // rotation is the newest one.
        const float u = (time - m_prevTime) / span;
        const Vec3 from = m_prevInterpTM.GetTranslation(), to = m_curInterpTM.GetTranslation();
        out->SetTranslation(Vec3Add(from, Vec3Scale(Vec3Sub(to, from), u)));
    }
    return 1;
}

int CQuorvPlayerMover::GetGroundClearance(float* out)
{
    if (OnGround()) {
        *out = 0.0f;
        return 1;
    }
    const Vec3 feet = m_transform.GetTranslation();
    const float half = m_standingHeight * 0.5f;
    t_phys_ray_hit hit;
    float fraction = 1.0f;
    t_phys_ray_query query;
    // Starting at half height lets the ray find ground level with the feet or slightly above them.
    query.start = Vec3(feet.x, feet.y + half, feet.z);
    query.end = Vec3(feet.x, feet.y - kClearanceReach, feet.z);
    query.flags = kClearanceRayFlags;
    query.radius = m_radius * 0.5f;
    query.group_mask = 1;
    query.hits = &hit;
    query.hit_limit = 1;
    query.out_fraction = &fraction;
    if (!m_ctx->TraceRay(query)) {
        *out = kClearanceReach;
        return 1;
    }
    // The fraction covers the whole ray, so the part above the feet is taken off. For height 18, a
    // fraction of 0.1 gives 209 * 0.1 - 9 = 11.9; a hit above the feet comes out negative and
    // becomes 0.
    const float above = (half + kClearanceReach) * fraction - half;
    *out = above > 0.0f ? above : 0.0f;
    return 1;
}
