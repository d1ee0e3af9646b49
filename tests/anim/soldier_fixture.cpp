/*
 * Builds and dismantles the two soldier fixtures on top of a started kernel. Both open the staged
 * demo folder first and make the animation engine on it; one then loads the skeleton through a
 * stream, the other parses the same file as text. Each object is made from raw pointers to earlier
 * ones, so teardown releases them in reverse order.
 */
#include "soldier_fixture.h"

#include "anim_keyed_fixture.h"

#include "anim/manim_kinds.h"
#include "foundation/io/istream.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace anim_test {

void SoldierTest::SetUp()
{
    KernelCoreTest::SetUp();
    // A failed assertion leaves SetUp at once and the test body is skipped, but TearDown still
    // runs; resetting the pointers that are still null does no harm.
    ASSERT_TRUE(m_files.Init(CORVANE_DEMO_STAGED "/"));
    m_engine = std::make_unique<CAnimEngine>(&m_files);
    CIStream stream;
    ASSERT_TRUE(stream.Open("DATA\\MODELS\\DEMO\\soldier.skeleton", nullptr, &m_files, 0, 0));
    m_sequencer = std::make_unique<CAnimSequencer>(m_engine.get());
    ASSERT_TRUE(m_sequencer->Load(&stream));
    m_sequencer->AccessMatrixCache(1);
}

void SoldierTest::TearDown()
{
    m_sequencer.reset();
    m_engine.reset();
    KernelCoreTest::TearDown();
}

std::string ReadTextFile(const std::string& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    // Inserting from a file that did not open adds no characters and only sets the fail bit on the
    // string stream.
    text << file.rdbuf();
    return text.str();
}

void SoldierGraphTest::SetUp()
{
    KernelCoreTest::SetUp();
    ASSERT_TRUE(m_files.Init(CORVANE_DEMO_STAGED "/"));
    m_engine = std::make_unique<CAnimEngine>(&m_files);
    m_core = std::make_unique<CTestAnimCore>();
    ASSERT_TRUE(RegisterMAnimGraphKinds(m_core.get()));
    m_server = std::make_unique<CTextMAnimServer>(m_core.get());
    // The server needs the core to be built, so the core gets its pointers back to engine and
    // server afterwards, before the sequencer reads its block.
    m_core->m_anim = m_engine.get();
    m_core->m_server = m_server.get();
    m_sequencer = std::make_unique<CMetaAnimSequencer>(m_core.get());
    ASSERT_TRUE(
        ReadSequencerBlock(*m_sequencer, ReadTextFile(CORVANE_DEMO_STAGED "/DATA/MODELS/DEMO/soldier.skeleton")));
}

void SoldierGraphTest::TearDown()
{
    m_sequencer.reset();
    m_server.reset();
    m_core.reset();
    m_engine.reset();
    KernelCoreTest::TearDown();
}

std::string SoldierGraphTest::TakeLines() { return TakeConsoleLines(m_console); }

void SoldierGraphTest::ServeMovementGraph()
{
    m_server->SetText("movement.manim",
                      ReadTextFile(CORVANE_DEMO_STAGED "/DATA/MANIMATIONS/MOVEMENTEXT/biped_movement_ext_16.manim"));
}

} // namespace anim_test
