// CMAnimNode: the base of every node of a meta-animation graph. A graph
// (CMAnimCtx, manim_ctx.h) is read from a .manim file; its nodes compute a
// skeleton pose every frame: leaves sample animation sequences, inner nodes
// choose, sequence or blend their sources. A node carries its name, its
// graph, an optional time input, fade and period times, annotations, event
// records and a command track, and defines the virtual operations through
// which the graph is read, linked, bound to a skeleton and evaluated.
//
// One graph is shared by every animated object that uses it, so nodes keep
// no per-object state: each object's meta-animation sequencer keeps one
// CMAnimNodeBinding per node, one CMAnimRuntimeContext per stateful node and
// one CMAnimEvalCtx per running instance, and hands the record to Main.
//
// Order for one graph: the graph makes the node by factory name, sets m_ctx,
// calls Init (which may call InitInputs) and lists the node; after the whole
// file it calls Link on every node in name order and sets m_index; every
// sequencer that loads the graph calls BuildBoneMapping with its own binding,
// and then Main of its root node every frame. Main thread only.
//
// This header also gives the records nodes exchange with the sequencer and
// the owners of animated objects, the pose buffer (manim_buffer.h), the
// input values (manim_vars.h) and graph inputs (manim_input.h).
#pragma once

#include "anim/manim_buffer.h"
#include "anim/manim_input.h"
#include "anim/manim_vars.h"
#include "foundation/object/base_object.h"
#include "foundation/strings/shared_str.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CCIDValuePair;
class CEngineCore;
class CIStream;
class CMAnimCommandTrack;
class CMAnimCtx;
class CMAnimEvalCtx;
class CMAnimEventTarget;
class CMAnimLinkTarget;
struct t_anim_bone;  // a bone record of the animation sequencer

// The node kind codes GetType answers (7 is not used).
enum EMAnimNodeType : int32_t {
    MANIM_NODE_BASE = 0,
    MANIM_NODE_STREAM = 1,
    MANIM_NODE_CONTROLLER = 2,     // bone controller, limb IK, look-at control
    MANIM_NODE_BLENDER = 3,        // blender, blender selector, multi-biped blender: source-weight arrays
    MANIM_NODE_BLENDER_BIPED = 4,
    MANIM_NODE_WALKDIR = 5,
    MANIM_NODE_MORPH_BLENDER = 6,
    MANIM_NODE_SWITCH = 8,
    MANIM_NODE_SEQUENCE = 9,
    MANIM_NODE_BIPED = 10,
    MANIM_NODE_FACIAL = 11,
};

// What one sequencer keeps per node of a graph it loaded (it makes, fills through
// BuildBoneMapping and owns them).
class CMAnimNodeBinding {
public:
    // One target-skeleton bone index per channel of the node, -1 where the skeleton has none.
    std::vector<int16_t> m_bone_map;
    // One weight per blend source, for nodes of kind MANIM_NODE_BLENDER only.
    std::vector<float> m_source_weights;
    float m_scale = 1.0f;
    // The weight the owner of the animated object sets by node name; blender-like nodes without a
    // weight input use it.
    float m_weight = 0.0f;
};

// The skeleton a graph is linked and bound to (the meta-animation sequencer).
class CMAnimLinkTarget {
public:
    virtual ~CMAnimLinkTarget() = default;
    // The bone record of that name, or null.
    virtual t_anim_bone* FindBone(const char* name) = 0;
    // The index of the bone of that name, or -1.
    virtual int FindBoneIndex(const char* name) = 0;
    // The index of the bone's parent, or -1 for the root or a bone that does not exist.
    virtual int GetBoneParentIndex(int bone) = 0;
    // The name of the skeleton's root bone.
    virtual const char* GetRootBoneName() = 0;
    // The name of the first bone whose name begins with the text; null for an empty text.
    virtual const char* FindBoneNameByPrefix(const char* text) = 0;
    // The bone's bind-pose position and rotation (what a bone no node animates shows) → 1; 0 when
    // the target knows none.
    virtual int GetBindKey(int /*bone*/, Vec3* /*position*/, Quat* /*rotation*/) { return 0; }
};

// The per-instance state of a stateful node: each such node kind derives its own from this.
class CMAnimRuntimeContext {
public:
    virtual ~CMAnimRuntimeContext() = default;
    CEngineCore* GetCore() const { return m_core; }

protected:
    explicit CMAnimRuntimeContext(CEngineCore* core) : m_core(core) {}

    CEngineCore* m_core;
};

// The walk phase a directional walk hands its sources through CMAnimEvalCtx::m_walk_phase.
struct CMAnimWalkPhase {
    float fraction = 0.0f;  // 0..1
    float selector = 0.0f;
    int32_t mirror = 0;
    int32_t spare = 0;
};

class CMAnimNode : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    // What a node sends to an event target. 64-bit: the command text is a pointer where the 32-bit
    // design kept it in the 32-bit value word.
    struct t_event {
        static constexpr int32_t kNotify = 0;   // crc: Crc32 of a func record's notify target
        static constexpr int32_t kCommand = 4;  // text: a command of the command track (valid while
                                                // the graph is loaded)
        int32_t kind = kNotify;
        union {
            uint32_t crc;
            const char* text;
        };
    };

    // A func record of a "func" field: a trigger ("OnTime", "OnFrame"), its numbers and its targets.
    struct t_func {
        struct t_notify {
            int32_t kind = 0;  // 0: notify
            int32_t reserved = 0;
            uint32_t crc = 0;  // Crc32 of the target's name
        };
        struct t_value {
            int32_t type = 0;  // 0 integer, 1 float
            union {
                int32_t i;
                float f;
            };
        };

        CSharedStr m_name;
        std::vector<t_notify> m_notify;  // file order
        std::vector<t_value> m_values;   // file order
    };

    // An OnTime record at its time.
    struct t_on_time {
        float time;
        const t_func* func;
    };

    // Foot times of one pass: left foot down, right foot down, two further times, the duration.
    struct t_foot_state {
        float left = 0.0f;
        float right = 0.0f;
        float extra[2] = {};
        float duration = 0.0f;

        // Every field plus weight times the source's field.
        void AddScaled(const t_foot_state& source, float weight);
    };

    CMAnimNode();
    ~CMAnimNode() override;
    CMAnimNode(const CMAnimNode&) = delete;
    CMAnimNode& operator=(const CMAnimNode&) = delete;

    // ---- the node's virtual operations, in their slot order ----
    // The kind code (EMAnimNodeType).
    virtual int GetType() const { return MANIM_NODE_BASE; }
    // Reads the node's block → 1; the base reads nothing.
    virtual int Init(CIStream*) { return 1; }
    // One field Init does not know → nonzero when consumed: "time_input" and "annotations"; 0 for
    // any other name (nothing read).
    virtual int InitInputs(const char* name, CIStream* stream);
    // Kept in the slot order of the graph code; 0, and no node kind overrides it.
    virtual int Reserved() { return 0; }
    // Resolves what needs the whole graph (flags, OnTime order, command track) → nonzero on success.
    virtual int Link(CMAnimLinkTarget* target);
    // The node's foot state for the record → 1; 0 without one (always for a non-null selector).
    virtual int GetFootState(const void* selector, CMAnimEvalCtx* ctx, t_foot_state* out);
    // The source nodes that graph walks follow.
    virtual int GetSourceCount() const { return 0; }
    virtual CMAnimNode* GetSource(int) const { return nullptr; }
    // The length of one pass in seconds.
    virtual float GetDuration() const { return 1e9f; }
    // Evaluates the node at the record's time into the output frame (pushed by the caller, zeroed)
    // → nonzero on success.
    virtual int Main(CMAnimEvalCtx* ctx, CManimBuffer::t_frame* out) = 0;
    // The channels (bones) the node animates: count, name (null out of range), index by name (-1).
    virtual int GetChannelCount() const { return 0; }
    virtual const char* GetChannelName(int) const { return nullptr; }
    virtual int FindChannel(const char*) const { return -1; }
    // Fills the binding's bone map from the target skeleton → nonzero on success.
    virtual int BuildBoneMapping(CMAnimNodeBinding* binding, CMAnimLinkTarget* target) = 0;
    // The time of a named annotation inside one pass, negative without one: the base answers the
    // first non-negative answer of its sources in order, else -1.
    virtual float GetAnnotationTime(const char* name) const;
    virtual float GetFadeInTime() const { return m_t_fade_in; }
    virtual float GetFadeOutTime() const { return m_t_fade_out; }
    virtual float GetPeriod() const { return m_t_period; }
    // A new per-instance state (the caller owns it), or null.
    virtual CMAnimRuntimeContext* CreateRuntimeContext() { return nullptr; }
    // Nonzero when the node needs per-instance state.
    virtual int HasRuntimeContext() const { return 0; }
    // Controller nodes: nonzero when the node works on model-space matrices after the pose (the
    // sequencer then runs it through PostPose once the bones are built); the base answers 0.
    virtual int IsWorldSpace() const { return 0; }
    // The controllers' work after the pose, with the instance's record and weight → 1.
    virtual int PostPose(CMAnimEvalCtx*, float) { return 1; }

    // ---- graph walks ----
    // Appends the node when it needs runtime state, then walks its sources depth first → 0 as
    // soon as a walk meets a missing node, else 1. A node reached twice is listed and walked once.
    static int CollectRuntimeNodes(CMAnimNode* node, std::vector<CMAnimNode*>& list);
    // This node and its descendants that need runtime state, by m_index, built on the first call
    // and kept; null when there are none.
    const std::vector<CMAnimNode*>* GetRuntimeNodes();

    // ---- channel-name sets (manim_channels.cpp) ----
    // The channel names of every node (each GetChannelName below its GetChannelCount), once each,
    // in byte order (letter case counts).
    static void CollectChannelNames(const std::vector<CMAnimNode*>& nodes, std::vector<CSharedStr>& names);
    // The index of the name in a sorted name set (byte order), or -1.
    static int FindChannelName(const std::vector<CSharedStr>& names, const char* name);
    // One bone-map entry per name: the target's bone index (-1 without one) → 1; an empty set
    // leaves the binding alone.
    static int MapChannelNames(const std::vector<CSharedStr>& names, CMAnimNodeBinding* binding,
                               CMAnimLinkTarget* target);

    // ---- reading ----
    // Logs "syntax error in \"%s\" on line %d" with the stream's name and line.
    void ReportSyntaxError(CIStream* stream);
    // Reads one func record (name, numbers, "{", "cmd" "notify" target ..., "}") → 1; 0 at the
    // first wrong token, without a message.
    static int ReadFunc(CIStream* stream, t_func* record);

    // ---- events (manim_events.cpp) ----
    // Sends {kNotify, crc} for every target of the record to the target, in order; nothing for a
    // null target.
    static void FireNotifies(const t_func* record, CMAnimEventTarget* target);
    // Fires the OnTime records whose time lies in [start, end) once both are reduced into one
    // period (nothing when the window wraps past the period's end, and nothing for a period of
    // exactly 0) → 1.
    int FireOnTime(float end, float start, CMAnimEventTarget* target);
    // Sends {kCommand, text} for every command of the window (CMAnimCommandTrack::Collect) → 1;
    // nothing without a command track or target.
    int FireCommands(float start, float end, CMAnimEventTarget* target);

    CCIDValuePair* GetAnnotations() const { return m_annotations.get(); }
    CMAnimCommandTrack* GetCommands() const { return m_commands.get(); }
    const std::vector<t_on_time>& GetOnTime() const { return m_on_time; }
    const std::vector<std::unique_ptr<t_func>>& GetFuncs() const { return m_funcs; }

    // ---- members ----
    CSharedStr m_id;                     // "id": the name the graph lists the node under
    CMAnimCtx* m_ctx = nullptr;          // the graph, set before Init
    CMAnimInput* m_time_input = nullptr; // "time_input", not owned
    int32_t m_index = -1;                // position in the graph's node list, set when it links
    float m_t_fade_in = 0.2f;            // seconds
    float m_t_fade_out = 0.2f;
    float m_t_period = -1.0f;            // also the period of the OnTime records
    uint32_t m_node_flags = 0;           // kDisableWorldIK
    static constexpr uint32_t kDisableWorldIK = 0x1;  // the annotation "disable_wrld_IK" is present

protected:
    // A reader of the fields of one node kind: 1 read, 0 failed (reported), -1 not its field.
    using t_field_reader = std::function<int(const char* name, CIStream* stream)>;
    // Reads a node block: "{", fields up to "}" → 1. "id" is read here; every other field goes to
    // own_field, then to InitInputs; a field neither takes is reported as
    // "%s: Init(): \"%s\" unknown field \"%s\"". Any other token fails (syntax error reported).
    int ReadBlock(CIStream* stream, const t_field_reader& own_field);
    // The fields of the stream node and the blender family: "t_fade_in", "t_fade_out", "t_period"
    // (one number) and "func" (a func record, appended to m_funcs) → 1 read, 0 failed, -1 none of them.
    int ReadTimingField(const char* name, CIStream* stream);

    std::unique_ptr<CCIDValuePair> m_annotations;  // "annotations"
    std::unique_ptr<CMAnimCommandTrack> m_commands;
    std::vector<t_on_time> m_on_time;               // by time
    std::vector<std::unique_ptr<t_func>> m_funcs;

private:
    std::unique_ptr<std::vector<CMAnimNode*>> m_runtime_nodes;
    int32_t m_runtime_nodes_built = 0;
};

// Receives the events of graph nodes (the owners of animated objects).
class CMAnimEventTarget {
public:
    virtual void OnEvent(const CMAnimNode::t_event* event) = 0;
    virtual ~CMAnimEventTarget() = default;
};

// The evaluation record of one running graph instance, made by the meta-animation sequencer and
// handed to CMAnimNode::Main. Nodes change only this record while they evaluate.
class CMAnimEvalCtx {
public:
    static constexpr int32_t kTempValues = 8;

    CMAnimEventTarget* m_event_target = nullptr;  // receives node events; may be null
    float m_time = 0.0f;                          // the instance's local time, seconds
    float m_frame_rate = -1.0f;                   // stream nodes use it when not negative
    int32_t m_loop_style = 4;                     // default loop style of stream nodes
    int32_t m_last_frame = -1;                    // frame reached by the previous stream evaluation
    CMAnimSharedInputs* m_sequencer = nullptr;    // the sequencer that runs the instance
    const CMAnimNamedValues* m_values = nullptr;  // its named values ("variable" inputs), may be null
    float m_temp_floats[kTempValues] = {};        // scratch of the current evaluation
    Vec3 m_temp_vectors[kTempValues];
    CMAnimUserVars* m_instance = nullptr;         // the graph instance (user variables)
    CMAnimNodeBinding** m_bindings = nullptr;     // by the nodes' m_index
    float m_time_step = 0.0f;                     // seconds since the instance's previous evaluation
    uint32_t m_phase_flags = 0;                   // kExternalWalkPhase
    static constexpr uint32_t kExternalWalkPhase = 0x1;  // m_walk_phase is supplied
    CMAnimWalkPhase* m_walk_phase = nullptr;
    // Results nodes leave for their parents and the sequencer.
    Vec3 m_motion_velocity;
    Vec3 m_motion_angular_velocity;
    float* m_report_rate = nullptr;   // playback rate of the evaluated node, when not null
    float* m_report_speed = nullptr;  // its movement speed, when not null

    // The binding of the node, or null without bindings.
    CMAnimNodeBinding* GetBinding(const CMAnimNode& node) const
    {
        return m_bindings && node.m_index >= 0 ? m_bindings[node.m_index] : nullptr;
    }
};
