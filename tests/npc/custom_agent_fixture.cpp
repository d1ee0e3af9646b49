/*
 * Ends the agents a test has created and carries an agent's record from one object to another.
 * Agents created through Npc stay listed in m_created until Destroy removes them and calls
 * OnDestroy. SaveInto writes one object to text and reads it into the other, with references
 * looked up by name in the test scene.
 */
#include "custom_agent_fixture.h"

#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"

#include <algorithm>

namespace npc_test {
namespace {

// The test scene's objects by name, as a saved game's reader finds them.
class CAgentSaveFinder : public ISceneObjectFinder {
public:
    explicit CAgentSaveFinder(scene_support::CTestScene* scene) : m_scene(scene) {}
    CBaseObject* FindSceneObject(const char* name) override { return m_scene->ObjectForName(name); }

private:
    scene_support::CTestScene* m_scene;
};

}  // namespace

void CustomAgentTest::TearDown()
{
    // Destroy takes the agent off the list, which ends this loop; the base tears down afterwards,
    // as OnDestroy still needs the game.
    while (!m_created.empty())
        Destroy(m_created.back());
    SetCustomObjectFactory(nullptr);
    NpcTest::TearDown();
}

void CustomAgentTest::Destroy(CCustomAgent* agent)
{
    auto found = std::find(m_created.begin(), m_created.end(), agent);
    // An agent not listed was not created or is already destroyed, so a second call does nothing.
    if (found == m_created.end())
        return;
    m_created.erase(found);
    agent->OnDestroy(m_game.get());
}

bool CustomAgentTest::SaveInto(CBaseObject* from, CBaseObject* to)
{
    const std::string text =
        scene_test::WrittenBytes(0, [&](COStream& out) { return from->WriteObject(&out, nullptr) ? 1 : 0; });
    CSourceMem source;
    source.SetData(text.data(), text.size());
    CIStream stream;
    stream.OpenSource("agent.sav", &source, &g_TextLexer, 0);
    CAgentSaveFinder finder(m_scene.get());
    return to->ReadObject(&stream, static_cast<ISceneObjectFinder*>(&finder));
}

}  // namespace npc_test
