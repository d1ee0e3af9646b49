// Fixture of the animated-object tests: the device-mesh fixture's core
// (shaders, a headless device) handing out a real animation engine and a
// layered file system over a temporary folder, the factories the model
// reader makes objects with, and the generated demo models copied into the
// folder's DATA\MODELS\DEMO.
#pragma once

#include "anim/anim_engine.h"
#include "anim/anim_object.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/fs_fixture.h"
#include "mesh/device_mesh_fixture.h"

#include <memory>
#include <string>

namespace anim_test {

class AnimObjectTest : public mesh_test::DeviceMeshTest {
protected:
    void SetUp() override;
    void TearDown() override;

    CEngineCore* Core() { return m_shaders->Core(); }
    // The generated model's text (soldier, crate, pillar).
    static std::string DemoModelText(const char* name);
    // A one-bone model of the given version around the crate's mesh record; parts and (version 7)
    // shapes as written.
    static std::string PropText(int version, const std::string& mesh_name, const std::string& parts,
                                const std::string& shapes = "0\n");
    // Writes the text under the engine path of the temporary folder.
    void WriteModel(const std::string& engine_path, const std::string& text);
    bool Exists(const std::string& engine_path) const;
    // The model loaded by CreateFromModelFile, owned by the test.
    std::unique_ptr<CAnimObject> Load(const char* path);

    fixture::TempDir m_dir;
    std::unique_ptr<CMultiFileSystem> m_files;
    std::unique_ptr<CAnimEngine> m_engine;
};

} // namespace anim_test
