/*
 * Builds and takes down the surroundings an animated-object test runs in, and supplies model text
 * for it. SetUp lays a file system over the temporary folder, creates an engine on it, hands both
 * to the shaders, registers the factories and writes the demo models. Tests can then add models
 * through WriteModel, which turns engine paths into host paths, and load them with Load, which
 * takes ownership of the object. TearDown undoes the wiring before the base fixture goes.
 */
#include "anim_object_fixture.h"

#include "anim/meta_sequencer.h"
#include "core/server/core_factory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace anim_test {

void AnimObjectTest::SetUp()
{
    DeviceMeshTest::SetUp();
    m_files = std::make_unique<CMultiFileSystem>(nullptr);
    ASSERT_TRUE(m_files->Init(m_dir.Root().c_str()));
    m_engine = std::make_unique<CAnimEngine>(m_files.get());
    m_shaders->SetAnimEngine(m_engine.get());
    m_shaders->SetFileSystem(m_files.get());
    CEngineCore* core = Core();
    ASSERT_TRUE(RegisterCoreFactory(core, "anim_sequencer", [core] { return new CMetaAnimSequencer(core); }));
    ASSERT_TRUE(RegisterCoreFactory(core, "d3dmesh", [core] { return new CD3DTMesh(core); }));
    ASSERT_TRUE(RegisterCoreFactory(core, "dmesh", [core] { return new CDMesh(core); }));
    for (const char* name : {"soldier", "crate", "pillar"})
        WriteModel(std::string("DATA\\MODELS\\DEMO\\") + name + ".mdl", DemoModelText(name));
    // Drops what the set-up logged, so a test that searches the console finds only its own lines.
    m_console.m_lines.clear();
}

void AnimObjectTest::TearDown()
{
    // The shaders were given raw pointers to both objects, so these are cleared first; the engine
    // then goes before the file system it was built on.
    m_shaders->SetAnimEngine(nullptr);
    m_shaders->SetFileSystem(nullptr);
    m_engine.reset();
    m_files.reset();
    DeviceMeshTest::TearDown();
}

std::string AnimObjectTest::DemoModelText(const char* name)
{
    return fixture::ReadHostFile(std::string(CORVANE_DEMO_GENERATED) + "/DATA/MODELS/DEMO/" + name + ".mdl");
}

std::string AnimObjectTest::PropText(int version, const std::string& mesh_name, const std::string& parts,
                                    const std::string& shapes)
{
    const std::string record =
        fixture::ReadHostFile(std::string(CORVANE_DEMO_GENERATED) + "/DATA/MODELS/DEMO/crate.d3dmesh");
    std::string text = std::to_string(version) +
                       "\n1\nskeleton \"root\"\n1\n{ \"root\" 0\n 1 0 0 0\n 0 1 0 0\n 0 0 1 0\n1\n"
                       "{ \"lid\" 1\n 1 0 0 0\n 0 1 0 1\n 0 0 1 0\n0\n}\n}\n0\n1\n\"" +
                       mesh_name + "\"\n" + record;
    // The tail depends on the version: version 1 ends after parts, version 2 adds "0", version 3
    // also "-1.0", and below 7 the shapes argument is ignored.
    if (version >= 7)
        text += shapes;
    text += parts;
    if (version >= 2)
        text += "0\n";
    if (version >= 3)
        text += "-1.0\n";
    return text;
}

namespace {
std::string HostName(std::string engine_path)
{
    std::replace(engine_path.begin(), engine_path.end(), '\\', '/');
    return engine_path;
}
} // namespace

void AnimObjectTest::WriteModel(const std::string& engine_path, const std::string& text)
{
    fixture::WriteFile(m_dir / HostName(engine_path), text);
}

bool AnimObjectTest::Exists(const std::string& engine_path) const
{
    return std::filesystem::exists(m_dir / HostName(engine_path));
}

std::unique_ptr<CAnimObject> AnimObjectTest::Load(const char* path)
{
    return std::unique_ptr<CAnimObject>(CAnimObject::CreateFromModelFile(path, m_shaders->Core()));
}

} // namespace anim_test
