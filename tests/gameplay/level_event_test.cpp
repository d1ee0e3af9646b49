// The rules game's level events on their real path: a scene read from its
// text form keeps its waypoint set "ai_waypoints" as the level object; the
// set's entity class declares "OnScreenTimer" with a script handler and makes
// a script object running the level's script. An on-screen timer that runs
// out reaches that handler with the timer's name as its parameter: a number
// when the name reads as one, else the text.
#include "game/game_base_fixture.h"
#include "level_reload.h"

#include "core/simulation/sim_object.h"
#include "foundation/rtti/link_lists.h"
#include "foundation/strings/crc32.h"
#include "game/game_imports.h"
#include "gameplay/custom_game.h"
#include "navigation/waypoint_data.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_objects.h"

#include <cstdio>
#include <string>
#include <vector>

namespace gameplay_test {
namespace {

// The level's entity class: the waypoint set's, with the event, its handler, the script object's
// class and the level script.
constexpr const char* kLevelEntity = R"(WAYPOINTDATA
{
    annotations { gameclassid "level_script" "" script "level.script" "" }
    events
    {
        { event_id "OnScreenTimer" "" script_handler "OnTimer" "" }
    }
}
)";

// The level script hands what it hears to the script object's "Heard".
constexpr const char* kLevelScript = "OnTimer(string name) { Heard(param.name); }\n";

// The level object's script object: "Heard" keeps its parameters as "number N" or "text T" lines.
class CLevelScript : public CSimObject, public CGameSimObjectIface {
public:
    CLevelScript(CBaseObject* scene_object, CGameBase* game) : CSimObject(g_EngineCore, scene_object, game)
    {
        RegisterExportFunc("Heard", Heard, SV_BOOL, SV_PARAMS_VARIADIC);
    }
    using CSimObject::OnCreate;
    using CSimObject::OnDestroy;
    CBaseObject* GetObject() override { return this; }
    int IsCompatible(CBaseObject*) override { return 1; }
    int OnCreate(CGameBase*) override { return 1; }
    void OnDestroy(CGameBase*) override {}
    int IsSceneExtension() override { return 0; }
    int OnEvent(const CGameObjectEvent&) override { return 0; }
    int OnInputAction(const CGameObjectEvent&) override { return 0; }
    void RunScriptEvent(const char*) override {}
    int BeginAsDummy(CGameSceneIface*) override { return 0; }
    CBaseObject* GetSceneObject() override { return nullptr; }
    int GetVelocities(Vec3*, float*, Vec3*, float*) override { return 0; }
    int CheckCmdList(CCmdList*, CBaseObject*) override { return 1; }

    static int Heard(CScriptObject* object, t_script_params* params, CScriptValue* result)
    {
        auto* self = static_cast<CLevelScript*>(object);
        for (int32_t i = 0; i < params->count; ++i) {
            const CScriptValue& value = params->values[i];
            char line[256];
            if (value.type == SV_STRING)
                std::snprintf(line, sizeof(line), "text %s", value.value.s);
            else if (value.type == SV_FLOAT || value.type == SV_INT)
                std::snprintf(line, sizeof(line), "number %g",
                              value.type == SV_FLOAT ? double(value.value.f) : double(value.value.i));
            else
                std::snprintf(line, sizeof(line), "type %d", int(value.type));
            self->m_heard.push_back(line);
        }
        result->value.i = 1;
        return 1;
    }
    std::vector<std::string> m_heard;
};

class CLevelScriptFactory : public CGameObjectFactory {
public:
    CLevelScriptFactory() { SetName("level_script"); }
    CGameSimObjectIface* CreateGameObject(CGameBase* game, CBaseObject* scene_object) override
    {
        return new CLevelScript(scene_object, game);
    }
};

class LevelEventTest : public game_test::GameBaseTest {
protected:
    void SetUp() override
    {
        GameBaseTest::SetUp();
        ASSERT_EQ(GetCoreLinkList().Walk(m_engine.get()), 0);
        fixture::WriteFile(m_root / "DATA/ENTITIES/level.edef", kLevelEntity);
        ASSERT_EQ(m_engine->LoadDataDefinitions(), 1) << TakeErrors();
        m_script_core.m_files["DATA\\SCRIPTS\\level.script"] = kLevelScript;
        m_rules = std::make_unique<CCustomGame>(m_engine.get());
        ASSERT_EQ(m_rules->RegisterFactory(new CLevelScriptFactory), 1);  // the game's from now on
        m_engine->PushGame(m_rules.get());
        // The level as the editor writes it (a scene with the set), then read as a level load does.
        CScene written(m_engine.get());
        m_engine->SetScene(&written);
        auto* set = static_cast<CSceneObject*>(written.CreateByFactory(CWaypointData::kFactoryName));
        ASSERT_NE(set, nullptr);
        set->SetName("ai_waypoints");
        set->SetLayer(written.GetLayer("default_layer"));
        ASSERT_EQ(written.GetObjects()->AddObject(set), 1);
        m_level = ReloadAsLevel(m_engine.get(), written);
        ASSERT_NE(m_level, nullptr) << TakeErrors();
        TakeErrors();  // the configuration scripts and entity classes the test core does not have
    }
    void TearDown() override
    {
        m_engine->SetScene(m_scene.get());
        m_level.reset();
        m_engine->PopGame();
        m_rules.reset();
        GameBaseTest::TearDown();
    }

    std::unique_ptr<CCustomGame> m_rules;
    std::unique_ptr<CScene> m_level;
};

TEST_F(LevelEventTest, AnOnScreenTimerReachesTheLevelScriptWithItsNameAsANumberOrAText)
{
    CSceneObject* level = m_level->GetLevelObject();
    ASSERT_NE(level, nullptr);
    auto* script = dynamic_cast<CLevelScript*>(level->GetSimObject());
    ASSERT_NE(script, nullptr) << "the entity class makes the level's script object";
    const struct {
        const char* name;
        const char* heard;
    } kCases[] = {{"12", "number 12"}, {"2.5", "number 2.5"}, {"alarm", "text alarm"}};
    float time = 0.0f;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        script->m_heard.clear();
        m_rules->SetTime(time);
        ASSERT_NE(m_rules->AddScreenTimer(c.name, "countdown", 0, 1.0f, 1), nullptr);
        time += 0.5f;
        m_rules->UpdateScreenTimers(time);
        EXPECT_TRUE(script->m_heard.empty()) << "not yet due";
        time += 0.5f;
        m_rules->UpdateScreenTimers(time);
        EXPECT_EQ(script->m_heard, std::vector<std::string>{c.heard});
        EXPECT_EQ(m_rules->FindTimer(NameCrc(c.name)), nullptr) << "a timer that fired is gone";
    }
    EXPECT_EQ(TakeErrors(), "");
}

}  // namespace
}  // namespace gameplay_test
