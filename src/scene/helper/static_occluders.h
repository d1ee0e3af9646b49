// CSceneStaticOccludersDAABB: the scene's objects flagged as static
// occluders (SCENE_OBJECT_STATIC_OCCLUDER), gathered by Build into records
// (object handle and the box it had) in a dynamic AABB tree of their own, and
// the compact mesh of all their occluder geometry. The occlusion pass asks
// GetVisibleOccluders for the occluders inside the view, nearest subtree
// first, at most 2048; objects deleted since the Build are skipped, their
// records keep the old box until the next Build. Only the compact mesh is
// kept in the scene file (inside the visibility helper's record): after a
// read the object holds the mesh alone until Build runs. Main thread only.
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/object/base_object.h"
#include "foundation/object/obj_ref.h"
#include "scene/subdivision/dynamic_aabb_tree.h"

#include <memory>
#include <utility>
#include <vector>

class CCamera;
class CEngineCore;
class CIStream;
class COStream;
class CRendDevice;
class CScene;
class CSceneObject;
class CSceneStaticOccludersMeshImpl;

// What the occlusion pass asks of the scene's static occluders.
class CSceneStaticOccluders : public CBaseObject {
public:
    // (scene object, eye distance of its box) of each occluder in view.
    using t_pairs = std::vector<std::pair<CSceneObject*, float>>;

    // Rebuilds the records, the tree and the compact mesh from the scene → 1.
    virtual int Build(CScene* scene) = 0;
    // Deletes the tree and the compact mesh and empties the records.
    virtual void Clear() = 0;
    // Appends the occluders inside the planes, nearer subtrees first, at most kMaxVisible (room for
    // them reserved first) → 1; nothing appended without a tree.
    virtual int GetVisibleOccluders(CCamera* camera, const float (*planes)[4], int count, t_pairs* out) = 0;
    // Every record's box → 1.
    virtual int DebugDraw(CRendDevice* device) = 0;
    // The compact mesh, or null.
    virtual CSceneStaticOccludersMeshImpl* GetCompactMesh() = 0;
};

class CSceneStaticOccludersDAABB : public CSceneStaticOccluders {
public:
    static constexpr int kMaxVisible = 2048;

    // One static occluder as Build found it.
    struct t_occluder : public CBaseObject {
        CObjRef object;
        Vec3 min, max;  // the object's world box when gathered
        CSceneSubdivNode* node = nullptr;
    };
    // How the tree reaches the records (one shared instance).
    class t_record_adaptor : public CDynamicAABBTree::t_adaptor {
    public:
        void GetObjectBox(CBaseObject* object, Vec3* min, Vec3* max) override;
        void SetObjectNode(CBaseObject* object, CSceneSubdivNode* node) override;
        void ClearObjectNode(CBaseObject* object) override;
        CSceneSubdivNode* GetObjectNode(CBaseObject* object) override;
        // The referenced object's name; "" when it is gone.
        const char* GetObjectName(CBaseObject* object) override;
        // "name:class"; "" when it is gone.
        void GetObjectDesc(char* out, size_t size, CBaseObject* object) override;
        // The record's address: the records stay where they are until the next Build.
        uint64_t GetObjectKey(CBaseObject* object) override;
    };

    // Empty (no records, tree or mesh); a mesh read or built uses the core's render device.
    explicit CSceneStaticOccludersDAABB(CEngineCore* core);
    ~CSceneStaticOccludersDAABB() override;
    CSceneStaticOccludersDAABB(const CSceneStaticOccludersDAABB&) = delete;
    CSceneStaticOccludersDAABB& operator=(const CSceneStaticOccludersDAABB&) = delete;

    int Build(CScene* scene) override;
    void Clear() override;
    int GetVisibleOccluders(CCamera* camera, const float (*planes)[4], int count, t_pairs* out) override;
    int DebugDraw(CRendDevice* device) override;
    CSceneStaticOccludersMeshImpl* GetCompactMesh() override { return m_mesh.get(); }

    // The block ("{", version, mesh flag, the mesh block, "}") → true; false at a token of the
    // wrong kind or a mesh block that fails (the context is not used).
    bool ReadObject(CIStream* stream, void* context) override;
    bool WriteObject(COStream* stream, void* context) override;

    const std::vector<t_occluder>& GetRecords() const { return m_records; }
    CDynamicAABBTree* GetTree() const { return m_tree.get(); }

private:
    CEngineCore* m_core;
    std::vector<t_occluder> m_records;
    std::unique_ptr<CDynamicAABBTree> m_tree;
    std::unique_ptr<CSceneStaticOccludersMeshImpl> m_mesh;
};

// A new, empty CSceneStaticOccludersDAABB.
CSceneStaticOccludersDAABB* CreateSceneStaticOccludersDAABB(CEngineCore* core);
