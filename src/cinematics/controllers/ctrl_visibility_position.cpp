/*
 * Drives a target's visibility, position and rotation through accessor members that keep no copy
 * of the value. Visibility is one inverted bit in the object's system flags. For a rotation, the
 * target's current matrix is split into angles and scale, one angle is replaced and the matrix is
 * composed again, while a position changes a single element. Since a placement access starts from
 * the target's current matrix, members written one after another build on each other's results.
 */
#include "cinematics/controllers/ctrl_visibility_position.h"

#include "cinematics/controllers/controller_kinds.h"
#include "foundation/math/matrix_utils.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/rtti/link_lists.h"
#include "scene/graph/scene_factory.h"

#include <algorithm>
#include <cmath>

CRTTI CAnimationCtrlVisibility::ms_rtti("CAnimationCtrlVisibility", sizeof(CAnimationCtrlVisibility),
                                        &CAnimatableBase::ms_rtti);
CRTTI CAnimationCtrlPosition::ms_rtti("CAnimationCtrlPosition", sizeof(CAnimationCtrlPosition),
                                      &CAnimatableBase::ms_rtti);

namespace {

constexpr float kDegToRad = 0.017453294f;
constexpr float kRadToDeg = 57.295776f;

[[maybe_unused]] const int g_visibility_kind = AddControllerKind(CAnimationCtrlVisibility::kFactoryName);
[[maybe_unused]] const int g_position_kind = AddControllerKind(CAnimationCtrlPosition::kFactoryName);
[[maybe_unused]] const int g_visibility_registered = AddSceneLink(RegisterSceneClassFactory<CAnimationCtrlVisibility>);
[[maybe_unused]] const int g_position_registered = AddSceneLink(RegisterSceneClassFactory<CAnimationCtrlPosition>);

}  // namespace

Matrix44 TargetPlacement(CSceneObject& target)
{
    // A target with a parent is handled by its linked world matrix; without one the local matrix
    // is used as it stands.
    return target.GetParent() ? target.GetLinkedWorldTM() : target.GetLocalTM();
}

void DecomposePlacement(const Matrix44& matrix, float angles[3], float scale[3])
{
    Matrix44 rotation = matrix;
    for (int column = 0; column < 3; ++column) {
        // Elements are stored row by row with the translation in m[3], m[7] and m[11], so column 1
        // is m[1], m[5], m[9]. A column (0, 2, 0) gives scale 2 and the unit column (0, 1, 0).
        const float x = matrix.m[column], y = matrix.m[4 + column], z = matrix.m[8 + column];
        scale[column] = std::sqrt(x * x + y * y + z * z);
        // A zero-length column cannot be normalised; it reports scale 0 and takes the identity's
        // column, which avoids a division by zero.
        const float inverse = scale[column] > 0.0f ? 1.0f / scale[column] : 0.0f;
        for (int row = 0; row < 3; ++row)
            rotation.m[4 * row + column] = scale[column] > 0.0f ? matrix.m[4 * row + column] * inverse
                                                                 : (row == column ? 1.0f : 0.0f);
    }
    // Rounding may leave this element slightly past 1 or -1, where an arcsine has no result.
    rotation.m[6] = std::clamp(rotation.m[6], -1.0f, 1.0f);
    // The slots 1 and 0 are passed in that order here, whereas ComposePlacement passes its angles
    // as 0, 1, 2.
    MatrixToEuler(rotation, &angles[1], &angles[0], &angles[2]);
}

Matrix44 ComposePlacement(const Matrix44& matrix, const float angles[3], const float scale[3])
{
    Matrix44 result;
    MatrixFromEuler(result, angles[0], angles[1], angles[2]);
    for (int row = 0; row < 3; ++row) {
        // Multiplying by column reverses the division in DecomposePlacement, and a column recorded
        // with scale 0 becomes zero again. The translation is taken over from the old matrix.
        for (int column = 0; column < 3; ++column)
            result.m[4 * row + column] *= scale[column];
        result.m[4 * row + 3] = matrix.m[4 * row + 3];
    }
    return result;
}

CAnimationCtrlVisibility::CAnimationCtrlVisibility(CScene* scene) : CAnimatableTargeted(scene)
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"visible", 0, 0, 4, MT_XA, MF_READ | MF_WRITE, &CAnimationCtrlVisibility::CVarProxyAccessor},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, 1, "kernel/scene/animation/controllers/visibility");
    SetEntity(kEntityClass);
    InitParams();
}

int CAnimationCtrlVisibility::CVarProxyAccessor(void* object, int32_t index, CNTuple* value, int direction)
{
    auto* self = dynamic_cast<CAnimationCtrlVisibility*>(static_cast<CBaseObject*>(object));
    CSceneObject* target = nullptr;
    const int found = self ? self->ProxyTarget("CAnimationCtrlVisibility::CVarProxyAccessor", direction, &target) : 0;
    if (found <= 0)
        return found < 0 ? 1 : 0;
    if (index != 0)
        return 0;
    const uint32_t flags = target->GetSysFlags();
    if (!direction)
        return value->SetBool(0, (flags & SCENE_OBJECT_HIDDEN) ? 0 : 1) ? 1 : 0;
    int32_t visible = 0;
    if (!value->GetBool(0, &visible))
        return 0;
    // Only the hidden bit changes; the other flags are written back as read.
    target->SetSysFlags(visible ? flags & ~uint32_t(SCENE_OBJECT_HIDDEN) : flags | SCENE_OBJECT_HIDDEN);
    return 1;
}

CAnimationCtrlPosition::CAnimationCtrlPosition(CScene* scene) : CAnimatableTargeted(scene)
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"posx", 0, 0, 4, MT_XA, MF_READ | MF_WRITE, &CAnimationCtrlPosition::CVarProxyAccessor},
        {"posy", 0, 1, 4, MT_XA, MF_READ | MF_WRITE, &CAnimationCtrlPosition::CVarProxyAccessor},
        {"posz", 0, 2, 4, MT_XA, MF_READ | MF_WRITE, &CAnimationCtrlPosition::CVarProxyAccessor},
        {"rotx", 0, 3, 4, MT_XA, MF_READ | MF_WRITE, &CAnimationCtrlPosition::CVarProxyAccessor},
        {"roty", 0, 4, 4, MT_XA, MF_READ | MF_WRITE, &CAnimationCtrlPosition::CVarProxyAccessor},
        {"rotz", 0, 5, 4, MT_XA, MF_READ | MF_WRITE, &CAnimationCtrlPosition::CVarProxyAccessor},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, 6, "kernel/scene/animation/controllers/position");
    SetEntity(kEntityClass);
    InitParams();
}

int CAnimationCtrlPosition::CVarProxyAccessor(void* object, int32_t index, CNTuple* value, int direction)
{
    auto* self = dynamic_cast<CAnimationCtrlPosition*>(static_cast<CBaseObject*>(object));
    CSceneObject* target = nullptr;
    const int found = self ? self->ProxyTarget("CAnimationCtrlPosition::CVarProxyAccessor", direction, &target) : 0;
    if (found <= 0)
        return found < 0 ? 1 : 0;
    return AccessPlacementMember(*target, index, value, direction, true);
}

int AccessPlacementMember(CSceneObject& target, int32_t index, CNTuple* value, int direction, bool keep_scale)
{
    if (index < 0 || index > 5)
        return 0;
    Matrix44 placement = TargetPlacement(target);
    float angles[3] = {};
    float scale[3] = {};
    // Position members skip the split, so moving a target does not pass its rotation and scale
    // through angles and back.
    if (index >= 3)
        DecomposePlacement(placement, angles, scale);
    if (!direction) {
        // Index 1 reads m[7], the y translation; index 4 reads angles[1], converted to degrees.
        const float number = index < 3 ? placement.m[4 * index + 3] : angles[index - 3] * kRadToDeg;
        return value->SetFloat(0, number) ? 1 : 0;
    }
    float number = 0.0f;
    // An item that yields no float fails here, before the target is touched.
    if (!value->GetFloat(0, &number))
        return 0;
    if (index < 3) {
        placement.m[4 * index + 3] = number;
    } else {
        static const float kUnitScale[3] = {1.0f, 1.0f, 1.0f};
        angles[index - 3] = number * kDegToRad;
        // The other two angles come from the split above. With keep_scale off the scale is reset
        // to 1 on all three axes; the position controller passes true and so preserves the
        // target's scale.
        placement = ComposePlacement(placement, angles, keep_scale ? scale : kUnitScale);
    }
    target.SetLocalTransformUpdateLinks(placement, 1);
    return 1;
}
