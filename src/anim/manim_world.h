// The graph nodes that work on the pose after it is mixed. CMAnimNodeController
// ("manim_controller") adjusts single bones of the frame: it adds offsets,
// turns bones by Euler angles, scales them, turns a bone to look at a target
// or about the vertical to face one. Values are constants of the block or
// graph inputs. The node has no sources: it works on what the frame holds.
// The limb IK and look-at control nodes build on its reader, bone list and
// link step. A controller flagged "worldspace" is not mixed: the
// meta-animation sequencer defers it and calls only its PostPose on the bone
// matrices (the plain controller's does nothing). CMAnimHumanIK
// ("manim_human_ik") binds the twelve limb bones of a human skeleton by names
// its script part can rename and bends the left arm towards the model origin
// by cyclic coordinate descent on the sequencer's model matrices.
// CMAnimNodeHumanCtrl ("manim_human_ctrl_lookat") turns a human's body and
// head towards the target its per-instance CMAnimHumanCtrlCtx holds.
// CMAnimNodeFacial ("manim_facial") animates a face from sixteen muscle
// values that its per-instance CMAnimFacialCtx holds: set directly or moved
// towards an expression, lip-sync visemes of a spoken sentence, blinks and
// the eyes aimed at points.
//
// Order: the graph reads the block (Init), links it once (Link sorts the bone
// entries by skeleton index), every sequencer builds its bone map, then Main
// runs per frame. Records are fixed after Init. Main thread only.
#pragma once

#include "anim/anim_sequence.h"
#include "anim/manim_blender.h"
#include "anim/manim_node.h"
#include "script/object/script_global_var.h"
#include "script/object/script_object.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CLipSyncSentence;

class CMAnimNodeController : public CMAnimNode {
    CV_DECLARE_RTTI()

public:
    enum EKind : int32_t { KIND_TRANSLATE = 0, KIND_ROTATE = 1, KIND_SCALE = 2, KIND_LOOKAT = 4, KIND_FACETO = 5,
                           KIND_NONE = 6 };

    // One controller record.
    struct t_ctrl {
        int32_t kind = KIND_NONE;
        uint32_t mask = 0;                // bit k: component k was given (translate, rotate, scale)
        float value[3] = {};              // constants (rotate: radians; scale: 1 where not given)
        int8_t remap[3] = {0, 1, 2};      // look-at, face-to: ±1..±3 the bone's (negated) x, y, z axis
        float pitch_min = 0.0f, pitch_max = 0.0f, yaw_min = 0.0f, yaw_max = 0.0f;  // radians
        float spare[5] = {};              // read by the look-at syntax, not used
        CMAnimInput* vector_input = nullptr;       // all three components, not owned
        CMAnimInput* inputs[3] = {};               // per component; look-at, face-to: [0] the target
        int32_t negate = 0;               // "neg": input values are negated
    };
    // The records of one bone, in file order.
    struct t_bone {
        int32_t index = -1;  // the link target's bone index
        CSharedStr name;
        std::vector<t_ctrl> ctrls;
    };

    int GetType() const override { return MANIM_NODE_CONTROLLER; }
    // "{", "id", "sort_value", "worldspace", the bone records, InitInputs, "}" → 1; 0 at a token
    // out of place (unknown fields are reported).
    int Init(CIStream* stream) override;
    // Once: the bone indices, the entries sorted by them, the base → its answer.
    int Link(CMAnimLinkTarget* target) override;
    // Applies each bone's records in order to the frame (and, for look-at and face-to, to the
    // sequencer's model matrices) → 1.
    int Main(CMAnimEvalCtx* ctx, CManimBuffer::t_frame* out) override;
    int GetChannelCount() const override { return int(m_bones.size()); }
    const char* GetChannelName(int i) const override;
    // One bone-map entry per bone entry (-1 for a missing bone) → 1.
    int BuildBoneMapping(CMAnimNodeBinding* binding, CMAnimLinkTarget* target) override;
    int IsWorldSpace() const override { return m_worldspace ? 1 : 0; }

    const std::vector<t_bone*>& GetBones() const { return m_bones; }

    int32_t m_linked = 0;
    bool m_worldspace = false;
    int32_t m_sort_value = 0;  // stored only

protected:
    // Reads one component list "(" a "," b "," c ")" of a translate, rotate or scale record.
    int ReadComponents(CIStream* stream, t_ctrl* record);
    // Reads the rest of a look-at or face-to record after the bone name.
    int ReadAim(CIStream* stream, t_ctrl* record);
    // Applies one record to bone b of the frame.
    void Apply(const t_ctrl& record, int b, CMAnimEvalCtx* ctx, CManimBuffer::t_frame* out);

private:
    struct t_less_nocase {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    std::map<std::string, std::unique_ptr<t_bone>, t_less_nocase> m_bone_map;  // owns the entries
    std::vector<t_bone*> m_bones;
};

// The limb IK node. Its script part loads "CONFIG\\MANIM\\manim_human_ctrl.script" at construction
// (unchecked: without it the globals keep their default bone names); the class query answers
// CMAnimHumanIK through both bases.
class CMAnimHumanIK : public CMAnimNodeController, public CScriptObject {
    CV_DECLARE_RTTI()

public:
    static constexpr int kChannels = 12;
    enum EChannel : int32_t {
        UPPER_LEG_L, UPPER_LEG_R, LOWER_LEG_L, LOWER_LEG_R, FOOT_L, FOOT_R,
        UPPER_ARM_L, UPPER_ARM_R, LOWER_ARM_L, LOWER_ARM_R, HAND_L, HAND_R,
    };

    CMAnimHumanIK();
    ~CMAnimHumanIK() override = default;

    // Once: each channel's bone index ("cannot bind" logged for a missing bone, linking goes on),
    // then the controller's link → its answer.
    int Link(CMAnimLinkTarget* target) override;
    // The left arm (upper arm, forearm, hand) solved towards the model origin with weight 1 → 1;
    // skipped when one of the three bones is missing.
    int Main(CMAnimEvalCtx* ctx, CManimBuffer::t_frame* out) override;
    int GetChannelCount() const override { return kChannels; }
    // The current value of the channel's script global; null out of range.
    const char* GetChannelName(int i) const override;
    int BuildBoneMapping(CMAnimNodeBinding* binding, CMAnimLinkTarget* target) override;

    // Up to six rounds of cyclic coordinate descent on the model matrices: the elbow turned by the
    // weight's share, then the shoulder fully, until the hand lies within √0.001 of the target or
    // the turns fall below 0.0005 rad → 1; 0 for a degenerate chain (end or target on a pivot), the
    // matrices left as turned so far.
    static int SolveTwoJoint(Matrix44& forearm, Matrix44& hand, Matrix44& upper_arm, const Vec3& target,
                             float weight);
    // The angle and axis of the turn about the pivot that brings the end onto the target's
    // direction (ControllerRotAxis form) → 1; 0 when either lies within 0.0001 of the pivot.
    static int RotationBetween(const Vec3& pivot, const Vec3& target, const Vec3& end, float* angle, Vec3* axis);

    int32_t m_bone_index[kChannels];  // by channel, -1 until Link

private:
    CScriptGlobalVar m_globals[kChannels];
    CScriptGlobalVar* m_channel_table[kChannels];
};

// The per-instance state of the look-at control node. The owner writes the target, offset, speeds,
// shares and weights between frames; the node keeps the turn state and writes the two outputs.
class CMAnimHumanCtrlCtx : public CMAnimRuntimeContext {
public:
    explicit CMAnimHumanCtrlCtx(CEngineCore* core) : CMAnimRuntimeContext(core) {}
    // 1 when the target's x is neither 1e9 nor -1e9.
    bool HasTarget() const { return target.x != 1e9f && target.x != -1e9f; }

    Vec3 target{-1e9f, -1e9f, -1e9f};  // model space
    float head_angles[3] = {};         // about the head's x, y, z, radians
    float body_yaw = 0.0f;             // radians
    float yaw_error = 0.0f;            // wanted minus current body yaw before this frame; -1e9 without target
    float yaw_overflow = 0.0f;         // wanted yaw beyond the limits; -1e9 without target
    float yaw_offset = 0.0f;           // degrees added to the wanted yaw
    float body_speed = 6.2831853f;     // radians per second
    float head_speed = 9.424778f;
    float spine_shares[4] = {0.6f, 0.3f, 0.1f, 0.0f};  // pelvis, spine 1, 2, 3
    float head_weight = 1.0f;          // head turn on above 0
    float body_weight = 1.0f;          // body turn on above 0
};

// The look-at control node ("manim_human_ctrl_lookat"). In the post-pose pass of a "worldspace"
// block it turns the pelvis and the spine by shares of a rate-limited yaw towards the instance's
// target (the thighs re-aimed so the knees stay) and the head by a clamped yaw and pitch. Bone names
// and limits are globals of its script part, which loads "CONFIG\\MANIM\\manim_human_ctrl.script" at
// construction. Without "worldspace" only the controller records of its block apply.
class CMAnimNodeHumanCtrl : public CMAnimNodeController, public CScriptObject {
    CV_DECLARE_RTTI()

public:
    static constexpr int kChannels = 14;
    enum EChannel : int32_t {
        PIVOT, PELVIS, SPINE_BASE, SPINE0, SPINE1, SPINE2, NECK, HEAD, EYE_L, EYE_R, THIGH_L, THIGH_R,
        KNEE_L, KNEE_R,
    };
    enum ELimit : int32_t {
        THIGH_AXIS_L, THIGH_AXIS_R, SPINE_Z_AXIS, SPINE_Y_AXIS, SPINE_MAX_YAW, HEAD_MAX_YAW, HEAD_MAX_PITCH,
        HEAD_MAX_PITCH_AT_MAX_YAW, kLimits,
    };

    CMAnimNodeHumanCtrl();
    ~CMAnimNodeHumanCtrl() override = default;

    // "target" (an input name), "weights" (a group and an input name), "output_state" (0..7; else
    // reported and -1): stored, not used; other fields go to the base.
    int InitInputs(const char* name, CIStream* stream) override;
    // Once: each channel's bone index; a missing bone is reported ("cannot bind") and fails the link
    // unless it is an eye → then the controller's link.
    int Link(CMAnimLinkTarget* target) override;
    int GetChannelCount() const override { return kChannels; }
    // The current value of the channel's script global; null out of range.
    const char* GetChannelName(int i) const override;
    int BuildBoneMapping(CMAnimNodeBinding* binding, CMAnimLinkTarget* target) override;
    CMAnimRuntimeContext* CreateRuntimeContext() override;
    int HasRuntimeContext() const override { return 1; }
    // The turns of the instance's context with weight w → 1 (nothing below 0.0001).
    int PostPose(CMAnimEvalCtx* ctx, float w) override;

    // The body towards the target (or by the context's yaw when there is none), clamped to
    // ±(spine_max_yaw − offset / 2); skipped when a bone other than the eyes is missing.
    void TurnBody(CMAnimEvalCtx* ctx, CMAnimHumanCtrlCtx& c, const Vec3& target, float w, float offset, float dt,
                  float rate, bool no_target);
    // The head towards the target within its yaw and pitch limits at the given speed (or by the
    // context's angles when there is no target).
    void TurnHead(CMAnimEvalCtx* ctx, CMAnimHumanCtrlCtx& c, const Vec3& target, float w, float dt, float speed,
                  bool no_target);

    int32_t m_bone_index[kChannels];  // by channel, -1 until Link
    // Working copies of the context's shares and weights, from the latest evaluation with a target.
    float m_shares[4] = {};
    float m_head_weight = 0.0f;
    float m_body_weight = 0.0f;
    // Read and kept; the evaluation does not use them.
    CMAnimInput* m_target_input = nullptr;
    CMAnimInput* m_weight_inputs[3] = {};  // "s0s1s2", "s3he", "params"
    int32_t m_output_state = -1;

private:
    mutable CScriptGlobalVar m_globals[kChannels];  // read by the const channel queries
    CScriptGlobalVar m_limits[kLimits];
};

// The per-instance state of the facial node. The owner sets the model name before the first
// evaluation (the joints are bound and the sources loaded once, then), and the clock `now`, the eye
// targets, muscle values, expressions and sentences between evaluations.
class CMAnimFacialCtx : public CMAnimRuntimeContext {
public:
    static constexpr int kMuscles = 16;
    static constexpr int kJoints = 20;
    static constexpr int kSources = 4;
    static constexpr int kSilence = 40;  // the phoneme without viseme
    struct t_rest {
        Vec3 position;
        Vec3 scale{1.0f, 1.0f, 1.0f};
        Quat rotation{0.0f, 0.0f, 0.0f, 1.0f};
    };

    explicit CMAnimFacialCtx(CEngineCore* core);
    // Releases the loaded sources.
    ~CMAnimFacialCtx() override;
    CMAnimFacialCtx(const CMAnimFacialCtx&) = delete;
    CMAnimFacialCtx& operator=(const CMAnimFacialCtx&) = delete;

    void SetModelName(const char* name) { model_name = name; }
    // The model name, or null when unset.
    const char* GetModelName() const { return model_name.GetText(); }
    // values[muscle] = value → 1; 0 for a muscle outside 0..15.
    int SetMuscleValue(int muscle, float value);
    // A transition of the values towards the targets from `now` over the duration (seconds) → 1.
    int SetExpression(const float targets_in[kMuscles], float duration);
    // Speaks the sentence (not owned) from the start time with the weight, replacing any other → 1.
    // A phoneme outside 0..40 is taken as silence (the node warns once for the sentence).
    int PlaySentence(CLipSyncSentence* spoken, float start, float weight);
    // The eye targets (model-space points; null: none).
    void SetEyeTargets(const Vec3* eye0, const Vec3* eye1);
    // The phoneme in 0..40, else 40 with phoneme_fault set to the code.
    int CheckPhoneme(int phoneme);

    float values[kMuscles] = {};
    float targets[kMuscles] = {};
    float expr_end = -1e9f;  // -1e9: no transition running
    float expr_start = 0.0f;
    float expr_reached = 0.0f;
    int32_t bones[kJoints];  // sequencer bone of each joint, -1 unbound
    t_rest rest[kJoints];
    bool bound = false;
    CAnimSequence* sources[kSources] = {};  // one reference each
    const CAnimSequence::t_node* source_nodes[kSources][kJoints] = {};
    CSharedStr model_name;
    CLipSyncSentence* sentence = nullptr;
    float sentence_weight = 0.0f;
    float mouth_factor = 0.5f;
    float sentence_start = -1e9f;
    float sentence_end = 0.0f;
    float prev_change = 0.0f, next_change = 0.0f;
    int32_t prev_phoneme = kSilence, next_phoneme = kSilence;
    int32_t phoneme_fault = -1;    // the first phoneme out of range in this sentence, -1 none
    bool phoneme_warned = false;   // reported for this sentence
    float now = -1e9f;             // the owner's clock; -1e9 unset
    float blink_interval = 5.0f;
    float next_blink = -1e9f;
    Vec3 eye_targets[2] = {Vec3(-1e9f, 0.0f, 0.0f), Vec3(-1e9f, 0.0f, 0.0f)};  // x -1e9: none
};

// The facial node: a blender kind without sources that writes only the face joints of the output
// frame. It answers the blender's class descriptor. Its script part is made and destroyed with it.
class CMAnimNodeFacial : public CMAnimNodeBlender, public CScriptObject {
public:
    static constexpr int kMuscles = CMAnimFacialCtx::kMuscles;
    static constexpr int kMaxJoints = 19;       // names held at most
    static constexpr int kMusclePairs = 10;     // joints of one muscle
    static constexpr int kPhonemes = 40;        // phonemes with visemes, 0..39
    static constexpr int kMaxUserViseme = 20;
    using t_values = std::array<float, kMuscles>;

    struct t_muscle {
        struct t_pair {
            int32_t joint = 0;
            float weight = 0.0f;
        };
        int32_t source = 0;  // 0..3 a facial animation; -1, -2, -3 a turn about x, y, z
        int32_t joint_count = 0;
        float default_value = 0.0f;
        float min = 0.0f, max = 0.0f;  // degrees at values 0 and 1 of a turning muscle
        t_pair joints[kMusclePairs];
    };

    CMAnimNodeFacial();
    ~CMAnimNodeFacial() override = default;

    const CRTTI* GetRTTI() const override { return &CMAnimNodeBlender::ms_rtti; }
    int GetType() const override { return MANIM_NODE_FACIAL; }
    // The facial fields ("animnamesuffix", "muscle", "num_visemes", "viseme", "user_viseme") → 1
    // read, 0 malformed (reported where a message applies); other fields go to the node base.
    int InitInputs(const char* name, CIStream* stream) override;
    // Once: the blender's link; the link flag set on success → its answer.
    int Link(CMAnimLinkTarget* target) override;
    int GetSourceCount() const override { return 0; }
    CMAnimNode* GetSource(int) const override { return nullptr; }
    float GetDuration() const override { return 1e9f; }
    CMAnimRuntimeContext* CreateRuntimeContext() override;
    int HasRuntimeContext() const override { return 1; }
    // Expression, muscles, eyes, lip-sync and blink into the face joints of the output → 1; 0 when
    // the scratch frame cannot be pushed.
    int Main(CMAnimEvalCtx* ctx, CManimBuffer::t_frame* out) override;
    int GetChannelCount() const override { return m_joint_count; }
    const char* GetChannelName(int i) const override;
    // The joint of that name, letter case ignored, or -1.
    int FindChannel(const char* name) const override;
    // One entry per joint; a name with "*" binds the first bone that begins with the text before it.
    int BuildBoneMapping(CMAnimNodeBinding* binding, CMAnimLinkTarget* target) override;

    float GetMuscleDefault(int muscle) const { return m_muscles[muscle].default_value; }
    // The user viseme's 16 values, or null beyond those read.
    const float* GetUserViseme(int index) const;
    // The index of the joint name (letter case ignored), added at the end when new → -1 when full.
    int FindJoint(const char* name);
    // Loads "COMMON\FACIAL\<model><suffix>.anim_bin" (else with the model name less its last
    // character) for each source through the animation engine, and each joint's node in it.
    void LoadSources(CMAnimFacialCtx& c);
    // Each joint's sequencer bone and rest pose.
    void BindJoints(CMAnimFacialCtx& c, CMAnimEvalCtx* ctx) const;
    // The muscle values of the phoneme's viseme weighted by x (the defaults for silence or a
    // phoneme without viseme).
    void GetVisemeValues(int phoneme, float x, float out[kMuscles]) const;
    // The muscle's pose into the scratch frame → 1 applied, 0 at its default or without a source.
    int EvalMuscle(const CMAnimFacialCtx& c, int muscle, float value, CManimBuffer::t_frame& scratch) const;
    // The applied muscles' joints from the scratch frame into the output (the first write replaces,
    // later ones add relative to the rest pose).
    void ApplyMuscles(const CMAnimFacialCtx& c, const float values[kMuscles], CManimBuffer::t_frame& scratch,
                      CManimBuffer::t_frame* out, uint8_t* written) const;

    CSharedStr m_anim_name_suffixes[CMAnimFacialCtx::kSources];
    CSharedStr m_joint_names[CMAnimFacialCtx::kJoints];
    int32_t m_joint_count = 0;
    t_muscle m_muscles[kMuscles];
    bool m_facial_linked = false;
    int32_t m_num_visemes = 0;
    int32_t m_viseme_count = 0;
    std::vector<t_values> m_visemes;  // filled as the blocks are read, at most m_num_visemes
    int32_t m_phoneme_visemes[kPhonemes];
    std::vector<t_values> m_user_visemes;

private:
    int ReadMuscle(CIStream* stream);
    int ReadViseme(CIStream* stream);
    int ReadUserViseme(CIStream* stream);
    t_values Defaults() const;
};
