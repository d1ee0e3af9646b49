// Fixture of the tests of the scene's static geometry helpers: the scene-object
// fixture plus a core whose render device is a recording one, a world scene
// on that core, and the occluder models of the support library (meshes made
// from unwelded corners, nodes placed at an offset carrying them).
#pragma once

#include "scene_fixture.h"

#include "support/render/recording_rend_device.h"
#include "support/scene/occluder_node.h"

#include <memory>
#include <string>
#include <vector>

namespace scene_test {

Matrix44 Translation(const Vec3& offset);

// A core whose render device is the test's.
class CDeviceCore : public CSceneTestCore {
public:
    using CSceneTestCore::CSceneTestCore;
    CRenderDeviceIface* GetRenderDevice() override { return m_device; }
    CRenderDeviceIface* m_device = nullptr;
};

class DeviceSceneTest : public SceneObjectTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A mesh of the triangles (three corners each, unwelded), an occluder unless told otherwise.
    scene_support::COccluderMesh* Mesh(const std::vector<Vec3>& corners, int occluder = 1);
    scene_support::COccluderMesh* Square(int occluder = 1) { return Mesh(scene_support::UnitSquareCorners(), occluder); }
    // A node of the world scene with a unit box around the offset, placed there, carrying the parts.
    scene_support::COccluderNode* Node(const char* name, const Vec3& offset, std::vector<CMesh*> parts = {},
                                       int occluder_model = 1);
    std::vector<std::string> LogLines() const;

    std::unique_ptr<CDeviceCore> m_core;
    std::unique_ptr<CRecordingRendDevice> m_device;
    std::unique_ptr<scene_support::CTestScene> m_world;
    std::vector<std::unique_ptr<scene_support::COccluderMesh>> m_meshes;
    std::vector<std::unique_ptr<CSceneObject>> m_objects;
};

}  // namespace scene_test
