// Fixture of the client game's input, simulation and update tests: a client
// game over the game-base test core and scene, with a test input system, a
// journal of the handlers and messages it runs, and game objects that count
// their state and physics updates.
#pragma once

#include "game_base_fixture.h"
#include "test_input_system.h"

#include "game/client/client_game.h"

#include <cstring>

namespace game_test {

// A handler that writes its name (and, for an input event, the event's type) into the journal.
class CJournalHandler : public CGameEventHandler {
public:
    explicit CJournalHandler(const char* name) : CGameEventHandler(name) {}
    int Handle(CGameObjectEvent* event) override
    {
        Journal().push_back(GetName());
        last = *event;
        return 1;
    }
    CGameObjectEvent last;
};

// A client game that notes its debug-key events and game messages.
class CRoutingGame : public CClientGame {
public:
    using CClientGame::CClientGame;
    void OnDebugKey(const t_input_event* event) override { debug_types.push_back(event->type); }
    int OnGameMessage(int32_t message, int32_t argument) override
    {
        messages.push_back(message);
        return CClientGame::OnGameMessage(message, argument);
    }
    std::vector<int32_t> debug_types;
    std::vector<int32_t> messages;
};

// A recording game object that also counts its state and physics updates.
class CUpdatedObject : public CTestGameObject {
public:
    using CTestGameObject::CTestGameObject;
    void UpdateState(float, float) override { ++state_updates; }
    void UpdatePhysics(float, float) override { ++physics_updates; }
    int state_updates = 0;
    int physics_updates = 0;
};

class ClientRoutingTest : public GameBaseTest {
protected:
    void SetUp() override
    {
        GameBaseTest::SetUp();
        CClientGame::SetInputSystemCreate([](CClientGame*) -> CInputSystem* { return new CTestInputSystem; });
        m_client = std::make_unique<CRoutingGame>(m_engine.get());
        CClientGame::SetInputSystemCreate(nullptr);
        m_script_core.m_files["DATA\\SCRIPTS\\routing.script"] =
            "variables ClientGame {\n float time_scale = 1.0;\n int enable_physics = 1;\n int enable_AI_update = 1;\n"
            " int log_console_output = 0;\n}\nOnCreate {\n}\n";
        ASSERT_EQ(m_client->SetScript("routing.script"), 1);
        m_input = dynamic_cast<CTestInputSystem*>(m_client->GetInputSystem());
        ASSERT_NE(m_input, nullptr);
        Journal().clear();
        TakeLines();
    }
    void TearDown() override
    {
        m_client.reset();
        GameBaseTest::TearDown();
    }
    // A mouse-move event at (x, y) with movement (dx, dy), in pixels.
    void PushMouse(float x, float y, float dx, float dy)
    {
        t_input_event event;
        event.type = INPUT_EVENT_MOUSE_MOVE;
        event.SetFloat(0, x);
        event.SetFloat(1, y);
        event.SetFloat(4, dx);
        event.SetFloat(5, dy);
        m_input->m_events.push_back(event);
    }
    void PushKey(int type, int scan)
    {
        t_input_event event;
        event.type = type;
        event.w[0] = uint32_t(scan);
        event.w[1] = uint32_t(-1);
        m_input->m_events.push_back(event);
    }
    // The scene object with a counting game object.
    CUpdatedObject* AddUpdated(const std::string& name, uint32_t flags = 0)
    {
        CTestSceneObject* object = m_scene->Add(name, flags);
        delete object->m_game_object;
        auto* updated = new CUpdatedObject(object);
        object->m_game_object = updated;
        return updated;
    }

    std::unique_ptr<CRoutingGame> m_client;
    CTestInputSystem* m_input = nullptr;
};

}  // namespace game_test
