// The configuration object "vsd_HOM": made by the core's factory, it reads
// CONFIG\RENDERER\hom_vsd.script and binds its two settings with their
// defaults.
#include "mesh/hom_device_fixture.h"

#include "foundation/rtti/link_lists.h"
#include "mesh/occlusion/visibility_hom_sw.h"
#include "support/render/files_core.h"

#include <filesystem>
#include <limits>

namespace mesh_test {
namespace {

// Creates the "vsd_HOM" object through the core's factory and checks the two settings it takes
// from its script. Each test writes the script into a temporary folder that serves as the core's
// file root, and does so before Make, because the settings are expected to be ready on the
// returned object. Without a script the object is still created and holds the defaults.
constexpr const char* kScriptFile = "DATA/SCRIPTS/CONFIG/RENDERER/hom_vsd.script";

class VisibilityHOMSWTest : public core_test::LoggingTest {
protected:
    void SetUp() override
    {
        LoggingTest::SetUp();
        m_core = std::make_unique<CFilesCore>(m_dir.Path());
        m_scripts = std::make_unique<CCoreFilesScriptCore>(m_core.get());
        ASSERT_EQ(GetCoreLinkList().Walk(m_core.get()), 0);
        // Drops the lines logged during start-up, so tests see only their own.
        TakeLines();
    }
    void TearDown() override
    {
        // The script core was built on a raw pointer to the core, so it has to go first.
        m_scripts.reset();
        m_core.reset();
        LoggingTest::TearDown();
    }
    // Returns null when the factory makes nothing or an object of another type; the latter is
    // deleted here, as no caller would ever see it. Callers must check the result before using it.
    std::unique_ptr<CVisibilityHOM_SW> Make()
    {
        CFactoryObject* made = m_core->CreateObject("vsd_HOM");
        auto* object = dynamic_cast<CVisibilityHOM_SW*>(made);
        EXPECT_NE(object, nullptr);
        if (!object)
            delete made;
        return std::unique_ptr<CVisibilityHOM_SW>(object);
    }

    fixture::TempDir m_dir;
    std::unique_ptr<CFilesCore> m_core;
    std::unique_ptr<CCoreFilesScriptCore> m_scripts;
};

TEST_F(VisibilityHOMSWTest, TheDemoScriptAndTheDefaults)
{
    fixture::WriteFile(m_dir / kScriptFile, fixture::ReadHostFile(CORVANE_SOURCE_DIR "/data/" + std::string(kScriptFile)));
    auto hom = Make();
    ASSERT_NE(hom, nullptr);
    EXPECT_EQ(TakeErrors(), "");
    EXPECT_STREQ(hom->GetScriptName(), "DATA\\SCRIPTS\\CONFIG\\RENDERER\\hom_vsd.script");
    EXPECT_EQ(hom->GetMaxRebuildsPerFrame(), std::numeric_limits<int32_t>::max());
    EXPECT_FLOAT_EQ(hom->GetRebuildAreaThreshold(), 0.3f);
    EXPECT_EQ(hom->HasSSE(), 1);
}

TEST_F(VisibilityHOMSWTest, TheScriptsValuesWinAndWithoutAScriptTheDefaultsHold)
{
    // The setting names are matched as written, "treshold" included; correcting the spelling here
    // would leave the default of 0.3 in force.
    fixture::WriteFile(m_dir / kScriptFile, "variables HOM {\n int max_hom_rebuilds_per_frame = 3;\n"
                                            " float rebuild_hom_area_treshold = 0.5;\n}\n");
    auto hom = Make();
    ASSERT_NE(hom, nullptr);
    EXPECT_EQ(hom->GetMaxRebuildsPerFrame(), 3);
    EXPECT_FLOAT_EQ(hom->GetRebuildAreaThreshold(), 0.5f);

    hom.reset();  // the script server lets go of the script with its last user
    std::filesystem::remove(m_dir / kScriptFile);
    TakeLines();
    auto bare = Make();
    ASSERT_NE(bare, nullptr);
    // A missing script is reported as an error but does not stop the object from being made. The
    // logged path leaves out the DATA\SCRIPTS prefix.
    EXPECT_NE(TakeErrors().find("Error loading \"CONFIG\\RENDERER\\hom_vsd.script\""), std::string::npos);
    EXPECT_EQ(bare->GetMaxRebuildsPerFrame(), std::numeric_limits<int32_t>::max());
    EXPECT_FLOAT_EQ(bare->GetRebuildAreaThreshold(), 0.3f);
}

} // namespace
} // namespace mesh_test
