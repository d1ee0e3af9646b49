// The rules game's 42 script functions on a level scene with its AI scene: a
// right call reaches its target (a game-flow request, a rules record, the HUD,
// the profile), and a parameter of the wrong kind at each index a function
// checks logs the one bad-parameter line with the function's own name and
// that index and answers false (a null string for GetKeyStrForAction) without
// reaching it. Then the edge cases of WriteLocation, ActivateBossHealthbar and
// GetKeyStrForAction.
#include "game/game_base_fixture.h"
#include "support/script/call_export.h"

#include "foundation/os/host_path.h"
#include "foundation/rtti/link_lists.h"
#include "foundation/strings/crc32.h"
#include "gameobjects/object/game_object.h"
#include "gameplay/custom_game.h"
#include "gameplay/hud/custom_hud.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_objects.h"
#include "scene/object/helper_object.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace gameplay_test {
namespace {

// The rules game keeping the save files it is asked to load.
class CExportsGame : public CCustomGame {
public:
    using CCustomGame::CCustomGame;
    int LoadGameState(const char* file_name) override
    {
        m_loaded.emplace_back(file_name ? file_name : "");
        return 1;
    }
    std::vector<std::string> m_loaded;
};

constexpr uint32_t kBossId = 77;
constexpr int32_t kUnboundAction = 987654;

class CustomGameExportsTest : public game_test::GameBaseTest {
protected:
    void SetUp() override
    {
        GameBaseTest::SetUp();
        ASSERT_EQ(GetCoreLinkList().Walk(m_engine.get()), 0);
        m_rules = std::make_unique<CExportsGame>(m_engine.get());
        m_engine->PushGame(m_rules.get());
        m_level = std::make_unique<CScene>(m_engine.get());
        m_engine->SetScene(m_level.get());
        m_boss_object = NewSceneObject<CHelperObject>(m_level.get());
        m_boss_object->SetName("boss");
        m_boss_object->SetId(kBossId);
        ASSERT_EQ(m_level->GetObjects()->AddObject(m_boss_object), 1);
        m_boss = std::make_unique<CGameObject>(m_rules.get(), m_boss_object);
        m_boss_object->BindGameObject(m_boss.get());
        ASSERT_NE(m_rules->GetAIScene(), nullptr) << "the level's AI scene";
        TakeLines();
    }
    void TearDown() override
    {
        m_boss_object->BindGameObject(nullptr);
        m_boss.reset();
        m_engine->SetScene(m_scene.get());
        m_level.reset();
        m_engine->PopGame();
        m_rules.reset();
        GameBaseTest::TearDown();
    }
    CCustomHUD& Hud() { return *m_rules->GetHUD(); }
    CCustomGameProfile& Profile() { return *m_rules->GetProfile(); }
    // The values of a text of items "kind:value" apart by spaces: s a string, i an int, f a float,
    // b a bool; the strings live in the fixture until the next call.
    std::vector<CScriptValue> Values(const std::string& text)
    {
        m_texts.clear();
        std::istringstream items(text);
        std::vector<std::string> parts;
        for (std::string item; items >> item;)
            parts.push_back(item);
        m_texts.reserve(parts.size());
        std::vector<CScriptValue> values;
        for (const std::string& item : parts) {
            const std::string value = item.substr(2);
            switch (item[0]) {
            case 's': m_texts.push_back(value); values.push_back(CScriptValue::String(m_texts.back().c_str())); break;
            case 'i': values.push_back(CScriptValue::Int(std::stoi(value))); break;
            case 'f': values.push_back(CScriptValue::Float(std::stof(value))); break;
            default: values.push_back(CScriptValue::Bool(value == "1")); break;
            }
        }
        return values;
    }
    CScriptValue Call(const char* name, std::vector<CScriptValue> values)
    {
        const t_script_export* record = m_rules->GetExportedFuncHandle(name);
        EXPECT_NE(record, nullptr) << name;
        t_script_params params{values.data(), int32_t(values.size())};
        CScriptValue result;
        if (record)
            m_rules->CallExportFunc(record, &params, &result);
        return result;
    }
    CScriptValue Call(const char* name, const std::string& text) { return Call(name, Values(text)); }

    std::unique_ptr<CExportsGame> m_rules;
    std::unique_ptr<CScene> m_level;
    CHelperObject* m_boss_object = nullptr;  // the level's
    std::unique_ptr<CGameObject> m_boss;
    std::vector<std::string> m_texts;
};

// One row of the table: the function, a right call, the indices it checks, and whether its target
// has been reached (the rows run in this order, so a row's target is told apart from the earlier
// rows' by its values; none where the test sees no more than the answer).
struct t_export_case {
    const char* name;
    const char* right;
    std::vector<int32_t> checked;
    std::function<bool()> reached;
};

TEST_F(CustomGameExportsTest, EachFunctionReachesItsTargetAndReportsAWrongKindAtEachIndexItChecks)
{
    CCustomGame& game = *m_rules;
    CCustomAIScene& ai = *game.GetAIScene();
    const auto request = [&](int32_t value) { return [&game, value] { return game.GetRequest() == value; }; };
    const auto objective = [&](const char* key, int32_t status) {
        return [this, key, status] {
            return Hud().GetObjectives().str.GetText() && std::strcmp(Hud().GetObjectives().str.GetText(), key) == 0 &&
                   Hud().GetObjectives().status == status;
        };
    };
    game.SetBulletTimeReserve(0.0f);
    Hud().AddSubtitle("STR_SUB");
    const int32_t action = Profile().Bindings().front().action;
    const int32_t button = Profile().Bindings().front().input1 + 1;
    const std::string rebind = "i:" + std::to_string(action) + " i:" + std::to_string(button);
    const t_export_case kCases[] = {
        {"LoadMission", "s:m1 f:2.0 i:1", {0, 1, 2},
         [&] { return game.GetRequest() == 2 && game.GetMissionScene() == "m1" && game.GetChapter() == 2 && game.GetLevel() == 1; }},
        {"ExitMission", "", {}, request(CCustomGame::REQUEST_EXIT_MISSION)},
        // No level runs here: the save is refused with its reason and the pending request stays.
        {"AutoSave", "", {},
         [&] {
             return game.GetRequest() == CCustomGame::REQUEST_EXIT_MISSION &&
                    TakeLines().find("Save refused: no level is running") != std::string::npos;
         }},
        {"MissionComplete", "", {}, request(CCustomGame::REQUEST_MISSION_COMPLETE)},
        {"PrepareCredits", "", {}, [&] { return game.GetCreditsScrollStart() == 6.0f; }},
        {"RenderCredits", "", {}, nullptr},
        {"RenderEpilog", "", {}, nullptr},
        {"LoadGame", "s:slot.save", {0}, [&] { return m_rules->m_loaded == std::vector<std::string>{"slot.save"}; }},
        {"GrabScreen", "", {}, nullptr},
        {"RegisterMaxChapter", "i:5", {0}, [&] { return Profile().GetMaxChapter() == 5; }},
        {"GetMaxAccessibleChapter", "", {}, nullptr},
        {"DefineRelationship", "i:3 i:4 i:1 f:0.5 b:1 f:0.75 f:2", {0, 1, 2, 3, 4, 5, 6},
         [&] {
             const t_ai_relationship* r = ai.FindRelationship(3, 4);
             return r && r->kind == 1 && r->min_damage == 0.5f && r->max_damage == 2.0f && r->flag == 1 &&
                    r->value == 0.75f;
         }},
        {"RunOnScreenTimer", "s:tm b:0 f:3 s:clock b:1", {0, 1, 2, 3, 4},
         [&] { return game.FindTimer(NameCrc("tm")) && game.FindTimer(NameCrc("tm"))->duration == 3.0f; }},
        {"ResetOnScreenTimer", "s:tm", {0}, [&] { return !game.FindTimer(NameCrc("tm")); }},
        {"AddBulletTimeValue", "f:1", {0}, [&] { return game.GetBulletTimeReserve() == 1.0f; }},
        {"Flashbang", "i:0 i:255 i:0 f:0.1 f:0.5 i:1", {0, 1, 2, 3, 4, 5},
         [&] { return game.GetScreenPlane().active && game.GetScreenPlane().color == 0x00FF00u; }},
        {"ClearSubtitles", "", {}, [&] { return Hud().GetSubtitles().list.empty(); }},
        {"ActivateBossHealthbar", "b:1 i:77 s:skull s:Boss", {0, 1, 2},
         [&] { return Hud().GetBossHealths().bosses.entries.size() == 1; }},
        {"RunOnScreenCounter", "s:ct b:1 i:4 s:kills b:1", {0, 1, 2, 3, 4},
         [&] { return game.FindCounter(NameCrc("ct")) != nullptr; }},
        {"AddOnScreenCounter", "s:ct i:2", {0, 1}, [&] { return game.FindCounter(NameCrc("ct"))->cnt == 2; }},
        {"ResetOnScreenCounter", "s:ct", {0}, [&] { return !game.FindCounter(NameCrc("ct")); }},
        {"RunOnScreenBodyCounter", "b:1 i:3 b:1", {0, 1, 2}, [&] { return game.FindCounter(NameCrc("dead_bodies")); }},
        {"ResetOnScreenBodyCounter", "", {}, [&] { return !game.FindCounter(NameCrc("dead_bodies")); }},
        {"WriteNewObjective", "s:obj_new f:4", {0, 1}, objective("obj_new", 1)},
        {"WriteCompleteObjective", "s:obj_done f:4", {0, 1}, objective("obj_done", 2)},
        {"WriteFailedObjective", "s:obj_failed f:4", {0, 1}, objective("obj_failed", 3)},
        {"RestartHUD", "", {}, [&] { return Hud().GetObjectives().status == 0; }},
        {"WriteLocation", "s:loc_a", {}, [&] { return Hud().GetLocation().active == 1; }},
        {"ShowHUD", "b:1", {0}, [&] { return Hud().IsVisible() == 1; }},
        {"ShowFPS", "b:1", {0}, [&] { return Hud().GetShowFPS() == 1; }},
        {"BeginDeadCamera", "s:x i:2", {0}, [&] { return game.GetDeadCamera().active && game.GetDeadCamera().duration == 2.0f; }},
        {"StopDeadCamera", "", {}, [&] { return !game.GetDeadCamera().active; }},
        {"EnforcedMapLoad", "i:7", {0}, request(CCustomGame::REQUEST_ENFORCED_MAP_LOAD)},
        {"GetKeyStrForAction", "i:1", {0}, nullptr},
        {"SetActionCodeButton", rebind.c_str(), {0, 1},
         [&] { return Profile().FindBinding(action)->input1 == button; }},
        {"ResetControlsSettings", "", {}, [&] { return Profile().FindBinding(action)->input1 != button; }},
        {"SaveProfile", "", {}, [&] { return std::filesystem::exists(HostPath(Profile().GetProfilePath().c_str())); }},
        {"PlayVSound", "s:no_such_sound", {0}, nullptr},
        {"SetPerLevelDifficulty", "f:0.5", {0}, [&] { return game.GetSettings().GetPerLevelDifficulty() == 0.5f; }},
        {"ScheduleCredits", "", {}, nullptr},
        {"ScheduleEpilog", "", {}, request(CCustomGame::REQUEST_EPILOG)},
        {"FlashbangIgnorePause", "", {}, [&] { return game.GetScreenPlane().ignore_pause == 1; }},
    };
    ASSERT_EQ(std::size(kCases), 42u);
    game.SetTime(6.0f);
    for (const t_export_case& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(m_rules->GetExportedFuncHandle(c.name), nullptr);
        // The right call's values with the one at the index in a kind it is not.
        for (int32_t index : c.checked) {
            std::vector<CScriptValue> values = Values(c.right);
            values[size_t(index)] = values[size_t(index)].type == SV_STRING ? CScriptValue::Bool(1)
                                                                            : CScriptValue::String("wrong");
            const CScriptValue answer = Call(c.name, std::move(values));
            if (std::strcmp(c.name, "GetKeyStrForAction") == 0) {
                EXPECT_EQ(answer.type, SV_STRING);
                EXPECT_EQ(answer.value.s, nullptr);
            } else {
                EXPECT_EQ(answer.value.i, 0) << "index " << index;
            }
            EXPECT_EQ(TakeErrors(), "Error: Script function \"" + std::string(c.name) + "\" - bad param " +
                                        std::to_string(index) + " type\n");
            if (c.reached) {
                EXPECT_FALSE(c.reached()) << "index " << index << " reached the target";
            }
        }
        const CScriptValue answer = Call(c.name, c.right);
        if (std::strcmp(c.name, "GetKeyStrForAction") == 0)
            EXPECT_STREQ(answer.value.s, Profile().GetKeyNameForAction(1));
        else if (std::strcmp(c.name, "GetMaxAccessibleChapter") == 0)
            EXPECT_EQ(answer.type == SV_INT ? answer.value.i : -1, 5);
        else
            EXPECT_EQ(answer.value.i, 1);
        if (c.reached) {
            EXPECT_TRUE(c.reached());
        }
        TakeLines();
    }
}

// WriteLocation's lines and duration: strings in order, the first number ends them; else a fourth
// number; else 5 s.
TEST_F(CustomGameExportsTest, WriteLocationTakesItsLinesUntilANumberAndFiveSecondsWithoutOne)
{
    const struct {
        const char* values;
        const char* lines[3];
        float duration;
    } kCases[] = {
        {"s:A f:3.0", {"A", nullptr, nullptr}, 3.0f},
        {"s:A s:B", {"A", "B", nullptr}, 5.0f},
        {"s:A s:B s:C i:7", {"A", "B", "C"}, 7.0f},
        {"s:A i:2 s:B", {"A", nullptr, nullptr}, 2.0f},
        {"", {nullptr, nullptr, nullptr}, 5.0f},
    };
    m_rules->SetTime(10.0f);
    for (const auto& c : kCases) {
        EXPECT_EQ(Call("WriteLocation", c.values).value.i, 1) << c.values;
        const auto& location = Hud().GetLocation();
        const CSharedStr* got[3] = {&location.txt_0, &location.txt_1, &location.txt_2};
        for (int i = 0; i < 3; ++i)
            EXPECT_STREQ(got[i]->GetText(), c.lines[i]) << c.values << " line " << i;
        EXPECT_FLOAT_EQ(location.timeout, 10.0f + c.duration) << c.values;
    }
    EXPECT_EQ(TakeErrors(), "");
}

// The boss bar of the object of that id: the icon token is the type's NameCrc, the name only with
// exactly four parameters; off removes it; an id the scene does not hold changes nothing.
TEST_F(CustomGameExportsTest, ActivateBossHealthbarShowsTheObjectsBarWithOrWithoutAName)
{
    auto& bosses = Hud().GetBossHealths().bosses.entries;
    EXPECT_EQ(Call("ActivateBossHealthbar", "b:1 i:77 s:icon").value.i, 1);
    ASSERT_EQ(bosses.size(), 1u);
    const auto& bar = *bosses.begin()->second;
    EXPECT_EQ(bar.active_boss_icon_tkn, NameCrc("icon"));
    EXPECT_EQ(bar.active_boss_name.GetText(), nullptr);
    EXPECT_EQ(bar.active_boss.Get(), m_boss_object->GetGameObject());
    EXPECT_EQ(Call("ActivateBossHealthbar", "b:1 i:77 s:icon s:Warden").value.i, 1);
    EXPECT_STREQ(bosses.begin()->second->active_boss_name.GetText(), "Warden");
    EXPECT_EQ(Call("ActivateBossHealthbar", "b:1 i:78 s:icon s:Other").value.i, 1);
    EXPECT_EQ(bosses.size(), 1u) << "no object of that id";
    EXPECT_EQ(Call("ActivateBossHealthbar", "b:0 i:77").value.i, 1);
    EXPECT_TRUE(bosses.empty());
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(CustomGameExportsTest, AnActionWithoutABindingHasTheNoneKey)
{
    const CScriptValue answer = Call("GetKeyStrForAction", "i:" + std::to_string(kUnboundAction));
    EXPECT_EQ(answer.type, SV_STRING);
    EXPECT_STREQ(answer.value.s, "STR_ACTION_NONE");
}

}  // namespace
}  // namespace gameplay_test
