// Fixtures of the tests on the generated soldier: a started kernel, the staged
// demo folder, and a keyed sequencer on the soldier's skeleton with its
// model-space matrices built (the bind pose); or, for the graph tests, a
// core with the graph kinds and a server of graph texts, and a
// meta-animation sequencer on the soldier's skeleton.
#pragma once

#include "anim/anim_engine.h"
#include "anim/anim_sequencer.h"
#include "anim/meta_sequencer.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/test_core.h"
#include "support/anim/test_manim_server.h"

#include <memory>
#include <string>

namespace anim_test {

class SoldierTest : public KernelCoreTest {
protected:
    void SetUp() override;
    void TearDown() override;

    CMultiFileSystem m_files{nullptr};
    std::unique_ptr<CAnimEngine> m_engine;
    std::unique_ptr<CAnimSequencer> m_sequencer;
};

class SoldierGraphTest : public KernelCoreTest {
protected:
    void SetUp() override;
    // Derived fixtures stop their instances and unload their graphs first.
    void TearDown() override;
    // The recorded lines, each ended by a line break, then forgotten.
    std::string TakeLines();
    // Serves the demo's movement graph (the biped "biped" with its idles) as "movement.manim".
    void ServeMovementGraph();

    CMultiFileSystem m_files{nullptr};
    std::unique_ptr<CAnimEngine> m_engine;
    std::unique_ptr<CTestAnimCore> m_core;
    std::unique_ptr<CTextMAnimServer> m_server;
    std::unique_ptr<CMetaAnimSequencer> m_sequencer;
};

// The whole file as text, empty when it does not open.
std::string ReadTextFile(const std::string& path);

} // namespace anim_test
