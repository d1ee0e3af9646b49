// The fight manager's cover-post tests: whether a post covers an agent
// against a target and from which of its side points the agent can fire.
#include "gameplay/ai/custom_fight_manager.h"

#include "foundation/perf/perf_monitor.h"
#include "gameobjects/object/game_object.h"
#include "npc/agent/custom_agent.h"
#include "scene/object/scene_object.h"

#include <algorithm>
#include <cmath>

namespace {

// The target must lie at least this far off the post's forward axis for a side to be usable.
constexpr float kSideAngle = 2.09f;
// Nearer the axis than this the target may see over the post.
constexpr float kExposureAngle = 2.44f;
// Height above the post's position of the point used to test whether the target looks over it.
constexpr float kPostTop = 7.5f;
constexpr int32_t kStanding = 1;
constexpr int32_t kCrouching = 2;

// The agent's fire reaches the target from the point standing or, failing that, crouching.
bool FiresFrom(CCustomAgent* agent, const Vec3& point, CGameObject* target)
{
    // The crouching test runs only when the standing one fails.
    return agent->CanSeeFrom(point, kStanding, target) || agent->CanSeeFrom(point, kCrouching, target);
}

}  // namespace

Vec3 CCustomFightManager::PostSidePoint(const Matrix44& post, bool left)
{
    Vec3 f = post.GetAxisZ();
    f.y = 0.0f;
    Vec3Normalize(f);
    const Vec3 side(f.z, 0.0f, -f.x);
    // The left point lies on the negative side: a post at the origin facing +z has its left point
    // at (-8, 0, 0) and its right one at (6, 0, 0). The height stays that of the post.
    return Vec3Add(post.GetTranslation(), Vec3Scale(side, left ? -kPostLeftStep : kPostRightStep));
}

bool CCustomFightManager::TestIfPalpostIsUsable(CCustomAgent* agent, CGameObject* post, const Vec3* target,
                                                CSceneObject* target_object, uint32_t* flags)
{
    CV_PERF_MONITOR("CCustomFightManager_TestIfPalpostIsUsable", "AI");
    auto* iface = QueryCoreIface<CCustomPalpostIface>(post);
    if (!iface)
        return false;
    *flags = iface->GetUseFlags();
    // Without a target the post's own use flags are the whole answer; no side or fire test is
    // made.
    if (!target)
        return true;
    const Matrix44& tm = post->GetWorldMatrix();
    const Vec3 pos = tm.GetTranslation();
    Vec3 f = tm.GetAxisZ();
    f.y = 0.0f;
    Vec3Normalize(f);
    Vec3 t = Vec3Sub(*target, pos);
    t.y = 0.0f;
    Vec3Normalize(t);
    const float a = std::clamp(Vec3Dot(f, t), -1.0f, 1.0f);
    // A larger cosine means a smaller angle, so this drops both sides unless the target is about
    // 120 degrees or more off the forward axis. cos(2.09) is about -0.5: a target at 90 degrees
    // gives 0 and fails, one directly behind gives -1 and passes.
    if (a > std::cos(kSideAngle))
        *flags &= ~(kPostLeft | kPostRight);
    if (!(*flags & (kPostLeft | kPostRight)))
        return false;
    CCustomObjectIface* part = agent ? agent->GetCustomObject() : nullptr;
    // Smaller angles have already been turned down, so this concerns a target between about 120
    // and 140 degrees: one at 130 is tested, one at 170 is not.
    if (part && std::fabs(std::acos(a)) <= kExposureAngle) {
        const Vec3 top = Vec3Add(pos, Vec3(0.0f, kPostTop, 0.0f));
        int32_t index = -1;
        CBaseObject* placed = post->GetSceneObject();
        // Both tests must succeed to reject the post; the second is skipped when the first fails.
        if (part->TestLineOfSightFrom(0, target_object, placed, false, &index) &&
            part->TestLineOfSightFromTarget(0, target_object, placed, top))
            return false;
    }
    if (!agent)
        return true;
    CGameObject* target_game = BoundGameObjectOf(target_object);
    // Ties each side bit to its side point and to the fire bit it can earn.
    const struct {
        uint32_t side;
        bool left;
        uint32_t fire;
    } kSides[] = {{kPostLeft, true, kPostFireLeft}, {kPostRight, false, kPostFireRight}};
    for (const auto& side : kSides) {
        if (!(*flags & side.side))
            continue;
        const Vec3 point = PostSidePoint(tm, side.left);
        // A posture is tried only if the post allows it, and a fire bit is added only for a side
        // still in the flags.
        if (((*flags & kPostCrouch) && agent->CanSeeFrom(point, kCrouching, target_game)) ||
            ((*flags & kPostStand) && agent->CanSeeFrom(point, kStanding, target_game)))
            *flags |= side.fire;
    }
    // True even when no side can fire; the caller has to read the fire bits, as the search's side
    // factor does.
    return true;
}

bool CCustomFightManager::TestPalpostSides(const t_fm_location_dscr* location, CCustomAgent* agent,
                                           CSceneObject* target_object, const Vec3& target, int32_t* left,
                                           int32_t* right, bool try_both, int32_t* target_on_left)
{
    CV_PERF_MONITOR("CCustomFightManager_TestPalpostSides", "AI");
    *target_on_left = 0;
    CGameObject* post = location ? location->palpost.Get() : nullptr;
    if (!agent || !target_object || !post)
        return false;
    const Matrix44& tm = post->GetWorldMatrix();
    const Vec3 z = tm.GetAxisZ();
    // Only the sign of the dot product with this axis is used, so its length does not matter. For
    // a post at the origin facing +z, a target at (-5, 0, -10) gives a negative value and lies on
    // the left.
    const Vec3 s(z.z, 0.0f, -z.x);
    Vec3 d = Vec3Sub(target, tm.GetTranslation());
    Vec3Normalize(d);
    *target_on_left = Vec3Dot(d, s) < 0.0f ? 1 : 0;
    CGameObject* target_game = BoundGameObjectOf(target_object);
    // left and right are only ever set to 1 here, never cleared, so the caller must zero them
    // beforehand.
    if ((location->correct_flags & kPostLeft) && FiresFrom(agent, PostSidePoint(tm, true), target_game))
        *left = 1;
    // The right side is skipped only when one side is enough, the left one works and the target
    // lies on the left.
    if ((try_both || !*left || !*target_on_left) && (location->correct_flags & kPostRight) &&
        FiresFrom(agent, PostSidePoint(tm, false), target_game)) {
        *right = 1;
        return true;
    }
    return *left || *right;
}
