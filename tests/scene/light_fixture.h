// Fixtures of the lighting tests. LightSceneTest (the light caches): the test
// scene with the real dynamic AABB subdivision (walls are box nodes mapped
// into it) and a light environment of its own, samples and plain objects
// placed by position. LightTest (lights): the scene-object fixture with the
// demo's data-extension definitions (so that lights get their
// "CLight"."params" record) and a light manager in the test scene.
#pragma once

#include "scene_fixture.h"

#include "support/scene/box_node.h"

#include "foundation/rtti/link_lists.h"
#include "scene/lighting/light_env.h"
#include "scene/lighting/light_env_sample.h"
#include "scene/lighting/light.h"
#include "scene/subdivision/daabb_subdiv.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace scene_test {

// A file of the staged demo, or "" when it is missing.
inline std::string StagedDemoFile(const std::string& path)
{
    std::ifstream in(std::string(CORVANE_DEMO_DIR) + "/" + path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class LightSceneTest : public SceneObjectTest {
protected:
    void SetUp() override
    {
        SceneObjectTest::SetUp();
        ASSERT_EQ(DefineEntities("lenv_sample\n{\n}\n"), 1) << TakeErrors();
        ASSERT_EQ(GetCoreLinkList().Walk(m_engine.get()), 0);
        m_sub.reset(dynamic_cast<CDAABBSubdiv*>(m_engine->CreateObject("scene_subdiv_daabb")));
        ASSERT_NE(m_sub, nullptr);
        m_scene->m_subdivision = m_sub.get();
        m_env = std::make_unique<CLightEnv>(m_scene.get());
        m_scene->m_light_env = m_env.get();
    }
    void TearDown() override
    {
        while (!m_owned.empty())
            Destroy(m_owned.back().get());
        m_scene->m_subdivision = nullptr;
        m_sub.reset();
        m_scene->m_light_env = nullptr;
        m_env.reset();
        SceneObjectTest::TearDown();
    }

    // A wall: a box node with the saved flags, mapped into the subdivision.
    scene_support::CBoxNode* Wall(const std::string& name, const Vec3& min, const Vec3& max, uint32_t flags = 0)
    {
        auto* wall = Make<scene_support::CBoxNode>(name);
        wall->SetSysFlags(flags);
        wall->SetBox(min, max);
        wall->EstablishSceneLinks();
        return wall;
    }
    // A sample at the position (not mapped: samples never block).
    CLightEnvSample* Sample(const std::string& name, const Vec3& position)
    {
        auto* sample = Make<CLightEnvSample>(name);
        sample->SetPosition(position, 1);
        return sample;
    }
    // A plain object (the unit cube around its position), not mapped.
    CHelperObject* Object(const std::string& name, const Vec3& position)
    {
        auto* object = Make<CHelperObject>(name);
        object->SetPosition(position, 1);
        return object;
    }

    std::unique_ptr<CDAABBSubdiv> m_sub;
    std::unique_ptr<CLightEnv> m_env;
};

class LightTest : public SceneObjectTest {
protected:
    void SetUp() override
    {
        SceneObjectTest::SetUp();
        const std::string definitions = StagedDemoFile("DATA/DDE/engine.dde");
        ASSERT_FALSE(definitions.empty()) << "the demo stages DATA/DDE/engine.dde";
        ASSERT_EQ(DefineExtensions(definitions), 1) << TakeErrors();
        m_scene->MakeLightMgr();
    }
    // A light of the kind stored under the name.
    CLight* MakeLight(const std::string& name, int32_t type = IMeshLight::LIGHT_OMNI)
    {
        CLight* light = Make<CLight>(name);
        if (light)
            light->SetType(type);
        return light;
    }
};

}  // namespace scene_test
