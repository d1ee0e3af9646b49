// The bake's models step on a folder of its own: a generated text model
// becomes a .mdl_bin and its .mdl goes; a model that does not load keeps its
// .mdl, gets no .mdl_bin and makes the run fail; nothing outside the folder
// is touched. A model's collision shape is kept in its binary form.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

class DemoBakeTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "demobake_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        fs::create_directories(m_dir / "DATA/MODELS/DEMO");
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    // Runs "demobake models" on the folder → its exit code.
    int BakeModels() const
    {
        const std::string command =
            std::string("'") + DEMOBAKE_PROGRAM + "' models '" + m_dir.string() + "' > /dev/null 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path m_dir;
};

TEST_F(DemoBakeTest, TextModelsBecomeBinaryAndABrokenOneStaysAndFailsTheRun)
{
    const fs::path models = m_dir / "DATA/MODELS/DEMO";
    const fs::path generated = fs::path(DEMO_GENERATED_DIR) / "DATA/MODELS/DEMO/crate.mdl";
    fs::copy_file(generated, models / "crate.mdl");
    std::ofstream(models / "broken.mdl") << "7\n1\nskeleton \"root\"\n";
    EXPECT_EQ(BakeModels(), 1);
    EXPECT_FALSE(fs::exists(models / "crate.mdl"));
    EXPECT_GT(fs::file_size(models / "crate.mdl_bin"), 0u);
    EXPECT_TRUE(fs::exists(models / "broken.mdl"));
    EXPECT_FALSE(fs::exists(models / "broken.mdl_bin"));
    EXPECT_TRUE(fs::exists(generated)) << "the source of the copy stays";

    fs::remove(models / "broken.mdl");
    EXPECT_EQ(BakeModels(), 0) << "nothing left to convert";
    EXPECT_TRUE(fs::exists(models / "crate.mdl_bin"));
}

TEST_F(DemoBakeTest, AModelsCollisionShapeIsKeptInItsBinaryForm)
{
    const fs::path models = m_dir / "DATA/MODELS/DEMO";
    fs::copy_file(fs::path(DEMO_GENERATED_DIR) / "DATA/MODELS/DEMO/lamp.mdl", models / "lamp.mdl");
    ASSERT_EQ(BakeModels(), 0);
    std::ifstream in(models / "lamp.mdl_bin", std::ios::binary);
    const std::string binary((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(binary.find("lamp_box"), std::string::npos) << "the lamp's collision box";
}

}  // namespace
