// CAnimSequencer: the keyed-animation player of one animated object. It binds
// a shared skeleton to an array of bone records (t_bone), keeps the sequences
// the object loaded, plays any number of them at once (each play entry with
// its speed, mode, tick range and weight) and evaluates them lazily: the first
// AccessMatrixCache after the time changed rebuilds the bone matrices, later
// ones in the same frame reuse them. It is the skinned mesh's bone source.
//
// Lifecycle: made empty (it joins the play-entry pool shared by all
// sequencers, made with the first and freed with the last); Load reads a
// sequencer block (anim_sequencer_block.cpp) or CopyTo fills it from another
// sequencer; then LoadSequence / Play / SetTime / AccessMatrixCache; Clear or
// destruction stops every play and releases sequences and skeleton.
#pragma once

#include "anim/anim_bone.h"
#include "foundation/object/base_object.h"
#include "foundation/strings/shared_str.h"
#include "mesh/mesh_imports.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CAnimEngine;
class CAnimSequence;
class CAnimSkeleton;
class CIStream;
class COStream;
class CRendDevice;

class CAnimSequencer : public CBaseObject, public IMeshBoneSource {
    CV_DECLARE_RTTI()

public:
    using t_bone = t_anim_bone;
    static constexpr uint32_t kFlagFrozen = 0x1;  // AccessMatrixCache recomputes nothing

    // A sequence the sequencer loaded, with its bone map (one bone per sequence node in name order,
    // null where the skeleton has no bone of that name).
    struct t_loaded_sequence {
        CAnimSequence* sequence = nullptr;
        std::vector<t_bone*> bone_map;
        CSharedStr name;
        int32_t load_count = 0;
    };
    // One 32-bit word of a play entry.
    union t_play_word {
        float f;
        int32_t i;
    };
    // One playing sequence; entries come from the pool shared by all sequencers. The three links
    // are 64-bit pointers here (32-bit in the original layout); the words after them are unchanged.
    struct alignas(16) t_play_entry {
        // The contiguous words; SetPlayParam addresses SPEED_PER_FPS .. WEIGHT as 0-5.
        enum EWord {
            TIME_OFFSET, START_TIME, VALUE1, VALUE2, DURATION, SPEED_PER_FPS, SPEED, MODE, FIRST_TICK, LAST_TICK,
            WEIGHT, WORD_COUNT
        };
        CAnimSequence* sequence = nullptr;
        t_bone* const* bone_map = nullptr;
        t_loaded_sequence* loaded = nullptr;
        t_play_word words[WORD_COUNT] = {};

        float& F(EWord w) { return words[w].f; }
        int32_t& I(EWord w) { return words[w].i; }
    };

    explicit CAnimSequencer(CAnimEngine* engine);
    ~CAnimSequencer() override;
    CAnimSequencer(const CAnimSequencer&) = delete;
    CAnimSequencer& operator=(const CAnimSequencer&) = delete;

    // ---- the sequencer block and copies (anim_sequencer_block.cpp) ----
    // Reads the sequencer block (version, SKELETON, root name, skeleton body, 0), sharing the
    // skeleton registered under the key of the stream's name and the root name → 1; 0 with no bones.
    virtual int Load(CIStream* stream);
    // Writes the block → 1; 0 without a skeleton or when its write failed.
    virtual int Save(COStream* stream);
    // Makes the target an independent sequencer on the same skeleton in bind pose; no plays → 1.
    virtual int CopyTo(CAnimSequencer* target);
    virtual CAnimSequencer* Clone();
    // A one-bone skeleton of the name (the registered one of that name when there is one,
    // referenced again) and its bone records → 1; 0 without an engine.
    int CreateSkeleton(const char* name);
    // The key a skeleton read from the stream is shared under: "%08X_" of the stream name's
    // Md4Hash32, then the root name.
    static std::string SkeletonKey(const char* stream_name, const char* root_name);

    // Stops every play, releases the loaded sequences, the bones and the skeleton.
    void Clear();
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }

    // ---- sequences and plays ----
    // The record loaded under the name (letter case ignored) with its count raised, else the
    // engine's sequence in a new record; null when it cannot be loaded. out_name: the stored name.
    t_loaded_sequence* LoadSequence(const char* name, const char** out_name = nullptr);
    // 0 while the sequence plays; else one load less (the record freed at 0) → 1.
    int UnloadSequence(t_loaded_sequence* record);
    t_loaded_sequence* FindLoadedSequence(const char* name);
    // 1 and *out the record when the name is loaded (letter case ignored); 0 and *out null otherwise.
    int LookupLoadedSequence(const char* name, t_loaded_sequence** out);
    int32_t GetLoadedSequenceRefCount(const t_loaded_sequence* record) const { return record->load_count; }
    // The new entry, or null when the sequence already plays. Negative first and last frame play the
    // whole sequence; a last frame past the frame count stops at the frame count.
    t_play_entry* Play(t_loaded_sequence* record, float time, float time_offset, float speed, int32_t mode,
                       float value1, float value2, float weight, int32_t first_frame, int32_t last_frame);
    int Stop(t_play_entry* entry);
    int SetPlayParams(t_play_entry* entry, float time_offset, float speed, int32_t mode, float weight);
    // Raw words SPEED_PER_FPS .. WEIGHT by index 0-5 (no invalidation); 0 / a zero word outside.
    int SetPlayParam(t_play_entry* entry, t_play_word value, int index);
    t_play_word GetPlayParam(t_play_entry* entry, int index);
    // The eleven words from the time offset to the weight (setting does not invalidate).
    void GetPlayRecord(const t_play_entry* entry, t_play_word* words) const;
    void SetPlayRecord(t_play_entry* entry, const t_play_word* words);
    float GetPlayWeight(t_play_entry* entry) { return entry->F(t_play_entry::WEIGHT); }
    void SetPlayWeight(t_play_entry* entry, float weight) { entry->F(t_play_entry::WEIGHT) = weight; }
    int IsPlayFinishedAt(t_play_entry* entry, float a, float b);
    int IsPlayFinished(t_play_entry* entry);
    float GetPlayFrame(t_play_entry* entry);
    void SetPlayStartTimes(float time);
    int32_t GetNumPlaying() const { return int32_t(m_playing.size()); }
    const std::vector<t_play_entry*>& GetPlaying() const { return m_playing; }

    // ---- name lists and sequence information (anim_sequencer_query.cpp); each list is appended to ----
    // The skeleton's node names, depth first from the root.
    void GetNodeNames(std::vector<std::string>& names) const;
    // The names the sequences were loaded under, in the map's (letter-case-free) order.
    void GetLoadedSequenceNames(std::vector<std::string>& names) const;
    // Every play entry, in play order.
    void GetPlayingList(std::vector<t_play_entry*>& entries) const;
    // The loaded names of the playing sequences, in play order.
    void GetPlayingNames(std::vector<std::string>& names) const;
    // The record's sequence's node names, in name order.
    void GetSequenceNodeNames(const t_loaded_sequence* record, std::vector<std::string>& names) const;
    // Frame count / the frame rate given (seconds at that rate); 0 for a rate of 0 or below.
    float GetSequenceDuration(const t_loaded_sequence* record, float fps) const;
    float GetSequenceFrameRate(const t_loaded_sequence* record) const;
    // The name the record was loaded under.
    const char* GetSequenceName(const t_loaded_sequence* record) const;
    // The frame rate, the duration at it and the name; each output may be null.
    void GetSequenceInfo(const t_loaded_sequence* record, float* fps, float* duration, const char** name) const;

    // ---- the skeleton's bind pose (anim_sequencer_query.cpp) ----
    // The skeleton's root node name; null without a skeleton.
    const char* GetRootNodeName() const;
    // Appends the child names of the node → 1; 0 without a skeleton or for an unknown name.
    int GetChildNodeNames(const char* name, std::vector<std::string>& names) const;
    // The node's bind-pose local matrix → 1; 0 (out untouched) without a skeleton or such a node.
    int GetNodeLocalMatrix(const char* name, Matrix44& out) const;
    // The node's bind-pose model matrix → 1; 0 (out untouched) likewise.
    int GetNodeModelMatrix(const char* name, Matrix44& out) const;
    // Overwrites the node's local matrix (its position, rotation and scale fields stay as they were)
    // → 1; 0 without a skeleton or such a node. Every sequencer that shares the skeleton sees it.
    int SetNodeLocalMatrix(const char* name, const Matrix44& matrix);

    // ---- bones and matrices ----
    // The skeleton's bind pose into the bone records.
    void ResetToBindPose();
    // Every bone not yet in model space: parent * tm, from the root matrix down; inverses too.
    void ComputeModelMatrices(int unused = 0);
    void ComputeSkinMatrices();
    // Rebuilds the bone matrices unless they are current or frozen (bit 0 of the flags) → 1 when
    // rebuilt; with flag set, in model space.
    virtual int AccessMatrixCache(int flag);
    // 0 when the time is the same, or when nothing plays and no bone has a controller (the time is
    // stored, the cache kept); else the caches are invalid → 1.
    virtual int SetTime(float time);
    float GetTime() const { return m_time; }
    // Null: the identity. Does not invalidate.
    void SetRootMatrix(const Matrix44* matrix);
    // Brings one bone into model space through its ancestors not yet there → 1; 0 for a chain
    // longer than 512 bones.
    int UpdateChainFromValidAncestor(t_bone* bone);
    t_bone* FindBone(const char* name);
    int32_t FindBoneIndex(const char* name);
    t_bone* GetBoneById(int32_t id);
    t_bone* GetBones() { return m_bones; }
    t_bone* GetRootBone() { return m_root_bone; }
    int32_t GetBoneCount() const { return m_bone_count; }
    int32_t GetNumNodes() const { return m_node_count; }
    CAnimSkeleton* GetSkeleton() { return m_skeleton; }
    void GetBoundingBox(float radius, Vec3& min, Vec3& max);
    int AttachBoneController(CAnimBoneController* controller, t_bone* bone);
    int DetachBoneController(t_bone* bone);
    CAnimBoneController* GetBoneController(const t_bone* bone) const { return bone->controller; }
    // The bone boxes and the lines to the children from the bone (null: the root, cache first).
    void DebugDraw(CRendDevice* device, uint32_t colour, t_bone* bone = nullptr);
    // Marks the matrix, skinning and drawn caches invalid: the next AccessMatrixCache evaluates.
    void InvalidateCaches() { Invalidate(); }
    int32_t GetEvalCount() const { return m_eval_count; }
    int IsCacheValid() const { return m_cache_valid; }
    // The drawn flag: set by the owner after collecting its render atoms, cleared by every
    // invalidation of the pose.
    int IsDrawn() const { return m_aux_valid; }
    void SetDrawn() { m_aux_valid = 1; }
    // The playback speed; stored only, the evaluation does not read it.
    void SetSpeed(float speed) { m_speed = speed; }
    float GetSpeed() const { return m_speed; }
    // Cache rebuilds of all sequencers.
    static int64_t GetRebuildCount();

    // ---- IMeshBoneSource ----
    const t_mesh_bone* GetBone(int index) override;
    void UpdateBones() override;
    int GetSkipFlag() override { return 0; }
    float GetFrameTime() override { return m_time; }

protected:
    // Rebuilds every bone's local matrix from its position, rotation and scale (the diagonal
    // scaled) and calls its controller.
    void BuildLocalMatrices();
    // Samples every play entry into the bone records (the first entry with weight 1).
    void ApplyPlaying();
    // Counts one cache rebuild of any sequencer.
    static void CountRebuild();

    // Allocates the bone records for the skeleton; FillBoneRecords and the links; the bind pose.
    void InitBones();
    void AllocBones(int32_t count);
    void FreeBones();
    // Sorted pointers, parents, skeleton nodes, root and children.
    void LinkBones();
    void InitBindPose();
    void Invalidate() { m_cache_valid = m_skin_valid = m_aux_valid = 0; }
    void ModelMatricesFrom(t_bone* bone, const Matrix44& parent);

    CAnimEngine* m_engine;
    CAnimSkeleton* m_skeleton = nullptr;
    uint32_t m_flags = 0;
    t_bone* m_bones = nullptr;
    int32_t m_bone_count = 0;
    std::vector<t_bone*> m_sorted_bones;
    std::vector<t_mesh_bone> m_mesh_bones;
    t_bone* m_root_bone = nullptr;
    float m_time = 0.0f;
    float m_last_eval_time = 0.0f;
    int32_t m_node_count = 0;
    int m_cache_valid = 0;
    int m_skin_valid = 0;
    int m_aux_valid = 0;
    int32_t m_eval_count = 0;
    int32_t m_controller_count = 0;
    struct t_less_no_case {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    std::map<std::string, std::unique_ptr<t_loaded_sequence>, t_less_no_case> m_loaded;
    Matrix44 m_root_tm;
    float m_speed = 1.0f;
    std::vector<t_play_entry*> m_playing;
};
