// Fixture of the tests on the generated soldier: a started kernel, the staged
// demo folder, and a keyed sequencer on the soldier's skeleton with its
// model-space matrices built (the bind pose).
#pragma once

#include "anim/anim_engine.h"
#include "anim/anim_sequencer.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/test_core.h"

#include <memory>

namespace anim_test {

class SoldierTest : public KernelCoreTest {
protected:
    void SetUp() override;
    void TearDown() override;

    CMultiFileSystem m_files{nullptr};
    std::unique_ptr<CAnimEngine> m_engine;
    std::unique_ptr<CAnimSequencer> m_sequencer;
};

} // namespace anim_test
