/*
 * Builds and takes down the core, recording render device and world scene shared by the
 * static-geometry tests, and makes the meshes and nodes they use. The core comes first, since the
 * device and the scene are both constructed with its pointer. Meshes and nodes are owned by the
 * fixture's vectors, so the raw pointers handed to tests hold only until TearDown.
 */
#include "device_scene_fixture.h"

namespace scene_test {

Matrix44 Translation(const Vec3& offset)
{
    Matrix44 m;
    m.SetIdentity();
    m.SetTranslation(offset);
    return m;
}

void DeviceSceneTest::SetUp()
{
    SceneObjectTest::SetUp();
    ASSERT_EQ(DefineExtensions(""), 1);  // object records carry the data-extension block
    m_core = std::make_unique<CDeviceCore>(m_root.Root());
    m_device = std::make_unique<CRecordingRendDevice>(m_core.get());
    ASSERT_EQ(m_device->Init(64, 64, 0, 0, nullptr, nullptr), 1);
    m_core->m_device = m_device.get();
    m_world = std::make_unique<scene_support::CTestScene>(m_core.get());
    TakeErrors();  // what the device's start reported
}

void DeviceSceneTest::TearDown()
{
    // Nodes go first, while the scene they were made for and the meshes in their part lists still
    // exist; the core goes last, after the device and scene built on it.
    m_objects.clear();
    m_world.reset();
    m_meshes.clear();
    m_device.reset();
    m_core.reset();
    SceneObjectTest::TearDown();
}

scene_support::COccluderMesh* DeviceSceneTest::Mesh(const std::vector<Vec3>& corners, int occluder)
{
    m_meshes.push_back(scene_support::MakeOccluderMesh(corners, occluder));
    return m_meshes.back().get();
}

scene_support::COccluderNode* DeviceSceneTest::Node(const char* name, const Vec3& offset, std::vector<CMesh*> parts,
                                                    int occluder_model)
{
    auto* node = NewSceneObject<scene_support::COccluderNode>(m_world.get());
    node->SetName(name);
    node->SetLocalTM(Translation(offset), 0);
    // The box is already shifted by the offset: x = 2 gives 1.5 to 2.5.
    node->SetBox(Vec3(offset.x - 0.5f, offset.y - 0.5f, offset.z - 0.5f),
                 Vec3(offset.x + 0.5f, offset.y + 0.5f, offset.z + 0.5f));
    node->m_parts = std::move(parts);
    node->m_occluder_model = occluder_model;
    m_objects.emplace_back(node);
    return m_world->Store(node);
}

std::vector<std::string> DeviceSceneTest::LogLines() const
{
    std::vector<std::string> lines;
    for (const auto& line : m_console.m_lines)
        lines.push_back(line.second);
    return lines;
}

}  // namespace scene_test
