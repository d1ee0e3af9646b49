// CGeometryNode: the abstract base of every scene object with renderable or
// collidable geometry (animated models, model clusters, terrain, vegetation,
// particle systems, volumes). The geometry objects fill it in: local bounds,
// the line test, the collision and the render atoms are theirs alone; the
// other operations let the subsystems below them (meshes, the scene's
// queries, lighting, the renderer) reach a node's parts without knowing its
// class, and answer "nothing" here.
//
// Render atoms: the renderer hands the node a CRenderAtomRequest
// (mesh/render_atom.h) whose out points into its atom store with room for
// capacity atoms. The node writes count atoms there (0 or more: each with
// node set to itself, shader and shader_ref from the material or from the
// request's override, serial raised once per distinct world transform,
// sort_key left alone) and answers 1, or answers 0 when they do not fit; the
// renderer then draws what it holds, rewinds the store and asks the same node
// once more, and a second 0 fails the pass.
//
// Lifecycle: made for its scene, read (Init) or copied (CopyFrom), mapped
// (EstablishSceneLinks), then OnLoaded normalises its saved flags. Every
// frame the visible-set calculation and the renderer stamp the per-frame
// fields below. Main thread only.
#pragma once

#include "foundation/geometry/bounding_types.h"
#include "scene/object/scene_object.h"

#include <cstdint>
#include <vector>

class CAnimObject;
class CEntity;
class CEntityDef;
class CMesh;
class ILightMapNodeSet;
class CRendDevice;
class CSubMatTable;
struct CRenderAtom;
struct CRenderAtomRequest;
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
    // One occlusion mesh of the frame's occluder list: the mesh object (a COcclusionMesh, not
    // owned) and the world matrix to draw it with.
    struct t_occluder {
        CBaseObject* mesh = nullptr;
        Matrix44 world;
    };

    explicit CGeometryNode(CScene* scene) : CSceneObject(scene) {}

    // "CGeometryNode", then the scene object's names.
    int GetDDEClassNames(const char** names, int* count, int capacity) override;
    const char* GetDDEClassName() override { return "CGeometryNode"; }
    int GetSceneObjectType() override { return 0; }

    // ---- scene-object operations ----
    // "physics" (any case) as the next step → the physics object (one step consumed) when the node
    // has one; else the scene object's steps.
    CBaseObject* GetSubObject(const CNTuple& path, int32_t* consumed) override;
    // 0 and nothing copied unless the other object is a geometry node; else the scene object's copy.
    int CopyFrom(CSceneObject* other) override;
    // The object record, then two values read and ignored: an INTEGER, then an INTEGER or a REAL
    // → 1; 0 for another token kind.
    int Init(CIStream* stream) override;
    // The object record, then the integer 1 and the real 1000000000.0.
    int WriteRecord(COStream* stream) override;
    // Both drop the sun-visibility mark and the light-cache handle (to 0) first.
    int EstablishSceneLinks() override;
    int UpdateSubdivision(const Vec3& old_min, const Vec3& old_max, const Vec3& new_min, const Vec3& new_max) override;
    // Drops the same, then normalises the saved flags: a static candidate (no entity, 0x20000
    // clear) without a moving physics object becomes SCENE_OBJECT_STATIC; a prefab-placed node
    // gets 0x1000 and loses a world-node flag (with an Error); a light-mapped node gets 0x1000;
    // 0x2000 is set on every node but world nodes → 1.
    int OnLoaded() override;
    // A geometry-node entity: the physics actions, then the entity's script functions.
    CEntity* CreateEntity(CEntityDef* def, CSceneObject* owner) override;

    int GetLocalBounds(Vec3* min, Vec3* max) override = 0;
    int RayPick(t_trace_query& query) override = 0;
    // The node's part of a collision query's gathering (the query's primitive touches its box)
    // → 0 to stop the gathering.
    virtual int CollideShape(t_collide_query& query) = 0;
    // The node's atoms for the request (see the top of this file) → 1 with count set, 0 when they
    // do not fit into capacity.
    virtual int GetRenderAtoms(CRenderAtomRequest* request) = 0;
    // The atoms the node produced in the frame, when it kept them (count into *count), else null.
    virtual CRenderAtom* GetCachedRenderAtoms(int32_t frame, int32_t* count);
    // Drops cached per-frame state; nothing here.
    virtual void ResetCachedState() {}
    // Two state values of the node's animation sequencer: one into *value, one answered; here 1
    // and -1.
    virtual int GetAnimState(int32_t* value);
    // A query of three arguments that no node answers otherwise: 0.
    virtual int ReservedQuery(int32_t, int32_t, int32_t) { return 0; }
    // Appends the node's occlusion meshes with their world matrices to the list → 1; none here.
    virtual int GatherOccluders(std::vector<t_occluder>*) { return 1; }
    // The approximate smallest sphere (centre, radius) around the eight corners of the local
    // box → 1.
    virtual int GetBoundingSphere(float sphere[4]);
    // The physics object's first switch (on or off) → its answer; 1 without a physics object.
    virtual int EnablePhysics(int on);
    // The same for the second switch.
    virtual int SetPhysSwitch2(int on);
    // Freezes (1) or unfreezes (0) the physics object in place → its answer; 1 without a physics
    // object.
    virtual int FreezePhysics(int freeze);
    // The node's sub-material table, or null (none here).
    virtual CSubMatTable* GetSubMatTable() { return nullptr; }
    // Takes ownership of the table → 1; 0 here (the table stays the caller's).
    virtual int SetSubMatTable(CSubMatTable*) { return 0; }
    // Visits the node's mesh parts → 0 when the visitor stopped; nothing to visit here: 1.
    virtual int VisitMeshParts(IMeshPartVisitor* visitor);
    // The triangles of the node's parts that the oriented box touches, appended → their count;
    // none here.
    virtual int CollideParts(const ObbRecord& box, std::vector<t_part_triangle>* out);
    // The query's segment against the node's parts for a precise hit → 1 with the hit in the
    // query's first record and the name of the hit part's bone in *bone (null when none is
    // named); here the node's own line test, naming no bone.
    virtual int TracePartBone(t_trace_query& query, const char** bone);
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
    // Written by the renderer: the time and frame of the last frame that gathered the node, its
    // per-frame mark (cleared when gathered), its handle in the light cache (0 or -1 not
    // registered yet, -2 never cached) and its light set of the frame (-1 none).
    float m_last_render_time = -1000000000.0f;
    int32_t m_last_render_frame = -1;
    uint8_t m_lit_mark = 0;
    int32_t m_light_cache_id = -1;
    int32_t m_light_set = -1;

private:
    // The sun-visibility mark and the light-cache handle go whenever the node is mapped or loaded.
    void ForgetFrameLinks();
};

// The entity an entity event of the owner goes to: "scene" is the object the owner's scene
// stands for, any other name the object the owner's scene finds by it; null for an empty or
// missing name, a missing object or one without entity.
CEntity* ResolveEventTarget(CSceneObject* owner, const char* target);
