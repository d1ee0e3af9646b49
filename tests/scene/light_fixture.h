// Fixture of the lighting tests: the scene-object fixture with the demo's
// data-extension definitions (so that lights get their "CLight"."params"
// record) and a light manager in the test scene.
#pragma once

#include "scene_fixture.h"

#include "scene/lighting/light.h"

#include <fstream>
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
