// CGeometryNode: the abstract base of every scene object with renderable or
// collidable geometry (animated models, model clusters, terrain, vegetation,
// particle systems, volumes). The geometry objects fill it in: local bounds,
// the line test and the collision are theirs alone; the other operations let
// the subsystems below them (meshes, the scene's queries, lighting) reach a
// node's parts without knowing its class, and answer "nothing" here.
#pragma once

#include "foundation/geometry/bounding_types.h"
#include "scene/object/scene_object.h"

#include <cstdint>
#include <vector>

class CAnimObject;
class CMesh;
class ILightMapNodeSet;
class CRendDevice;
struct t_collide_query;

class CGeometryNode : public CSceneObject {
    CV_DECLARE_RTTI()

public:
    // What a visit of the node's mesh parts hands on: each part's mesh (or null) with its
    // placement, its own matrix and its part name (never null; "" without a name). The part's
    // node-to-world transform is the node's world transform x placement x local.
    class IMeshPartVisitor {
    public:
        virtual ~IMeshPartVisitor() = default;
        // → 0 to stop the visit.
        virtual int VisitMeshPart(CMesh* mesh, const Matrix44& placement, const Matrix44& local,
                                  const char* part_name) = 0;
    };
    // One triangle of a part that a collision of the node's parts touched.
    struct t_part_triangle {
        int32_t triangle;
        CMesh* part;
    };

    explicit CGeometryNode(CScene* scene) : CSceneObject(scene) {}

    // "CGeometryNode", then the scene object's names.
    int GetDDEClassNames(const char** names, int* count, int capacity) override;
    const char* GetDDEClassName() override { return "CGeometryNode"; }
    int GetSceneObjectType() override { return 0; }

    int GetLocalBounds(Vec3* min, Vec3* max) override = 0;
    int RayPick(t_trace_query& query) override = 0;
    // The node's part of a collision query's gathering (the query's primitive touches its box)
    // → 0 to stop the gathering.
    virtual int CollideShape(t_collide_query& query) = 0;
    // Switches the node's physics on or off → 1 (nothing to switch here).
    virtual int EnablePhysics(int on);
    // Visits the node's mesh parts → 0 when the visitor stopped; nothing to visit here: 1.
    virtual int VisitMeshParts(IMeshPartVisitor* visitor);
    // The triangles of the node's parts that the oriented box touches, appended → their count;
    // none here.
    virtual int CollideParts(const ObbRecord& box, std::vector<t_part_triangle>* out);
    // The node's animated object, or null (none here).
    virtual CAnimObject* GetAnimObject() { return nullptr; }
    // The model reference of a scene exported as a model, and the model data → 1; nothing
    // written here: 0.
    virtual int WriteModelRef(COStream* stream, int binarized);
    virtual int WriteModelData(COStream* stream);
    // Draws the node's collision shapes in the colour → 1; nothing drawn here: 0.
    virtual int DrawDebugShapes(CRendDevice* device, uint32_t colour);
    // Whether the node's model carries occluder meshes (its parts whose CMesh::IsOccluder answers
    // true); not here.
    virtual int IsOccluderModel() { return 0; }
    // Whether the node casts sun shadows even without SCENE_OBJECT_CAST_PROJECTED_SHADOWS; not here.
    virtual int CastsShadows() { return 0; }
    // The light-map proxies of the node's parts (scene_imports.h), or null (none here).
    virtual ILightMapNodeSet* GetLightMapNode() { return nullptr; }

    // Written by the visible-set calculation: the eye distance of the last view that took the node
    // or its shadow, and its on-screen contribution in both bytes (0-255 standing for 0-1).
    float m_view_distance = 0.0f;
    uint8_t m_lod_factor[2] = {};
};
