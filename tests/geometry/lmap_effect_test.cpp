// The light-map manager finds the five techniques of its effect, compiled by
// the test effect shader on a headless layer device.
#include "mesh/hom_device_fixture.h"
#include "support/scene/test_scene.h"

#include "geometry/lightmap/lmap_mgr.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

class LMapEffectTest : public mesh_test::HOMDeviceTest {
protected:
    void SetUp() override
    {
        HOMDeviceTest::SetUp();
        // The demo's effect and shader, with a script that loads the effect on any adapter.
        for (const char* name : {"lightmap.shader", "lightmap.fx", "csm_shadow.fxh"})
            fixture::WriteFile(m_dir / (std::string("DATA/HLSL10/") + name),
                               fixture::ReadHostFile(std::string(CORVANE_SOURCE_DIR "/data/DATA/HLSL10/") + name));
        fixture::WriteFile(m_dir / "DATA/HLSL10/lightmap.script", "OnCreate {\n    LoadFXFile(\"lightmap.fx\");\n}\n");
    }
};

TEST_F(LMapEffectTest, FindsTheFiveTechniquesOfItsEffect)
{
    MakeRecordingDevice();
    scene_support::CTestScene scene(m_core.get());
    {
        CLMapMgr mgr(&scene);
        std::set<int> handles;
        for (int technique = 0; technique < CLMapMgr::kTechniqueCount; ++technique) {
            EXPECT_GE(mgr.GetTechnique(technique), 0) << technique;
            handles.insert(mgr.GetTechnique(technique));
        }
        EXPECT_EQ(handles.size(), size_t(CLMapMgr::kTechniqueCount)) << "five distinct techniques";
    }
    EXPECT_EQ(TakeErrors(), "");
}

}  // namespace
