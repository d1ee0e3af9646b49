#include "soldier_fixture.h"

#include "foundation/io/istream.h"

#include <gtest/gtest.h>

namespace anim_test {

void SoldierTest::SetUp()
{
    KernelCoreTest::SetUp();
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

} // namespace anim_test
