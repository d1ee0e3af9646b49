// CAnimSkeleton: the bind-pose hierarchy of named nodes that a model's
// animation works on, read from and written to the skeleton block of the
// animation token stream. Skeletons are shared by reference count through the
// animation engine's skeleton server under the key of the model file and the
// root name (anim_sequencer_block.cpp); a sequencer turns the tree into its
// bone records with FillBoneRecords.
//
// Lifecycle: made empty, given its tree by Read, CreateDefault or Clone;
// the first AddRef registers it under its name, the last Release unregisters
// it and its owner deletes it (the tree goes with it).
#pragma once

#include "anim/anim_bone.h"
#include "core/refobj/ref_obj.h"
#include "foundation/strings/shared_str.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CIStream;
class COStream;

// One skeleton node. The bone box (debug drawing) is drawn only when bone_sizex > 0. A base
// object, so that configuration paths reach its bone box members by name ("bone_sizex" ...).
struct t_anim_skel_node : public CBaseObject {
    CV_DECLARE_RTTI()

    t_anim_skel_node();
    t_anim_skel_node(const t_anim_skel_node&) = delete;
    t_anim_skel_node& operator=(const t_anim_skel_node&) = delete;

    CSharedStr m_id;       // node name, unique within the skeleton
    int32_t id_num = -1;   // 0 .. node count - 1
    float bone_sizex = -1.0f, bone_sizey = -1.0f, bone_sizez = -1.0f;
    float bone_offsx = 0.0f, bone_offsy = 0.0f, bone_offsz = 0.0f;
    t_anim_skel_node* m_parent = nullptr;
    Matrix44 m_local_tm;   // rows 0-2 from the file, row 3 0 0 0 1
    Vec3 m_pos;            // the decomposition of m_local_tm
    Vec3 m_scale;
    Quat m_rot;
    float m_length = 0.0f;  // length of m_pos
    std::vector<std::unique_ptr<t_anim_skel_node>> m_children;
};

class CAnimSkeleton : public CRefObj {
    CV_DECLARE_RTTI()

public:
    using t_anim_node = t_anim_skel_node;

    explicit CAnimSkeleton(CRefObjServer* server) : CRefObj(server) {}

    const char* GetName() override { return m_name.GetText(); }
    int32_t GetRefCount() override { return m_ref_count; }
    void SetRefCount(int32_t count) override { m_ref_count = count; }

    // A deep copy of the tree in the same server, reference count 0, not registered.
    CAnimSkeleton* Clone();
    // The version INTEGER and the node tree → 1; 0 after the logged error (duplicate names,
    // syntax, node ids that are negative, repeated or not below the node count).
    int Read(CIStream* stream);
    // With the top flag: "skeleton \"<root>\"" and the version 1; then the tree → 1 or 0.
    int Write(COStream* stream);
    // A single root node of that name with the identity matrix.
    void CreateDefault(const char* name);
    void Clear();
    void SetName(const char* name) { m_name = CSharedStr(name); }

    void GetNodeNames(std::vector<std::string>& names) const;
    int32_t GetNodeCount() const { return m_node_count; }
    // The named node's children in order → 1; 0 when no node has that name.
    int GetChildNames(const char* name, std::vector<std::string>& names);
    const char* GetRootName() const { return m_root ? m_root->m_id.GetText() : nullptr; }
    // Null for an unknown name and for the root.
    const char* GetParentName(const char* name);
    // 1 when the first node is on the second one's parent chain (the node itself excluded).
    int IsAncestor(const char* ancestor, const char* name);
    // The product of the local matrices from the root down; the output stays as given when absent.
    void GetNodeModelMatrix(const char* name, Matrix44& out);
    int GetNodeLocalMatrix(const char* name, Matrix44& out);
    t_anim_node* FindNodeById(int32_t id);
    t_anim_node* FindNode(const char* name);
    // "bone" and a bone name (exact letter case) → that node (consumed 2); else the base step.
    CBaseObject* GetSubObject(const CNTuple& path, int32_t* consumed) override;
    // The object plus the tree divided by the reference count.
    int32_t GetMemSize();
    // 0 for the root; -1 when absent.
    int32_t GetNodeDepth(const char* name);
    // Not kept: the empty box (min 1e9, max -1e9), an Error the first time.
    void GetBoundingBox(Vec3& min, Vec3& max);
    int IsClone() const { return m_is_clone; }
    const std::vector<int16_t>& GetParentIds() const { return m_parent_ids; }
    t_anim_node* GetRoot() { return m_root.get(); }

    // Writes the bind pose into the bone records (as many as nodes), depth first.
    void FillBoneRecords(t_anim_bone* bones);

private:
    int ParseGraph(CIStream* stream, t_anim_node* node, t_anim_node* parent);
    int SerializeGraph(COStream* stream, t_anim_node* node, int top);
    // Counts the nodes and rebuilds the parent table → 1; 0 with an Error for a bad node id.
    int Finish();

    std::unique_ptr<t_anim_node> m_root;
    int32_t m_node_count = 0;
    CSharedStr m_name;
    std::vector<int16_t> m_parent_ids;
    int m_is_clone = 0;
    int32_t m_ref_count = 0;
    bool m_box_reported = false;
    std::map<std::string, t_anim_node*> m_names_read;
};
