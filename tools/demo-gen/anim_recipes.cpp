// The demo's biped skeleton and its clips. The skeleton is a sequencer block
// (text) of 31 bones: the 25 biped role bones, the ground pivot, the eyes, the
// jaw and the two weapon references. Each bone's frame points its x axis at its
// first child, so that every limb's child sits on the limb's local x axis (the
// biped leg and arm solvers rely on it); leaves keep their parent's frame. The
// head and the jaw are the exceptions: the head x up, z ahead, as the look-at
// node expects; the jaw x ahead to the chin, y down, so that the facial graph's
// jaw-opening turn about its z (a negative angle) drops the chin. Clips are
// .anim text files: keys sampled from sinusoids, rotations as axis and angle
// on top of the bind pose, 2 to 30 keys a track.
#include "recipes.h"

#include "foundation/math/matrix44.h"
#include "foundation/math/quat.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr float c_pi = 3.14159265358979f;

struct t_bone_def {
    const char* name;
    int parent;       // index in the table, -1 for the root
    float pos[3];     // model-space position (y up, facing +z)
};

// Model space, y up, the figure facing +z; left is -x. The elbows and knees are a little bent
// (elbows back, knees forward), so that the limb solvers know which way each bends.
constexpr t_bone_def c_bones[] = {
    {"Bip01", -1, {0.0f, 9.5f, 0.0f}},               // 0
    {"PivotBIP", 0, {0.0f, 0.0f, 0.0f}},             // 1
    {"Bip01 Pelvis", 0, {0.0f, 9.5f, 0.0f}},         // 2
    {"Bip01 Spine", 2, {0.0f, 10.0f, 0.0f}},         // 3
    {"Bip01 Spine1", 3, {0.0f, 11.0f, 0.0f}},        // 4
    {"Bip01 Spine2", 4, {0.0f, 12.0f, 0.0f}},        // 5
    {"Bip01 Spine3", 5, {0.0f, 13.0f, 0.0f}},        // 6
    {"Bip01 Neck", 6, {0.0f, 14.5f, 0.0f}},          // 7
    {"Bip01 Neck1", 7, {0.0f, 15.2f, 0.0f}},         // 8
    {"Bip01 Head", 8, {0.0f, 15.8f, 0.0f}},          // 9
    {"eye_L", 9, {-0.35f, 16.6f, 1.0f}},             // 10
    {"eye_R", 9, {0.35f, 16.6f, 1.0f}},              // 11
    {"Bip01 Jaw", 9, {0.0f, 16.2f, -0.6f}},          // 12
    {"Bip01 L Clavicle", 6, {-0.5f, 14.2f, 0.0f}},   // 13
    {"Bip01 L UpperArm", 13, {-3.0f, 14.2f, 0.0f}},  // 14
    {"Bip01 L Forearm", 14, {-5.5f, 14.2f, -0.3f}},  // 15
    {"Bip01 L Hand", 15, {-7.8f, 14.2f, 0.0f}},      // 16
    {"ref_gun_l", 16, {-8.6f, 14.2f, 0.3f}},         // 17
    {"Bip01 R Clavicle", 6, {0.5f, 14.2f, 0.0f}},    // 18
    {"Bip01 R UpperArm", 18, {3.0f, 14.2f, 0.0f}},   // 19
    {"Bip01 R Forearm", 19, {5.5f, 14.2f, -0.3f}},   // 20
    {"Bip01 R Hand", 20, {7.8f, 14.2f, 0.0f}},       // 21
    {"ref_gun_r", 21, {8.6f, 14.2f, 0.3f}},          // 22
    {"Bip01 L Thigh", 3, {-1.2f, 9.2f, 0.0f}},       // 23
    {"Bip01 L Calf", 23, {-1.2f, 5.0f, 0.2f}},       // 24
    {"Bip01 L Foot", 24, {-1.2f, 0.8f, 0.0f}},       // 25
    {"Bip01 L Toe0", 25, {-1.2f, 0.2f, 1.5f}},       // 26
    {"Bip01 R Thigh", 3, {1.2f, 9.2f, 0.0f}},        // 27
    {"Bip01 R Calf", 27, {1.2f, 5.0f, 0.2f}},        // 28
    {"Bip01 R Foot", 28, {1.2f, 0.8f, 0.0f}},        // 29
    {"Bip01 R Toe0", 29, {0.12f, 0.02f, 0.15f}},     // 30
};
constexpr int c_bone_count = int(sizeof(c_bones) / sizeof(c_bones[0]));
constexpr int c_head = 9;
constexpr int c_jaw = 12;
static_assert(c_bone_count == 31, "the biped skeleton has 31 bones");

// The table lists the bones depth first (each bone's parent is the bone before it or one of that
// bone's ancestors): the sequencer numbers its bones in that order, and a skinned mesh names its
// bones by those numbers.
constexpr bool DepthFirst()
{
    for (int b = 1; b < c_bone_count; ++b) {
        int ancestor = b - 1;
        while (ancestor >= 0 && ancestor != c_bones[b].parent)
            ancestor = c_bones[ancestor].parent;
        if (ancestor < 0)
            return false;
    }
    return true;
}
static_assert(DepthFirst(), "the skeleton's table is in depth-first order");

Vec3 Position(int bone) { return Vec3(c_bones[bone].pos[0], c_bones[bone].pos[1], c_bones[bone].pos[2]); }

Vec3 Normalised(const Vec3& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return Vec3(v.x / length, v.y / length, v.z / length);
}

Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// The first child of the bone in table order, or -1.
int FirstChild(int bone)
{
    for (int i = bone + 1; i < c_bone_count; ++i)
        if (c_bones[i].parent == bone)
            return i;
    return -1;
}

// The bones' model-space frames: x towards the first child; the root and the leaves as their parent.
struct t_frames {
    Matrix44 world[c_bone_count];
    Matrix44 local[c_bone_count];
    t_frames()
    {
        for (int b = 0; b < c_bone_count; ++b) {
            Matrix44& m = world[b];
            const int child = FirstChild(b);
            if (b == 0) {
                m.SetIdentity();
            } else if (b == c_head) {
                // The head looks ahead: x up the neck, z forward, y to the figure's left (-x).
                const float axes[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
                m.SetIdentity();
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c)
                        m.m[4 * r + c] = axes[r][c];
            } else if (b == c_jaw) {
                // The jaw points at the chin: x forward, y down, z to the figure's right (+x).
                const float axes[3][3] = {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}};
                m.SetIdentity();
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c)
                        m.m[4 * r + c] = axes[r][c];
            } else if (child < 0) {
                m = world[c_bones[b].parent];
            } else {
                const Vec3 x = Normalised(Vec3(Position(child).x - Position(b).x, Position(child).y - Position(b).y,
                                               Position(child).z - Position(b).z));
                const Vec3 reference = std::fabs(x.z) < 0.9f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
                const Vec3 z = Normalised(Cross(x, reference));
                const Vec3 y = Cross(z, x);
                const float axes[3][3] = {{x.x, y.x, z.x}, {x.y, y.y, z.y}, {x.z, y.z, z.z}};
                m.SetIdentity();
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c)
                        m.m[4 * r + c] = axes[r][c];
            }
            m.SetTranslation(Position(b));
            // local = parent^-1 * world; the parent frame is a rotation and a translation.
            if (c_bones[b].parent < 0) {
                local[b] = m;
                continue;
            }
            const Matrix44& p = world[c_bones[b].parent];
            Matrix44& l = local[b];
            l.SetIdentity();
            const Vec3 d(m.m[3] - p.m[3], m.m[7] - p.m[7], m.m[11] - p.m[11]);
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c)
                    l.m[4 * r + c] = p.m[r] * m.m[c] + p.m[4 + r] * m.m[4 + c] + p.m[8 + r] * m.m[8 + c];
                l.m[4 * r + 3] = p.m[r] * d.x + p.m[4 + r] * d.y + p.m[8 + r] * d.z;
            }
        }
    }
};

const t_frames& Frames()
{
    static const t_frames frames;
    return frames;
}

void Append(std::string& text, const char* format, double value)
{
    char number[64];
    std::snprintf(number, sizeof(number), format, value);
    text += number;
}

void AppendNode(std::string& text, int bone)
{
    const Matrix44& m = Frames().local[bone];
    text += "{ \"" + std::string(c_bones[bone].name) + "\" " + std::to_string(bone) + "\n";
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c)
            Append(text, " %.6f", double(m.m[4 * r + c]));
        text += "\n";
    }
    std::vector<int> children;
    for (int i = bone + 1; i < c_bone_count; ++i)
        if (c_bones[i].parent == bone)
            children.push_back(i);
    text += std::to_string(children.size()) + "\n";
    for (int child : children)
        AppendNode(text, child);
    text += "}\n";
}

// One animated bone of a clip: a swing of amplitude (radians) about the bone's local axis with
// the phase (of a full cycle), and a vertical bob of the position.
struct t_track {
    int bone;
    int axis;  // 0 x, 1 y, 2 z (local)
    float amplitude;
    float phase;
    float bob;  // vertical motion (twice a cycle), 0 for none
};

struct t_clip {
    const char* name;
    float seconds;
    int keys;  // keys a rotation track, 2 .. 30
    std::vector<t_track> tracks;
};

const std::vector<t_clip>& Clips()
{
    // The walking clips also key the leg chains' still bones (pelvis, spine, feet) at their bind
    // pose, so that a clip alone places the feet.
    static const std::vector<t_clip> clips = {
        {"idle", 2.0f, 6, {{0, 1, 0.0f, 0.0f, 0.1f}, {4, 2, 0.03f, 0.0f, 0.0f}, {9, 1, 0.05f, 0.25f, 0.0f}}},
        {"walk_f", 1.0f, 16, {{0, 1, 0.0f, 0.0f, 0.3f}, {2, 2, 0.0f, 0.0f, 0.0f}, {3, 2, 0.0f, 0.0f, 0.0f},
                              {25, 2, 0.0f, 0.0f, 0.0f}, {29, 2, 0.0f, 0.0f, 0.0f}, {23, 2, 0.45f, 0.25f, 0.0f},
                              {27, 2, 0.45f, 0.75f, 0.0f}, {24, 2, 0.35f, 0.5f, 0.0f}, {28, 2, 0.35f, 0.0f, 0.0f},
                              {14, 2, 0.3f, 0.75f, 0.0f}, {19, 2, 0.3f, 0.25f, 0.0f}}},
        {"walk_b", 1.0f, 16, {{0, 1, 0.0f, 0.0f, 0.3f}, {2, 2, 0.0f, 0.0f, 0.0f}, {3, 2, 0.0f, 0.0f, 0.0f},
                              {25, 2, 0.0f, 0.0f, 0.0f}, {29, 2, 0.0f, 0.0f, 0.0f}, {23, 2, 0.35f, 0.75f, 0.0f},
                              {27, 2, 0.35f, 0.25f, 0.0f}, {24, 2, 0.3f, 0.0f, 0.0f}, {28, 2, 0.3f, 0.5f, 0.0f}}},
        {"run_f", 0.6f, 30, {{0, 1, 0.0f, 0.0f, 0.6f}, {2, 2, 0.0f, 0.0f, 0.0f}, {3, 2, 0.0f, 0.0f, 0.0f},
                             {25, 2, 0.0f, 0.0f, 0.0f}, {29, 2, 0.0f, 0.0f, 0.0f}, {23, 2, 0.8f, 0.25f, 0.0f},
                             {27, 2, 0.8f, 0.75f, 0.0f}, {24, 2, 0.7f, 0.5f, 0.0f}, {28, 2, 0.7f, 0.0f, 0.0f},
                             {14, 2, 0.6f, 0.75f, 0.0f}, {19, 2, 0.6f, 0.25f, 0.0f}, {4, 2, 0.12f, 0.0f, 0.0f}}},
    };
    return clips;
}

const t_clip* FindClip(const std::string& name)
{
    for (const t_clip& clip : Clips())
        if (name == clip.name)
            return &clip;
    return nullptr;
}

constexpr int c_fps = 30;
constexpr int c_ticks_per_frame = 160;

void AppendKeyNumbers(std::string& text, int tick, const float* values, int count)
{
    text += std::to_string(tick);
    for (int i = 0; i < count; ++i)
        Append(text, " %.6f", double(values[i]));
    text += "\n";
}

// The track's node: the bind position (bobbed when asked) and the bind rotation times the swing.
void AppendTrack(std::string& text, const t_clip& clip, const t_track& track)
{
    const Matrix44& bind = Frames().local[track.bone];
    const Quat bind_rot = QuatFromMatrix(bind);
    const int last_tick = int(std::lround(clip.seconds * c_fps)) * c_ticks_per_frame;
    const int position_keys = track.bob > 0.0f ? clip.keys : 1;
    text += "{ \"" + std::string(c_bones[track.bone].name) + "\" " + std::to_string(track.bone) + "\n";
    text += std::to_string(position_keys) + "\n";
    for (int k = 0; k < position_keys; ++k) {
        const int tick = position_keys > 1 ? last_tick * k / (position_keys - 1) : 0;
        const float u = float(tick) / float(last_tick);
        const float p[3] = {bind.m[3], bind.m[7] + track.bob * std::sin(4.0f * c_pi * u), bind.m[11]};
        AppendKeyNumbers(text, tick, p, 3);
    }
    const int rotation_keys = track.amplitude > 0.0f ? clip.keys : 1;
    text += std::to_string(rotation_keys) + "\n";
    for (int k = 0; k < rotation_keys; ++k) {
        const int tick = rotation_keys > 1 ? last_tick * k / (rotation_keys - 1) : 0;
        const float u = float(tick) / float(last_tick);
        const float angle = track.amplitude * std::sin(2.0f * c_pi * (u + track.phase));
        const Vec3 axis(track.axis == 0 ? 1.0f : 0.0f, track.axis == 1 ? 1.0f : 0.0f, track.axis == 2 ? 1.0f : 0.0f);
        // The swing turns the bone in its own frame: the matrix bind * swing, which is the
        // quaternion swing * bind in the matrix convention of QuatToMatrix.
        const Quat q = QuatMultiply(QuatFromAxisAngle(axis, angle), bind_rot);
        const float s = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
        const float w = std::fmax(-1.0f, std::fmin(1.0f, q.w));
        const float values[4] = {s > 0.0f ? q.x / s : 1.0f, s > 0.0f ? q.y / s : 0.0f, s > 0.0f ? q.z / s : 0.0f,
                                 s > 0.0f ? 2.0f * std::acos(w) : 0.0f};
        AppendKeyNumbers(text, tick, values, 4);
    }
    text += "0\n}\n";
}

} // namespace

int SkeletonBoneIndex(const char* name)
{
    for (int b = 0; b < c_bone_count; ++b)
        if (std::string(c_bones[b].name) == name)
            return b;
    return -1;
}

void MakeSkeleton(CRecipeParams& params, t_recipe_result* result)
{
    (void)params;
    result->text = "1\nskeleton \"Bip01\"\n1\n";
    AppendNode(result->text, 0);
    result->text += "0\n";
}

void MakeAnimClip(CRecipeParams& params, t_recipe_result* result)
{
    const std::string name = params.Text("clip", "walk_f");
    const t_clip* clip = FindClip(name);
    if (!clip) {
        params.Fail("unknown clip");
        return;
    }
    const int last_tick = int(std::lround(clip->seconds * c_fps)) * c_ticks_per_frame;
    std::string& text = result->text;
    text = "1\nanim_sequence \"" + name + "\"\n{\n2 0 " + std::to_string(last_tick) + " " +
           std::to_string(c_ticks_per_frame) + " " + std::to_string(c_fps) + " " +
           std::to_string(clip->tracks.size()) + "\n";
    for (const t_track& track : clip->tracks)
        AppendTrack(text, *clip, track);
    text += "}\n";
}
