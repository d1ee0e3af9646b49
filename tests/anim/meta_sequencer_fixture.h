// Fixture of the meta-animation sequencer tests: the keyed fixture's data
// folder and animation engine, a core that hands out that engine and a
// meta-animation server serving graph texts, and the graph kinds registered.
#pragma once

#include "anim/meta_sequencer.h"
#include "anim_keyed_fixture.h"
#include "support/anim/test_manim_server.h"

#include <memory>
#include <string>

namespace anim_test {

class MetaSequencerTest : public AnimKeyedTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A sequencer on the block (the engine made now, after the test wrote its files).
    std::unique_ptr<CMetaAnimSequencer> MakeSequencer(const std::string& block);
    // Loads the graph text under the identifier and starts its node → the instance.
    CMetaAnimSequencer::t_instance_handle Start(CMetaAnimSequencer& sequencer, const std::string& text,
                                                const char* node, int32_t priority = 0,
                                                CMAnimEventTarget* target = nullptr);

    std::unique_ptr<CTestAnimCore> m_core;
    std::unique_ptr<CTextMAnimServer> m_server;
    int32_t m_graphs = 0;
};

// Graph nodes evaluated one at a time on a three-bone sequencer.
class ManimNodeEvalTest : public MetaSequencerTest {
protected:
    void TearDown() override;
    // Loads the graph on a three-bone sequencer.
    CMetaAnimSequencer::t_loaded_manim* Graph(const std::string& text);
    // Evaluates the node at the time into a fresh frame of the three bones; the record stays for
    // inspection in m_ctx (its m_instance, when set, gives the nodes their runtime contexts).
    CManimBuffer::t_frame Eval(CMetaAnimSequencer::t_loaded_manim* loaded, const char* node, float time);

    std::unique_ptr<CMetaAnimSequencer> m_sequencer;
    CMAnimEvalCtx m_ctx;
    int m_result = 0;
};

// root (0) → arm (1, 1 along x) → hand (2, 1 along x).
std::string ThreeBones();

} // namespace anim_test
