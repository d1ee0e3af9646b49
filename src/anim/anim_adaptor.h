// CAnimAdaptor: the interface of one playable motion, as the motion mixer
// (motion_mixer.h) queues, starts, weights and stops it and game code sets
// graph inputs through it by node name. The base answers every operation
// with a neutral default. CMetaAnimAdaptor plays one node of a
// meta-animation graph loaded into a CMetaAnimSequencer: Start makes a graph
// instance in the sequencer, and every operation reads or writes that
// instance, the sequencer's bindings of the graph, or the node.
//
// Lifecycle: an adaptor takes a slot of the handle family "anim_adaptor"
// (4096 slots, the first held by the static s_null_adaptor; a full table
// leaves it without a handle and logs an Error) and is allocated from one
// pool of fixed-size blocks shared by all adaptors (freed blocks first, pages
// kept until the last adaptor goes). A CMetaAnimAdaptor is idle until Start,
// running until Stop (or its destruction, which stops it). The mixer owns the
// adaptors it queued and deletes them when their motion ends. Game objects
// derive their adaptor from CMetaAnimAdaptor and override the destructor and
// OnMotionEvent. Main thread only.
#pragma once

#include "anim/meta_sequencer.h"
#include "anim/motion_mixer.h"
#include "foundation/math/vec3.h"
#include "foundation/object/obj_ref.h"
#include "foundation/rtti/rtti.h"

#include <cstddef>
#include <cstdint>

// The handle family of adaptors.
extern CObjRefFamily g_anim_adaptor_family;

class CAnimAdaptor {
public:
    static constexpr uint32_t kHandleSlots = 4096;
    static CRTTI ms_rtti;
    static CAnimAdaptor s_null_adaptor;

    CAnimAdaptor();
    virtual ~CAnimAdaptor();
    CAnimAdaptor(const CAnimAdaptor&) = delete;
    CAnimAdaptor& operator=(const CAnimAdaptor&) = delete;

    // Blocks of the shared adaptor pool (a class larger than a block comes from the heap).
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size);
    // Blocks handed out and not freed.
    static int GetLivePoolBlocks();

    // ---- the operations in their slot order ----
    virtual float GetDuration() { return 0.0f; }
    // Freezes (non-zero) or frees the local time → 1; 0 without instance.
    virtual int SetPaused(int) { return 0; }
    // Instance weight := the value clamped to 0..1.
    virtual void SetWeight(float) {}
    virtual int SetSpeed(float) { return 0; }
    virtual float GetSpeed() { return 1.0f; }
    virtual float GetTime() { return 0.0f; }
    // Never null: an empty text without a node.
    virtual const char* GetName() { return ""; }
    // The external weight of the graph node of the index (FindNodeIndex) → 1; 0 without instance.
    virtual int SetBlenderWeightByIndex(int, float) { return 0; }
    // The same by node name (letter case ignored) → 1; 0 without instance, or logged when unknown.
    virtual int SetBlenderWeight(const char*, float) { return 0; }
    virtual int SetOwnWeight(float) { return 0; }
    virtual int GetBlenderWeightByIndex(int, float*) { return 0; }
    virtual int GetBlenderWeight(const char*, float*) { return 0; }
    // The external weight of the root's sources (and their sources down to depth levels).
    virtual int SetSourceWeights(int, float, int) { return 1; }
    virtual int FindNodeIndex(const char*) { return -1; }
    virtual void OnMotionEvent(const CMotionMixer::t_motion_event*) {}
    virtual float GetPeriod() { return -1.0f; }
    virtual int GetOnTimeCount() { return 0; }
    // User float 0..7 / user vector 0..3 of the instance; other indices change nothing.
    virtual void SetUserFloat(int, float) {}
    virtual void SetUserVector(int, const Vec3&) {}
    virtual CMetaAnimSequencer::t_loaded_manim* GetGraph() { return nullptr; }
    virtual CMAnimNode* GetRootNode() { return nullptr; }
    virtual CMAnimRuntimeContext* GetNodeRuntime(int) { return nullptr; }
    virtual CMAnimRuntimeContext* GetRootRuntime() { return nullptr; }
    // The root node's commands for local times from..to, to the instance's event target.
    virtual int FireCommands(float, float) { return 0; }
    // A graph instance at the priority → 1; 0 when one runs already.
    virtual int Start(float, int) { return 0; }
    // Stops the instance → 1; 0 without instance.
    virtual int Stop() { return 0; }
    // Per-bone weights of the instance (one per bone, not owned) and their strength.
    virtual int SetBoneWeights(const float*) { return 0; }
    virtual const float* GetBoneWeights() { return nullptr; }
    virtual int SetBoneWeightStrength(float) { return 0; }
    virtual float GetBoneWeightStrength() { return 0.0f; }
    // The node's OnTime records in the window from..to (each clamped below at 0).
    virtual int FireOnTime(float, float) { return 0; }
    virtual const CRTTI* GetRTTI() const { return &ms_rtti; }

    // A weak handle to the adaptor (empty when it has none).
    CObjRef GetRef() const { return CObjRef(m_handle); }
    CMotionMixer::t_motion* m_queue_entry = nullptr;  // the mixer entry driving it, while it plays

private:
    CObjReferenceable m_handle;
};

class CMetaAnimAdaptor : public CAnimAdaptor {
public:
    static CRTTI ms_rtti;

    // The graph as the sequencer loaded it, the node to play (its root), the sequencer and the
    // receiver of the motion's notifies and commands (not owned; may be null).
    CMetaAnimAdaptor(CMetaAnimSequencer::t_loaded_manim* graph, CMAnimNode* node, CMetaAnimSequencer* sequencer,
                     CMAnimEventTarget* event_target);
    // Stops the instance when there is one.
    ~CMetaAnimAdaptor() override;

    // The node's duration, asked once and kept.
    float GetDuration() override;
    int SetPaused(int paused) override;
    void SetWeight(float weight) override;
    int SetSpeed(float speed) override;
    float GetSpeed() override;
    float GetTime() override;
    const char* GetName() override;
    int SetBlenderWeightByIndex(int index, float weight) override;
    int SetBlenderWeight(const char* name, float weight) override;
    int SetOwnWeight(float weight) override;
    int GetBlenderWeightByIndex(int index, float* out) override;
    int GetBlenderWeight(const char* name, float* out) override;
    // → 0 always.
    int SetSourceWeights(int ignored, float weight, int depth) override;
    int FindNodeIndex(const char* name) override;
    float GetPeriod() override;
    int GetOnTimeCount() override;
    void SetUserFloat(int index, float value) override;
    void SetUserVector(int index, const Vec3& value) override;
    CMetaAnimSequencer::t_loaded_manim* GetGraph() override { return m_graph; }
    CMAnimNode* GetRootNode() override { return m_node; }
    CMAnimRuntimeContext* GetNodeRuntime(int node_index) override;
    CMAnimRuntimeContext* GetRootRuntime() override;
    int FireCommands(float from, float to) override;
    int Start(float time, int priority) override;
    int Stop() override;
    int SetBoneWeights(const float* weights) override;
    const float* GetBoneWeights() override;
    int SetBoneWeightStrength(float strength) override;
    float GetBoneWeightStrength() override;
    int FireOnTime(float to, float from) override;
    const CRTTI* GetRTTI() const override { return &ms_rtti; }

    // ---- the operations the graph adaptor adds ----
    // The external weight of the root node; 0 without instance.
    virtual float GetOwnWeight();
    virtual CMAnimNode* GetNode() { return m_node; }
    virtual int GetReserved() { return 0; }
    // For a biped blender root: its walking speed at the root's external weight; else 0.
    virtual float GetBipedBlendValue();
    // 1 when the root node is a biped blender.
    virtual int IsBipedBlender();

    CMetaAnimSequencer::t_instance_handle GetInstance() const { return m_context; }

protected:
    // The binding of the node index in the sequencer (null out of range).
    CMAnimNodeBinding* Binding(int index) const;
    // The node index of the name in the graph of the instance's root; -1 when unknown.
    int LookUp(const char* name);

    CMAnimNode* m_node;
    CMetaAnimSequencer* m_sequencer;
    CMAnimEventTarget* m_event_target;
    CMetaAnimSequencer::t_instance_handle m_context = nullptr;
    CMetaAnimSequencer::t_loaded_manim* m_graph;
    float m_duration = -1.0f;
};
