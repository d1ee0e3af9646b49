// Fixtures of the camera-controller tests: the game-base fixture with a camera, scene objects
// that carry nodes, and agents with a height, a reference point and a time of their own.
#pragma once

#include "game_base_fixture.h"

#include "game/camera/camera.h"
#include "game/camera/free_camera.h"
#include "game/input/input_records.h"

#include <cmath>
#include <map>

namespace game_test {

// A scene object with named nodes (an animated model when it has any).
class CNodeSceneObject : public CTestSceneObject {
public:
    using CTestSceneObject::CTestSceneObject;
    int IsAnimatedModel() override { return m_nodes.empty() ? 0 : 1; }
    int GetNodeWorldMatrix(const char* node, Matrix44* out) override
    {
        auto found = m_nodes.find(node);
        if (found == m_nodes.end())
            return 0;
        *out = found->second;
        return 1;
    }
    std::map<std::string, Matrix44> m_nodes;
};

// A recording game object that is an agent; a controllable one records its aim.
class CTestAgent : public CTestGameObject, public CGameAgentIface {
public:
    using CTestGameObject::CTestGameObject;
    CGameAgentIface* GetAgent() override { return this; }
    float GetHeight() override { return m_height; }
    int GetRefPointMatrix(int32_t index, Matrix44* out) override
    {
        if (index != 1 || !m_has_ref_point)
            return 0;
        *out = m_ref_point;
        return 1;
    }
    float GetAgentTime() override { return m_time; }
    int IsControlled() override { return m_controlled; }
    void UpdatePlacement(float time) override { m_placed_at = time; }
    void SetAimPoint(const Vec3& point) override { m_aim = point; }
    void UpdateAim(float time) override { m_aimed_at = time; }

    float m_height = 2.0f;
    float m_time = 0.0f;
    int m_controlled = 0;
    int m_has_ref_point = 0;
    Matrix44 m_ref_point;
    float m_placed_at = -1.0f;
    float m_aimed_at = -1.0f;
    Vec3 m_aim;
};

inline Matrix44 TranslationMatrix(const Vec3& at)
{
    Matrix44 m;
    m.SetIdentity();
    m.SetTranslation(at);
    return m;
}

class CameraTest : public GameBaseTest {
protected:
    // A node-carrying scene object at the position, stored in the scene under the name.
    CNodeSceneObject* AddObject(const std::string& name, const Vec3& at)
    {
        auto* object = new CNodeSceneObject(name);
        object->m_matrix = TranslationMatrix(at);
        m_scene->AddObject(object);
        return object;
    }
    // A scene object at the position whose game object is an agent.
    CTestAgent* AddAgent(const std::string& name, const Vec3& at)
    {
        CNodeSceneObject* object = AddObject(name, at);
        auto* agent = new CTestAgent(object);
        object->m_game_object = agent;
        return agent;
    }
    static void ExpectVec(const Vec3& actual, const Vec3& expected, float tolerance = 1e-4f)
    {
        EXPECT_NEAR(actual.x, expected.x, tolerance);
        EXPECT_NEAR(actual.y, expected.y, tolerance);
        EXPECT_NEAR(actual.z, expected.z, tolerance);
    }
    static t_input_event KeyEvent(int down, uint32_t scan)
    {
        t_input_event event;
        event.type = down ? 1 : 0;
        event.w[0] = scan;
        return event;
    }
    static t_input_event MouseEvent(float dx, float dy)
    {
        t_input_event event;
        event.type = 2;
        event.SetFloat(4, dx);
        event.SetFloat(5, dy);
        return event;
    }
    void TearDown() override
    {
        SetFreeCameraActive(0);
        GameBaseTest::TearDown();
    }

    CCamera m_camera;
};

}  // namespace game_test
