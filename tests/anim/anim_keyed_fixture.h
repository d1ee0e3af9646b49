// Fixture of the keyed-animation tests: a kernel whose console records every
// line, a temporary data folder on disk mounted as the file system, and an
// animation engine over it (made on first use, after the test wrote its files).
#pragma once

#include "anim/anim_engine.h"
#include "anim/anim_sequence.h"
#include "anim/anim_sequencer.h"
#include "anim/anim_skeleton.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/test_core.h"

#include <memory>
#include <string>

namespace anim_test {

// A sequence file's text: version 2, ticks 0 .. last, the ticks per frame and frame rate, the nodes
// (each "{ \"name\" id tracks }" as given).
std::string SequenceText(int last_tick, int ticks_per_frame, int fps, const std::vector<std::string>& nodes,
                         int version = 2);
// A skeleton block: version, SKELETON, root name, body; bones as "{ \"name\" id <12 numbers> children }".
std::string BlockText(const std::string& root_name, const std::string& body);
// The identity rows with a translation, as twelve numbers.
std::string Rows(float x, float y, float z);
// Reads the sequencer block (binarized first when asked) from a stream of that name → Load's answer.
int ReadSequencerBlock(CAnimSequencer& sequencer, const std::string& block, const char* stream_name = "model.mdl",
                       bool binarized = false);

// The console's recorded lines, each ended by a line break, then forgotten.
std::string TakeConsoleLines(CTestGameConsole& console);

class AnimKeyedTest : public KernelCoreTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the file under the data folder (engine path with backslashes).
    void WriteFile(const std::string& path, const std::string& bytes);
    CAnimEngine& Engine();
    // A sequencer that read the block from a stream of that name → it, or null when Load refused it.
    std::unique_ptr<CAnimSequencer> LoadSequencer(const std::string& block, const char* stream_name = "model.mdl",
                                                  bool binarized = false);
    // The recorded lines, each ended by a line break, then forgotten.
    std::string TakeLines();

    std::string m_folder;
    std::unique_ptr<CMultiFileSystem> m_files;
    std::unique_ptr<CAnimEngine> m_engine;
};

// The text as a binarized token stream of the animation vocabulary.
std::string BinarizeAnim(const std::string& text);

} // namespace anim_test
