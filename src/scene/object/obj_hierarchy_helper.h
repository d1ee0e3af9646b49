// CObjHierarchyHelper: the helper "obj_hierarchy" that names a set of other
// scene objects and keeps them in a small tree of its own, so that the set is
// queried by sphere, box, oriented box or planes without walking the scene.
// Each entry keeps the object's handle, its name and the world box it had
// when the set was built: members that move later are still found at their
// old boxes; deleted members are skipped by every query and not written.
// Sphere, box and oriented-box queries test only the tree's node boxes (an
// entry may be reported because it shares a node with a hit); the plane query
// tests every entry's own box.
//
// Lifecycle: made by the scene's factory, read with its member names, which
// PostSceneLoad binds to the scene's objects (an unknown name is reported and
// skipped), or filled with SetObjects / CollectFromScene. It reports itself
// as a CHelperObject. Main thread only.
#pragma once

#include "foundation/geometry/bounding_types.h"
#include "foundation/object/obj_ref.h"
#include "foundation/strings/shared_str.h"
#include "scene/object/helper_object.h"
#include "scene/subdivision/dynamic_aabb_tree.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CObjHierarchyHelper : public CHelperObject {
public:
    static constexpr const char* kFactoryName = "obj_hierarchy";
    static constexpr int32_t kRecordVersion = 1;
    static constexpr int32_t kLeafObjects = 5;

    // Which objects of a scene CollectFromScene takes.
    class IFilter {
    public:
        virtual ~IFilter() = default;
        // → nonzero to take the object.
        virtual int Accept(CSceneObject* object) = 0;
    };
    // What a query hands each hit with the caller's value.
    class IHitCallback {
    public:
        virtual ~IHitCallback() = default;
        // → 0 to end the query's walk.
        virtual int OnHit(CSceneObject* object, void* value) = 0;
    };
    // One member: its handle, name and world box when the set was built, and its tree node.
    struct t_entry : public CBaseObject {
        CObjRef ref;
        CSharedStr name;
        Vec3 min, max;
        CSceneSubdivNode* node = nullptr;
        uint64_t key = 0;
    };

    explicit CObjHierarchyHelper(CScene* scene) : CHelperObject(scene) {}
    ~CObjHierarchyHelper() override;

    // A new helper for the given scene with this one's scene-object data (no members); null when
    // it cannot be made or copied.
    CSceneObject* Clone(CScene* scene, int flag = 0) override;
    // "{", the version, the object record, the count and the names (STRING or IDENTIFIER), "}"
    // → 1; 0 at a wrong token.
    int Init(CIStream* stream) override;
    // What Init reads, with the live members under their current names → 1; 0 when the stream
    // refuses.
    int WriteRecord(COStream* stream) override;
    // Binds the names read ("%s: undefined object \"%s\"" for an unknown one) and builds the set.
    void PostSceneLoad() override;

    // The set from the scene's stored objects that the filter accepts → SetObjects.
    int CollectFromScene(CScene* scene, IFilter* filter);
    // The set rebuilt from the objects and their current boxes → 1 ("%s: \"%s\" invalid subdiv"
    // when the tree fails its validation).
    int SetObjects(const std::vector<CSceneObject*>& objects);
    int32_t GetObjectCount() const { return int32_t(m_entries.size()); }
    // Every query → 1, the callback's 0 ending the walk.
    int QueryAll(IHitCallback* callback, void* value);
    int QueryAABB(IHitCallback* callback, void* value, const Vec3& min, const Vec3& max);
    int QueryOBB(IHitCallback* callback, void* value, const ObbRecord& box);
    int QuerySphere(IHitCallback* callback, void* value, const Vec3& centre, float radius);
    // The planes (n, d; inside where n . p + d >= 0), all of them active, at most 32.
    int QueryPlanes(IHitCallback* callback, void* value, const float (*planes)[4], int32_t count);

private:
    // Walks the tree with the node test over the primitive (null: every node).
    int QueryPrimitive(IHitCallback* callback, void* value, const BoundingVolume* primitive);
    void Clear();

    std::vector<std::unique_ptr<t_entry>> m_entries;
    std::vector<std::string> m_pending;
    std::unique_ptr<CDynamicAABBTree> m_tree;
};
