// CMetaAnimSequencer ("anim_sequencer"): the sequencer every animated model
// gets. Besides keyed sequences (CAnimSequencer) it runs meta-animation
// graphs: it loads shared graphs by identifier through the meta-animation
// server, binds each graph's nodes to its own skeleton (it is the graphs'
// link target), runs any number of graph instances with their own local
// time, speed, weight and priority, and mixes their poses into its bones on
// the first AccessMatrixCache after the time changed, with the root motion
// the graphs extract. It holds the input values graph inputs read
// (CMAnimSharedInputs).
//
// Lifecycle: made by its core factory (it joins the shared instance pool and
// the pose buffer); Load or Clone gives it a skeleton; LoadMetaAnimation /
// PlayMetaAnimation / SetTime / AccessMatrixCache / StopMetaAnimation /
// UnloadMetaAnimation (the owner stops a graph's instances before it unloads
// it). Destruction stops every instance and leaves the pool and the buffer
// (the last user frees them). Main thread only: the pose buffer and the pool
// are process-wide and unlocked.
#pragma once

#include "anim/anim_sequencer.h"
#include "anim/manim_node.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CEngineCore;

class CMetaAnimSequencer : public CAnimSequencer, public CMAnimLinkTarget, public CMAnimSharedInputs {
    CV_DECLARE_RTTI()

public:
    static constexpr int32_t kMaxInstances = 256;
    static constexpr int32_t kMaxDeferred = 64;

    // One loaded graph: its bindings by node index, the normalised identifier and a load count.
    struct t_loaded_manim {
        CMAnimCtx* ctx = nullptr;  // held through the meta-animation server
        std::vector<std::unique_ptr<CMAnimNodeBinding>> bindings;
        std::vector<CMAnimNodeBinding*> binding_list;  // what evaluation records point at
        CSharedStr name;
        int32_t load_count = 0;
    };
    // What PlayMetaAnimation takes: the instance's event target, a value the sequencer does not read
    // and the mixing priority (ascending).
    struct t_play_params {
        CMAnimEventTarget* event_target = nullptr;
        float unused = 0.0f;
        int32_t priority = 0;
    };
    // A running graph instance; callers hold it as an opaque handle.
    struct t_instance;
    using t_instance_handle = t_instance*;

    // The core is never null (the factory asserts it); the animation engine is the core's.
    explicit CMetaAnimSequencer(CEngineCore* core);
    ~CMetaAnimSequencer() override;

    // ---- CAnimSequencer ----
    // The base load, then the "Bip01" lookup.
    int Load(CIStream* stream) override;
    // The base save → 0 or 1.
    int Save(COStream* stream) override;
    // Graphs are not copied: does nothing → 1 (Clone copies the skeleton itself).
    int CopyTo(CAnimSequencer*) override { return 1; }
    // A new meta-animation sequencer on the same skeleton, without graphs.
    CAnimSequencer* Clone() override;
    // As the base, but graph instances also make the time matter.
    int SetTime(float time) override;
    // Keyed sequences, then the graph instances mixed in ascending priority, the post-pose
    // controllers and the extra motion → 1 when rebuilt; 0 when current, frozen, or while the
    // core's "disable_animations" is set.
    int AccessMatrixCache(int flag) override;
    // Every instance's local time and last update, and the sequencer's time, set to the time → 1.
    int ResetTime(float time);

    // ---- graphs ----
    // The graph of the identifier, loaded (and linked) once and counted → its record; null for an
    // identifier with "/", "\\\\", a ".." part, a leading backslash or a drive, or one that does
    // not load.
    t_loaded_manim* LoadMetaAnimation(const char* identifier);
    // One load less; the last releases the graph and deletes the record → 1.
    int UnloadMetaAnimation(t_loaded_manim* loaded);
    int AddRefMetaAnimation(t_loaded_manim* loaded);
    t_loaded_manim* FindMetaAnimation(const char* identifier);
    CMAnimCtx* GetManimContext(t_loaded_manim* loaded) { return loaded->ctx; }
    const char* GetManimName(t_loaded_manim* loaded) { return loaded->name.GetTextOrEmpty(); }
    CMAnimNode* FindManimNode(t_loaded_manim* loaded, const char* name);
    // Copies as many weights as the blender node's source-weight array holds → 0.
    int SetBlenderWeightsByName(t_loaded_manim* loaded, const char* node, const float* weights);
    int SetBlenderWeights(t_loaded_manim* loaded, CMAnimNode* node, const float* weights);

    // ---- instances ----
    // A new instance of the graph at the node → its handle; null (logged) beyond 256 instances.
    t_instance_handle PlayMetaAnimation(t_loaded_manim* loaded, CMAnimNode* root, const t_play_params& params);
    int StopMetaAnimation(t_instance_handle instance);
    void SetInstanceSpeed(t_instance_handle instance, float speed);
    float GetInstanceSpeed(t_instance_handle instance);
    // Clamped to 0..1.
    void SetInstanceWeight(t_instance_handle instance, float weight);
    float GetInstanceWeight(t_instance_handle instance);
    // A disabled instance is skipped by the mixing and keeps its last update.
    void SetInstanceDisabled(t_instance_handle instance, int disabled);
    // Sets the local time (and the record's time).
    void SetInstanceTime(t_instance_handle instance, float time);
    // Freezes (set) or frees the local time.
    void SetInstanceFrozen(t_instance_handle instance, int frozen);
    // Per-bone weights (one per bone, not owned) with their strength; null: plain blending.
    void SetInstanceBoneWeights(t_instance_handle instance, const float* weights, float strength);
    const float* GetInstanceBoneWeights(t_instance_handle instance);
    float GetInstanceBoneWeightStrength(t_instance_handle instance);
    float GetInstanceTime(t_instance_handle instance);
    CMAnimNode* GetInstanceRoot(t_instance_handle instance);
    // The instance as evaluation records carry it (their m_instance).
    CMAnimUserVars* GetInstanceVars(t_instance_handle instance);
    void SetInstanceUserData(t_instance_handle instance, void* data);
    void* GetInstanceUserData(t_instance_handle instance);
    void GetInstanceList(std::vector<t_instance_handle>& out) const;
    // The instance's runtime context of the node index, or null.
    CMAnimRuntimeContext* FindRuntimeContext(t_instance_handle instance, int32_t node_index);
    // The same for the instance an evaluation record of this sequencer runs (its m_instance), or null.
    CMAnimRuntimeContext* FindRuntimeContext(const CMAnimEvalCtx* eval, int32_t node_index);
    // Evaluates a copy of the instance's record into a frame of the pose buffer (the caller pops it)
    // → 1; 0 when the frame does not fit.
    int EvaluateInstancePose(t_instance_handle instance, CManimBuffer::t_frame* out);

    // ---- results ----
    // Six floats: the mixed velocity and angular velocity of the last evaluation, plus the extra motion.
    const float* GetRootMotion() const { return m_root_motion; }
    void SetExtraMotion(const Vec3& velocity, float param, float rate);
    float GetPostWeight() const { return m_post_weight; }
    // Nanoseconds of the last evaluation (the monotonic clock).
    int64_t GetEvalCycles() const { return m_eval_cycles; }
    t_bone* GetBip01() const { return m_bip01; }

    // ---- CMAnimLinkTarget ----
    t_anim_bone* FindBone(const char* name) override { return CAnimSequencer::FindBone(name); }
    int FindBoneIndex(const char* name) override { return CAnimSequencer::FindBoneIndex(name); }
    int GetBoneParentIndex(int bone) override;
    const char* GetRootBoneName() override;
    const char* FindBoneNameByPrefix(const char* text) override;
    int GetBindKey(int bone, Vec3* position, Quat* rotation) override;

private:
    // Advances the instance to m_time: previous and new local time, the record's time and step.
    void Advance(t_instance& instance, float dt);
    // Mixes one instance into the output frame → 1; 0 when its frame did not fit.
    int MixInstance(t_instance& instance, float weight, CManimBuffer::t_frame& out, bool& disable_ik);
    // Deletes the instance's runtime contexts and gives it back to the pool.
    void FreeInstance(t_instance* instance);

    struct t_less_no_case {
        bool operator()(const std::string& a, const std::string& b) const;
    };

    CEngineCore* m_core;
    t_bone* m_bip01 = nullptr;
    float m_root_motion[6] = {};
    Vec3 m_extra_velocity;
    float m_extra_param = 0.0f;
    float m_extra_rate = 0.0f;
    float m_post_weight = 1.0f;
    std::map<std::string, std::unique_ptr<t_loaded_manim>, t_less_no_case> m_manims;
    int64_t m_eval_cycles = 0;
    std::vector<t_instance*> m_instances;  // in start order, until a rebuild sorts them by priority
    std::vector<t_instance*> m_deferred;   // scratch of AccessMatrixCache
    int32_t m_deferred_warned = 0;
};
