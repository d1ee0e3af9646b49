// A light-mapped model for the light-map node's tests and fuzz target: a
// geometry node in a bare test scene whose animated object has the one part
// "Body" (a system-memory mesh of two materials; material 1 holds 7
// triangles), made on the animation tests' core, and a light-map node it
// owns.
#pragma once

#include "anim/anim_engine.h"
#include "anim/anim_object.h"
#include "core/refobj/ref_obj_server.h"
#include "foundation/filesystem/multi_file_system.h"
#include "geometry/lightmap/mesh_lmap.h"
#include "scene/object/geometry_node.h"
#include "support/anim/test_manim_server.h"
#include "support/scene/test_scene.h"

#include <memory>

namespace lmap_test {

// The model node: its animated object is the one the test gives it.
class CLMapOwner : public CGeometryNode {
public:
    explicit CLMapOwner(CScene* scene) : CGeometryNode(scene) {}
    int GetLocalBounds(Vec3*, Vec3*) override { return 0; }
    int RayPick(t_trace_query&) override { return 0; }
    int CollideShape(t_collide_query&) override { return 1; }
    int GetRenderAtoms(CRenderAtomRequest*) override { return 1; }
    CAnimObject* GetAnimObject() override { return m_object.get(); }

    std::unique_ptr<CAnimObject> m_object;
};

// Needs a started kernel; m_owner.m_object is null when the animated object could not be made.
class CLMapModel {
public:
    CLMapModel();

    CMultiFileSystem m_files{nullptr};
    CAnimEngine m_engine{&m_files};
    CTestAnimCore m_core;
    CRefObjServer m_meshes;
    scene_support::CTestScene m_scene;
    CLMapOwner m_owner{&m_scene};
    CMeshLMap m_node{&m_owner};
};

}  // namespace lmap_test
