// The client game's external interfaces: the camera manager (key 9: pushes and pops, zoom,
// camera-info positions, script functions, the scripted camera's notification, destruction while
// pushed) and the status logger (key 17: layout and drawing against a recording device).
#include "cam_script_fixture.h"

#include "game/camera/cam_static.h"
#include "game/camera/scripted/scripted_camera.h"
#include "game/client/ext/camera_mgr.h"
#include "game/client/ext/status_logger.h"
#include "script/compile/global_block.h"
#include "core/lists/obj_list.h"

#include <gmock/gmock.h>

#include <cstdarg>

namespace game_test {
namespace {

// Runs both interfaces through the client game rather than on their own. Script calls go through
// the manager's exported function records, time and drawing arrive as private overlay events, and
// camera updates are called directly. The fixture looks both interfaces up once by key, so every
// test shares the manager's push stack with its helpers and must leave it balanced or let TearDown
// unwind it. Log output gathers in the fixture's recorder until a test takes it, so tests clear it
// before checking an exact line.
class ExtInterfaceTest : public ClientCamScriptTest {
protected:
    void SetUp() override
    {
        ClientCamScriptTest::SetUp();
        m_mgr = dynamic_cast<CGameCameraMgr*>(m_client->GetExtInterface(9));
        m_logger = dynamic_cast<CStatusLogger*>(m_client->GetExtInterface(17));
        ASSERT_NE(m_mgr, nullptr);
        ASSERT_NE(m_logger, nullptr);
    }
    void TearDown() override
    {
        // The null check covers a SetUp that stopped at its assertions. Leftover pushes are popped
        // before the base class tears the game down, because a manager destroyed with controllers
        // still pushed logs a complaint.
        while (m_mgr && m_mgr->GetPushDepth() > 0)
            m_mgr->PopCamCtrl();
        ClientCamScriptTest::TearDown();
    }
    // Calls the manager's script function with the values → its result (-1 when the call fails).
    template <typename... T>
    static std::vector<CScriptValue> Values(T&&... values)
    {
        // The fold moves the values in from left to right, so list order is the script function's
        // parameter order. A braced initializer would copy them instead.
        std::vector<CScriptValue> list;
        (list.push_back(std::move(values)), ...);
        return list;
    }
    // A named rvalue reference is an lvalue, so this forwards to the overload below and does not
    // call itself. It exists so that temporaries and a bare {} can be passed.
    int CallScript(const char* name, std::vector<CScriptValue>&& values) { return CallScript(name, values); }
    int CallScript(const char* name, std::vector<CScriptValue>& values)
    {
        const t_script_export* record = m_mgr->GetExportedFuncHandle(name);
        EXPECT_NE(record, nullptr) << name;
        // The parameters point straight into the vector without a copy, so it must stay alive and
        // unresized until the call returns.
        t_script_params params{values.data(), int32_t(values.size())};
        CScriptValue result;
        // EXPECT_NE does not stop the function, so a missing record has to be caught here. The -1
        // keeps a failed call apart from a script function that ran and answered 0.
        return record && m_mgr->CallExportFunc(record, &params, &result) ? result.value.i : -1;
    }
    void Overlay(float game_time, CRendDevice* device = nullptr)
    {
        // One event serves both interfaces: its time moves the zoom on and its device receives the
        // status texts. Zoom tests leave the device null.
        t_ext_event event;
        event.game_time = game_time;
        event.device = device;
        m_client->DispatchPrivateEvent(event);
    }
    CGameCameraMgr* m_mgr = nullptr;
    CStatusLogger* m_logger = nullptr;
};

TEST_F(ExtInterfaceTest, TheClientGameMakesBothInterfacesUnderTheirKeys)
{
    EXPECT_EQ(m_mgr->GetInterfaceKey(), 9);
    EXPECT_EQ(m_logger->GetInterfaceKey(), 17);
    EXPECT_EQ(m_logger->enabled, 0);
    // The logger's enabled flag is reachable through the "interface" path.
    CNTuple::t_item* items = nullptr;
    CNTuple* path = CNTuple::FromPath("interface.17.enabled", &items);
    int32_t consumed = 0;
    // The path names a member, but the lookup answers the object that holds it, hence the
    // comparison with the logger itself.
    EXPECT_EQ(m_client->GetSubObject(*path, &consumed), m_logger);
    CNTuple::DestroyPath(path, items);
    EXPECT_STREQ(m_mgr->GetController(CGameCameraMgr::KIND_STATIC)->GetName(),
                 ("CGameCameraMgr_ctrl_static#" + std::to_string(m_client->GetInstanceId())).c_str());
}

TEST_F(ExtInterfaceTest, PopsMatchPushesAndAnUnmatchedPopIsLogged)
{
    EXPECT_EQ(CallScript("PopCamCtrl", {}), 0);
    EXPECT_EQ(TakeErrors(), "CGameCameraMgr::PopCameraCtrl(): no controller on stack\n");
    // Remembered before the first push, since the last matching pop has to bring back exactly this
    // controller.
    CCameraController* own = m_client->GetCameraController();
    EXPECT_EQ(CallScript("PushStaticCamCtrl", {}), 1);
    // Pushing the controller that is already on top still adds an entry: the depth becomes 2 and
    // two pops are needed.
    EXPECT_EQ(CallScript("PushStaticCamCtrl", {}), 1);
    EXPECT_EQ(m_mgr->GetCurrentCamCtrl(), m_mgr->GetController(CGameCameraMgr::KIND_STATIC));
    EXPECT_EQ(m_mgr->GetPushDepth(), 2);
    EXPECT_EQ(CallScript("PopCamCtrl", {}), 1);
    EXPECT_EQ(CallScript("PopCamCtrl", {}), 1);
    EXPECT_EQ(CallScript("PopCamCtrl", {}), 0);
    EXPECT_EQ(m_client->GetCameraController(), own);
    // An unknown object pushes nothing.
    EXPECT_EQ(CallScript("Push3RDPersonCamCtrl", Values(CScriptValue::String("nobody"))), 0);
    EXPECT_EQ(m_mgr->GetPushDepth(), 0);
    EXPECT_EQ(m_client->GetCameraController(), own);
}

TEST_F(ExtInterfaceTest, TheZoomMovesTowardItsTargetOneOverlayStepAtATime)
{
    // The zoom starts at 1.0 and its rate is the distance to the target divided by (time +
    // 0.00005), so a time of 0 does not divide by zero. Row one: 1 / 0.00005 = 20,000 per second,
    // times 0.0001 s is 2.0, which is cut off at the target. Row two: half a second at 0.5 /
    // 1.00005 moves it down to about 0.75.
    const struct {
        float target, time, first, second, expected;
    } kCases[] = {
        {2.0f, 0.0f, 0.0f, 0.0001f, 2.0f},                      // rate 20,000 per second
        {0.5f, 1.0f, 3.0f, 3.5f, 1.0f - 0.25f / 1.00005f},     // rate 0.5 / 1.00005
        {0.5f, 1.0f, 3.0f, 30.0f, 0.5f},                        // never past the target
        {2.0f, -1.0f, 3.0f, 3.5f, 2.0f},                        // a negative time counts as 0
        {2.0f, 1.0f, 3.0f, 2.0f, 1.0f},                         // a step back only records the time
    };
    for (const auto& c : kCases) {
        // A new game for each row, because both the zoom and the last recorded overlay time carry
        // over between events.
        CPrintingClientGame game(m_engine.get());
        auto* mgr = dynamic_cast<CGameCameraMgr*>(game.GetExtInterface(9));
        ASSERT_NE(mgr, nullptr);
        EXPECT_EQ(mgr->SetZoom(c.target, c.time), 1);
        t_ext_event event;
        event.game_time = c.first;
        game.DispatchPrivateEvent(event);
        EXPECT_FLOAT_EQ(mgr->GetZoom(), 1.0f) << "the first step only records the time";
        event.game_time = c.second;
        game.DispatchPrivateEvent(event);
        EXPECT_FLOAT_EQ(mgr->GetZoom(), c.expected) << c.target << " " << c.time << " " << c.second;
    }
    TakeLines();
}

TEST_F(ExtInterfaceTest, TheZoomMultipliesTheFieldsOfViewAndCameraInfosPlaceTheTop)
{
    AddSquare();
    // The string stands where the time belongs and so counts as 1.0. The overlays at 1 and 3 are
    // two seconds apart, enough to reach 2.0 in a single step.
    EXPECT_EQ(CallScript("SetZoom", Values(CScriptValue::Int(2), CScriptValue::String("x"))), 1);
    EXPECT_FLOAT_EQ(m_mgr->GetZoomTarget(), 2.0f) << "an int counts, any other type is 1.0";
    Overlay(1.0f);
    Overlay(3.0f);
    ASSERT_EQ(m_mgr->PushStaticCamCtrl(), 1);
    // The function answers 0 for a known name as well as an unknown one, so only the log tells
    // them apart. The exact match below also proves that "d" logged nothing.
    EXPECT_EQ(CallScript("SetCameraPos", Values(CScriptValue::String("d"))), 0);
    EXPECT_EQ(CallScript("SetCameraPos", Values(CScriptValue::String("nowhere"))), 0);
    EXPECT_EQ(TakeErrors(), "Cannot find camera-info \"nowhere\"\n");
    CGameObjectEvent event;
    event.time = 4.0f;
    m_mgr->UpdateCameraStatic(&event);
    CCamera* camera = m_client->GetCamera();
    ExpectVec(camera->GetPosition(), Vec3(0, 5, 10));
    // At zoom 2.0 these are twice the unzoomed angles, 70 and 50.
    EXPECT_FLOAT_EQ(camera->GetFovX(), 140.0f);
    EXPECT_FLOAT_EQ(camera->GetFovY(), 100.0f);
}

TEST_F(ExtInterfaceTest, ABadCloseUpParameterIsNamedByItsPosition)
{
    std::vector<CScriptValue> values = Values(CScriptValue::String("npc"), CScriptValue::String(""));
    // Two strings come first, so i == 5 lands at index 7. The error message counts from zero and
    // calls it param 7.
    for (int i = 0; i < 8; ++i)
        values.push_back(i == 5 ? CScriptValue::String("fast") : CScriptValue::Int(1));
    values.push_back(CScriptValue::Bool(1));
    values.push_back(CScriptValue::Float(0.0f));
    values.push_back(CScriptValue::Float(0.0f));
    EXPECT_EQ(CallScript("PushCloseUpCamCtrl", values), 0);
    EXPECT_EQ(TakeErrors(), "Error: Script function \"PushCloseUpCamCtrl\" - bad param 7 type\n");
    EXPECT_EQ(m_mgr->GetPushDepth(), 0);
    // Well typed but without such an object: the set-up fails and the push is undone.
    values[7] = CScriptValue::Float(2.0f);
    EXPECT_EQ(CallScript("PushCloseUpCamCtrl", values), 0);
    EXPECT_EQ(m_mgr->GetPushDepth(), 0);
    TakeLines();
}

TEST_F(ExtInterfaceTest, AFinishedScriptedCameraNotifiesItsObjectOnceOrNothingWhenItIsGone)
{
    AddSquare();
    CScriptedGameObject* guard = AddGuard();
    // The handler adds to a counter instead of setting a flag, so a repeated notification would
    // show up as 2.
    m_script_core.m_files["guard.script"] = "variables G { int done = 0; }\nOnCamDone { global.done = global.done + 1; }\n";
    m_compiler = std::make_unique<CSimscriptCompiler>(&m_script_core);
    std::unique_ptr<CGlobalBlock> globals;
    ASSERT_EQ(m_compiler->CompileFile("guard.script", "", "", &globals), 1);
    guard->m_script.AttachScript(m_compiler.get(), std::move(globals));
    const std::string path = WriteScript("short.cam", "start: STAY \"a\" 1\nHALT");
    // The round with the guard present must come first, as the second round deletes it for good.
    for (int gone : {0, 1}) {
        ASSERT_EQ(CallScript("PushScriptedCamCtrl", Values(CScriptValue::String(path.c_str()), CScriptValue::String("guard"),
                                                           CScriptValue::String("OnCamDone"))),
                  1);
        // Deleted after the push, so the manager has already accepted the name and has to cope
        // when the object is gone at the finish.
        if (gone)
            m_scene->DeleteObject(m_scene->FindObjectByName("guard"));
        CGameObjectEvent event;
        // The stay lasts 1, so the steps at 1.5 and 2.0 update a camera that has already finished,
        // which is where a second notification would appear.
        for (float time : {0.0f, 0.5f, 1.0f, 1.5f, 2.0f}) {
            event.time = time;
            m_mgr->UpdateCameraScripted(&event);
        }
        EXPECT_EQ(m_mgr->IsScriptedCamFinished(), 1);
        if (!gone) {
            EXPECT_EQ(guard->m_script.GetGlobalValue("done")->m_value.i, 1) << "notified once";
        }
        // Finishing does not pop the scripted camera; it stays on the stack until this call.
        EXPECT_EQ(m_mgr->PopCamCtrl(), 1);
    }
    TakeLines();
}

TEST_F(ExtInterfaceTest, DestructionWhilePushedIsLogged)
{
    auto game = std::make_unique<CPrintingClientGame>(m_engine.get());
    auto* mgr = dynamic_cast<CGameCameraMgr*>(game->GetExtInterface(9));
    ASSERT_EQ(mgr->PushFollowCamCtrl("npc", ""), 1);
    // Drops whatever the set-up and the push logged, so the line found below can only come from
    // the destruction. After the reset mgr dangles.
    TakeLines();
    game.reset();
    EXPECT_THAT(TakeLines(), testing::HasSubstr("CGameCameraMgr: Some camera controllers still pushed\n"));
}

// A recording device that notes each 3-D text with the world translation it is drawn at.
class CTextDevice : public CRecordingRendDevice {
public:
    // Expands the format as a real device would, so a status text passed as the format itself
    // would not come through unchanged. The "50% shut" case relies on this.
    int DrawText3D(int red, int green, int blue, const char* format, ...) override
    {
        char text[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        // The call carries no position, so the world transform is read at the moment of drawing;
        // the caller must have set it beforehand.
        Matrix44 world;
        GetTransform(TRANSFORM_WORLD, &world);
        m_texts.push_back({text, world.GetTranslation(), uint32_t(red << 16 | green << 8 | blue)});
        return 1;
    }
    struct t_text {
        std::string text;
        Vec3 at;
        uint32_t rgb;
    };
    std::vector<t_text> m_texts;
};

// A game object with a status text, and a scene object with a world box.
class CStatusObject : public CTestGameObject {
public:
    using CTestGameObject::CTestGameObject;
    int GetDebugText(std::string* text, uint32_t* rgb) override
    {
        *text = m_text;
        *rgb = 0x112233;
        return 1;
    }
    // Ignores the centre and radius and answers the listed objects, so the tests choose the
    // neighbours and say nothing about the search range.
    int QuerySphere(const Vec3&, float, CObjList* list) override
    {
        for (CBaseObject* object : m_around)
            list->Add(object);
        return 1;
    }
    std::string m_text;
    std::vector<CBaseObject*> m_around;
};
class CBoxObject : public CTestSceneObject {
public:
    using CTestSceneObject::CTestSceneObject;
    // The box is centred on x = 1 and z = 3 with its top at y = 4, the numbers behind the expected
    // text positions.
    int GetCurrentWorldBox(Vec3* low, Vec3* high) override
    {
        *low = Vec3(0, 0, 0);
        *high = Vec3(2, 4, 6);
        return 1;
    }
};

TEST_F(ExtInterfaceTest, TheStatusLoggerLaysTextsOutAndStacksTheirLinesAboveTheObject)
{
    // Every character is equally wide, so line breaks depend on length alone.
    const auto width = [](float char_width, const char* text) { return char_width * float(std::strlen(text)); };
    const struct {
        const char* text;
        std::vector<std::string> lines;
    } kLayouts[] = {
        {"one\\ntwo\\nthree", {"one", "two", "three"}},
        {"incomprehensibilities", {"incomprehensibilities"}},
        {"aaa bbb ccc ddd", {"aaa bbb", "ccc ddd"}},
        {"end\\", {"end"}},
    };
    for (const auto& c : kLayouts) {
        std::vector<std::string> lines;
        for (const auto& line : m_logger->Layout(c.text, width))
            lines.push_back(line.text);
        EXPECT_EQ(lines, c.lines) << c.text;
    }

    CTextDevice device;
    m_logger->enabled = 1;
    Overlay(1.0f, &device);
    EXPECT_TRUE(device.m_texts.empty()) << "no object named \"player\"";

    // The scene owns the objects added to it, so nothing is deleted here. Scene object and game
    // object must point at each other, which is why both links are set by hand.
    auto* player_object = new CTestSceneObject("player");
    auto* player = new CStatusObject(player_object);
    player_object->m_game_object = player;
    m_scene->AddObject(player_object);
    auto* crate_object = new CBoxObject("crate");
    auto* crate = new CStatusObject(crate_object);
    crate_object->m_game_object = crate;
    m_scene->AddObject(crate_object);
    player->m_around = {crate};
    crate->m_text = "50% shut";
    Overlay(1.0f, &device);
    ASSERT_EQ(device.m_texts.size(), 1u);
    EXPECT_EQ(device.m_texts[0].text, "50% shut") << "drawn as it is";
    EXPECT_EQ(device.m_texts[0].rgb, 0x112233u);
    // Height is the box top 4, plus a gap of 0.5, plus one line of 7.7, giving 12.2.
    ExpectVec(device.m_texts[0].at, Vec3(1, 4 + 0.5f + 7.7f, 3));

    crate->m_text = "first\\nsecond";
    device.m_texts.clear();
    Overlay(1.0f, &device);
    ASSERT_EQ(device.m_texts.size(), 2u);
    // Lines are drawn from the bottom up: the last one sits at 12.2 and the first one 7.7 higher,
    // at 19.9.
    EXPECT_EQ(device.m_texts[0].text, "second");
    EXPECT_NEAR(device.m_texts[0].at.y, 4.5f + 7.7f, 1e-4f);
    EXPECT_EQ(device.m_texts[1].text, "first");
    EXPECT_NEAR(device.m_texts[1].at.y, 4.5f + 15.4f, 1e-4f) << "the first line on top";

    // The scene still holds a player and a crate with text, so the flag alone accounts for the
    // empty result.
    m_logger->enabled = 0;
    device.m_texts.clear();
    Overlay(1.0f, &device);
    EXPECT_TRUE(device.m_texts.empty());
}

}  // namespace
}  // namespace game_test
