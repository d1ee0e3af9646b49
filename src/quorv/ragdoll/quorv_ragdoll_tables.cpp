// The ragdoll's fixed tables: the biped bones it uses, the bodies built around them and the joints
// between the bodies (angles in radians).
#include "quorv/ragdoll/quorv_ragdoll.h"

const char* const CQuorvInterface_Ragdoll::kBoneNames[kBoneCount] = {
    "Bip01 Pelvis",     "Bip01 Spine1",    "Bip01 Spine2",  "Bip01 Neck1",      "Bip01 Head",      "Bip01 R UpperArm",
    "Bip01 R Forearm",  "Bip01 R Hand",    "Bip01 L UpperArm", "Bip01 L Forearm", "Bip01 L Hand",  "Bip01 R Thigh",
    "Bip01 R Calf",     "Bip01 R Foot",    "Bip01 L Thigh", "Bip01 L Calf",     "Bip01 L Foot",
};

// kind (1 capsule, 2 box, 3 sphere at the bone), bone, second bone, tag, density, friction, p0-p5.
const CQuorvModelInterface::t_bone_body CQuorvInterface_Ragdoll::kBodyTable[kBodyCount] = {
    {2, 0, 1, -1, 1.0f, 0.02f, {0, 1.8f, 1, 0, 0, 0}},
    {2, 1, 2, 0, 1.0f, 0.02f, {0, 1.5f, 1, 0, 0, 0.2f}},
    {2, 2, 3, 1, 0.6f, 0.02f, {0, 1.8f, 1, 0, 0, 0.3f}},
    {3, 3, 4, 2, 1.0f, 0.01f, {1, 3, 0, 0, 0, 0}},
    {1, 5, 6, 2, 0.3f, 0.01f, {1, 0, 0, 0, 0, 0}},
    {1, 6, 7, 4, 0.2f, 0.005f, {0.8f, 0, 0, 0, 0, 0}},
    {1, 8, 9, 2, 0.3f, 0.01f, {1, 0, 0, 0, 0, 0}},
    {1, 9, 10, 6, 0.2f, 0.005f, {0.8f, 0, 0, 0, 0, 0}},
    {1, 11, 12, 1, 0.2f, 0.01f, {1, 0.3f, 0, 0, 0, 0}},
    {1, 12, 13, 8, 0.2f, 0.005f, {0.8f, 0, 0, 0, 0, 0}},
    {1, 14, 15, 1, 0.2f, 0.01f, {1, 0.3f, 0, 0, 0, 0}},
    {1, 15, 16, 10, 0.2f, 0.005f, {0.8f, 0, 0, 0, 0, 0}},
};

namespace {

constexpr float k10 = 0.174533f;
constexpr float k30 = 0.523599f;
constexpr float k40 = 0.698132f;
constexpr float k45 = 0.785398f;
constexpr float k60 = 1.047198f;
constexpr float k70 = 1.221731f;
constexpr float k20 = 0.349066f;
constexpr float k90 = 1.570796f;
constexpr float k150 = 2.617994f;

// The elbows and knees (hinges). A folded limb driven past its limit (by a landing, or a contact the
// solver leaves unmet) is pushed back as the ball joints' limits push theirs (their error reduction
// 0.2): with none, the limit only kept the fold from growing, and a calf left folded into the
// thigh rubbed on the pelvis for good. And a hinge resists turning as the spine's joints do (their
// friction 0.005), through its motor held at speed 0: without it a forearm or calf hanging off the
// lying body swung like a pendulum for many seconds, keeping the whole ragdoll awake.
constexpr float kHingeLimitErrRed = 0.2f;
constexpr float kHingeFriction = 0.005f;

}  // namespace

// kind (1 ragdoll joint, 2 hinge), bone, body 0, body 1, frame variant, errred, softmix, axis mask or
// limit switch, six limit values, the ragdoll joint's limit errred and softmix, friction, second.
const CQuorvModelInterface::t_bone_joint CQuorvInterface_Ragdoll::kJointTable[kJointCount] = {
    {1, 1, 1, 0, 0, 0.2f, 0, 7, {-k10, k10, -k10, k10, -k30, k30}, {0.2f, 0}, 0.005f, 0},
    {1, 2, 2, 1, 0, 0.2f, 0, 7, {-k10, k10, -k10, k10, -k30, k30}, {0.2f, 0}, 0.005f, 0},
    {1, 3, 3, 2, 0, 0.4f, 0, 7, {-k40, k40, -k40, k40, -k40, k40}, {0.2f, 0}, 0.002f, 0},
    {1, 5, 4, 2, 0, 0.2f, 0, 7, {-k60, k60, -k10, k70, -k90, k90}, {0.2f, 0}, 0.007f, 0},
    {2, 6, 5, 4, 0, 0, 0, 1, {-k150, 0, kHingeLimitErrRed, 0, kHingeFriction, 0}, {0, 0}, 0, 0},
    {1, 8, 6, 2, 0, 0.2f, 0, 7, {-k60, k60, -k70, k10, -k90, k90}, {0.2f, 0}, 0.007f, 0},
    {2, 9, 7, 6, 0, 0, 0, 1, {-k150, 0, kHingeLimitErrRed, 0, kHingeFriction, 0}, {0, 0}, 0, 0},
    {1, 11, 8, 0, 2, 0.2f, 0, 7, {-k45, k45, -k70, k20, -k40, k40}, {0.2f, 0}, 0.007f, 0},
    {2, 12, 9, 8, 0, 0, 0, 1, {-k150, 0, kHingeLimitErrRed, 0, kHingeFriction, 0}, {0, 0}, 0, 0},
    {1, 14, 10, 0, 2, 0.2f, 0, 7, {-k45, k45, -k70, k20, -k40, k40}, {0.2f, 0}, 0.007f, 0},
    {2, 15, 11, 10, 0, 0, 0, 1, {-k150, 0, kHingeLimitErrRed, 0, kHingeFriction, 0}, {0, 0}, 0, 0},
};
