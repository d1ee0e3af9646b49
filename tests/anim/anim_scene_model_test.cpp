// The scene's model loader over animated objects: the generated sky dome
// loads and fills a render-atom request with the scene's world matrix;
// missing and refused paths answer no model, with the reason logged.
#include "anim_object_fixture.h"

#include "anim/anim_scene_model.h"
#include "mesh/render_atom.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace anim_test {
namespace {

class AnimSceneModelTest : public AnimObjectTest {
protected:
    // The console lines so far, joined, then forgotten.
    std::string Lines()
    {
        std::string all;
        for (const auto& line : m_console.m_lines)
            all += line.second + "\n";
        m_console.m_lines.clear();
        return all;
    }
};

TEST_F(AnimSceneModelTest, TheSkyDomeModelDrawsWithTheScenesMatrix)
{
    WriteModel("DATA\\MODELS\\SYSTEM\\sky_dome.mdl",
               fixture::ReadHostFile(std::string(CORVANE_DEMO_GENERATED) + "/DATA/MODELS/SYSTEM/sky_dome.mdl"));
    std::unique_ptr<ISceneModel> model(LoadSceneModelFromAnimObject("SYSTEM\\sky_dome.mdl_bin", Core()));
    ASSERT_NE(model, nullptr) << Lines();
    EXPECT_NE(Lines().find("Scene model \"SYSTEM\\sky_dome.mdl_bin\" loaded"), std::string::npos);
    EXPECT_TRUE(Exists("DATA\\MODELS\\SYSTEM\\sky_dome.mdl_bin")) << "the text model was converted";

    std::vector<CRenderAtom> atoms(8);
    CRenderAtomRequest request;
    request.out = atoms.data();
    request.capacity = 8;
    Matrix44 world;
    world.SetScale(Vec3(2000, 2000, 2000));
    world.SetTranslation(Vec3(3, -990, -4));
    ASSERT_EQ(model->GetRenderAtoms(&request, world), 1);
    ASSERT_EQ(request.count, 1);
    EXPECT_GT(atoms[0].prim_count, 0);
    EXPECT_EQ(atoms[0].world[3], 3.0f);
    EXPECT_EQ(atoms[0].world[7], -990.0f);
    EXPECT_EQ(atoms[0].world[0], 2000.0f);
}

TEST_F(AnimSceneModelTest, MissingAndRefusedModelsAnswerNoModel)
{
    for (const char* path : {"SYSTEM\\none.mdl_bin", "..\\outside.mdl_bin"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(LoadSceneModelFromAnimObject(path, Core()), nullptr);
        EXPECT_NE(Lines().find("Warning: scene model \"" + std::string(path) + "\" not loaded"), std::string::npos);
    }
    EXPECT_EQ(LoadSceneModelFromAnimObject(nullptr, Core()), nullptr);
}

}  // namespace
}  // namespace anim_test
