// The render effects on the recording device over a bare scene with a light
// manager and a subdivision for walls: flash lights with their fade, limit
// and removal, explosion blurs handed to the post effects, the camera shake
// at its end, textured lines with their fade and movement, and the coronas'
// distance fades, visibility trace and fades in and out.
#include "rbackend/forward_light_support.h"
#include "rbackend/hlsl_fixture.h"

#include "game/camera/camera.h"
#include "rbackend/renderfx/render_fx.h"
#include "render/particles/particle_stream.h"
#include "scene/lighting/light.h"
#include "scene/lighting/light_mgr.h"
#include "scene/lighting/light_math.h"
#include "scene/subdivision/daabb_subdiv.h"
#include "script/object/script_global_var.h"
#include "support/scene/box_node.h"
#include "support/scene/test_scene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace rbackend_test {
namespace {

// Steps the render effects through hand-picked times and checks what they leave in their own
// lists, in the scene's light manager and on a device that records its calls. The fixture runs a
// frame at time 0, so an effect spawned right after it has an age equal to the time of a later
// frame. The flash, blur, shake and line tests look at a time inside the life and at one past its
// end. A corona frame has a fixed order: begin it, offer the lights, update. Whether a corona
// appears, grows or fades then depends on the offer, the trace against the walls and the time
// passed.
constexpr float kFadeTime = 0.15f;  // the shipped corona_fade_out

// The six floats after the kind word of a blur request.
std::vector<float> BlurValues(const t_blur_request& request)
{
    std::vector<float> values(6);
    // Copies the bytes rather than casting the pointer, so the request's own field types don't
    // matter. As the tests read them, 0 is strength, 1 bias, 2 width, and 3 and 4 the screen
    // point.
    std::memcpy(values.data(), reinterpret_cast<const char*>(&request) + sizeof(int32_t), 6 * sizeof(float));
    return values;
}

// Vertices() copies raw draw bytes into this, so its 24 bytes (12 position, 4 colour, 8 texture)
// must match the layout the effects write.
struct t_vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// Holds the effects with the things they reach by raw pointer: core, device, scene, light manager
// and subdivision. The tests own lights and walls through the two vectors, so a test can destroy
// one in the middle of a run.
class RenderFXTest : public render_test::RenderCoreTest {
protected:
    void SetUp() override
    {
        RenderCoreTest::SetUp();
        m_core.reset();
        m_core = std::make_unique<CHLSLCore>();
        TakeLines();  // the constructor's report of a missing user list
        CopyShippedFile(m_dir, "DATA/SCRIPTS/CONFIG/RENDERER/render_fx.script");
        ASSERT_TRUE(m_core->MountFileSystems(m_dir.Root(), {}));
        m_scripts = std::make_unique<CCoreScripts>(m_core.get());
        m_device = std::make_unique<CRecordingRendDevice>(m_core.get());
        // The core gets a plain pointer and the fixture keeps ownership, so the device has to
        // outlive its use by the core.
        static_cast<CHLSLCore*>(m_core.get())->m_device = m_device.get();
        m_records = std::make_unique<CLightRecords>(m_core.get(), m_dir);
        ASSERT_TRUE(m_records->IsReady());
        m_scene = std::make_unique<scene_support::CTestScene>(m_core.get());
        m_scene->MakeLightMgr();
        m_sub = std::make_unique<CDAABBSubdiv>(nullptr);
        m_scene->m_subdivision = m_sub.get();
        m_core->SetScene(m_scene.get());
        m_fx = std::make_unique<CRenderFX>(m_core.get(), m_device.get());
        // Start-up must report no errors, so a missing script or variable shows here and not as an
        // odd value in a test.
        EXPECT_EQ(TakeErrors(), "");
        m_camera.SetLookAt(Vec3(0, 0, 0), Vec3(0, 0, 1), 0.0f, nullptr);
        Frame(0.0f);
    }
    void TearDown() override
    {
        // The effects go first because they refer to lights, scene and device. Walls leave the
        // subdivision before they are freed, and the scene lets go of the subdivision and light
        // manager before it goes itself.
        m_fx.reset();
        for (auto& wall : m_walls)
            m_sub->RemoveObject(wall.get());
        m_walls.clear();
        m_lights.clear();
        if (m_scene) {
            m_core->SetScene(nullptr);
            m_scene->m_subdivision = nullptr;
            m_scene->DropLightMgr();
        }
        m_scene.reset();
        m_sub.reset();
        m_records.reset();
        m_device.reset();
        m_scripts.reset();
        RenderCoreTest::TearDown();
    }

    void Frame(float time) { m_fx->BeginFrame(&m_camera, time); }
    // Writes the script variable of the render effects.
    void SetVar(const char* name, float value)
    {
        // Binds a variable of that name for the effects object and then sets it, which lets a test
        // change a setting between frames.
        CScriptGlobalVar var;
        var.BindFloat(name, m_fx.get(), value);
        var.SetFloat(value);
    }
    // A light with a corona at the position, white.
    CLight* CoronaLight(const Vec3& position)
    {
        // The vector may move its smart pointers when it grows, but the lights stay where they
        // are, so the returned pointer holds until its entry is reset or cleared.
        m_lights.push_back(std::make_unique<CLight>(m_scene.get()));
        CLight* light = m_lights.back().get();
        light->SetPosition(position, 1);
        light->SetColor(0xFFFFFFFFu);
        light->SetIntensity(1.0f);
        light->m_corona.enable = 1;
        // A near distance of 0 leaves out the near fade, so a test that wants it sets its own
        // distance.
        light->m_corona.min_dist = 0.0f;
        return light;
    }
    // A box mapped into the subdivision.
    scene_support::CBoxNode* Wall(const Vec3& min, const Vec3& max)
    {
        // The fixture keeps ownership. A test that frees a wall early must first take it out of
        // the subdivision, and must drop its entry so that TearDown doesn't remove it again.
        m_walls.push_back(std::make_unique<scene_support::CBoxNode>(m_scene.get()));
        m_walls.back()->SetBox(min, max);
        m_sub->AddObject(m_walls.back().get());
        return m_walls.back().get();
    }
    // A frame at the time that offers the lights and updates the coronas.
    void CoronaFrame(float time, const std::vector<CLight*>& lights)
    {
        Frame(time);
        for (CLight* light : lights)
            m_fx->AddCoronaLight(light);
        // The update comes after the offers because a light missing from this frame's list counts
        // as hidden, and its corona starts to fade out.
        m_fx->UpdateCoronas(time);
    }
    // Every vertex the particle stream's draws hold, in order.
    std::vector<t_vertex> Vertices() const
    {
        std::vector<t_vertex> out;
        for (const auto& draw : m_device->m_draws) {
            // Draws are appended one after another: a quad of two triangles is 144 bytes, so count
            // is 6.
            const size_t count = draw.vertex_bytes.size() / sizeof(t_vertex);
            const size_t first = out.size();
            out.resize(first + count);
            std::memcpy(&out[first], draw.vertex_bytes.data(), count * sizeof(t_vertex));
        }
        return out;
    }

    fixture::TempDir m_dir;
    std::unique_ptr<CCoreScripts> m_scripts;
    std::unique_ptr<CRecordingRendDevice> m_device;
    std::unique_ptr<CLightRecords> m_records;
    std::unique_ptr<scene_support::CTestScene> m_scene;
    std::unique_ptr<CDAABBSubdiv> m_sub;
    std::vector<std::unique_ptr<scene_support::CBoxNode>> m_walls;
    std::vector<std::unique_ptr<CLight>> m_lights;
    std::unique_ptr<CRenderFX> m_fx;
    CCamera m_camera;
};

// ---- flash lights ----

TEST_F(RenderFXTest, AFlashLightIsATemporaryLightThatFadesAndGoesAfterItsLife)
{
    const Vec3 at(1, 2, 3);
    ASSERT_EQ(m_fx->SpawnFlashLight(at, 20.0f, 2.0f, 0xFFF97D22u, 0xFF000000u, 1.0f), 1);
    ASSERT_EQ(m_fx->GetFlashLights().size(), 1u);
    CLight* light = m_fx->GetFlashLights()[0].light;
    const std::string name = light->GetName();
    // The name is "fl" followed by eight upper-case hex digits, 10 characters in all.
    EXPECT_EQ(name.size(), 10u);
    EXPECT_EQ(name.rfind("fl", 0), 0u) << name;
    EXPECT_EQ(name.find_first_not_of("0123456789ABCDEF", 2), std::string::npos) << name;
    EXPECT_TRUE(light->GetSysFlags() & SCENE_OBJECT_DONT_SAVE);
    EXPECT_TRUE(light->IsTemporary());
    EXPECT_EQ(light->GetWorldPosition().x, at.x);
    EXPECT_EQ(light->GetRadius(), 20.0f);
    EXPECT_EQ(light->GetColor(), 0xFFF97D22u);
    EXPECT_EQ(light->GetColor2(), 0xFFF97D22u) << "both colours are the first";
    const std::list<CLight*>& flash = m_scene->GetLightMgr()->GetFlashLights();
    ASSERT_EQ(flash.size(), 1u);
    EXPECT_EQ(flash.front(), light);

    Frame(0.5f);
    EXPECT_NEAR(light->GetIntensity(), 1.5f, 1e-4f) << "2 · (1 - 0.5²)";
    m_fx->EndFrame();
    // The end is exclusive: an age equal to the life of 1 s keeps the light, and 1.01 s removes it
    // from the effects and the light manager alike.
    Frame(1.0f);
    m_fx->EndFrame();
    EXPECT_EQ(m_fx->GetFlashLights().size(), 1u) << "at 1 s it has just not ended";
    Frame(1.01f);
    m_fx->EndFrame();
    EXPECT_TRUE(m_fx->GetFlashLights().empty());
    EXPECT_TRUE(m_scene->GetLightMgr()->GetFlashLights().empty());
    EXPECT_TRUE(m_scene->GetLightMgr()->GetLights().empty()) << "the light object is gone";
}

TEST_F(RenderFXTest, TheSixtyFourthFlashLightIsRefusedAndAResetRemovesThemAll)
{
    for (int i = 0; i < 63; ++i)
        ASSERT_EQ(m_fx->SpawnFlashLight(Vec3(0, 0, 0), 10.0f, 1.0f, 0xFFFFFFFFu, 0, 1.0f), 1) << i;
    // A refused spawn returns 0 and must leave no stray light behind, so the manager's count is
    // checked as well.
    EXPECT_EQ(m_fx->SpawnFlashLight(Vec3(0, 0, 0), 10.0f, 1.0f, 0xFFFFFFFFu, 0, 1.0f), 0);
    EXPECT_EQ(m_scene->GetLightMgr()->GetFlashLights().size(), 63u);
    m_fx->ResetEffects();
    EXPECT_TRUE(m_scene->GetLightMgr()->GetFlashLights().empty());
    EXPECT_TRUE(m_scene->GetLightMgr()->GetLights().empty());

    // The reset has just emptied the table, so this refusal can come only from the missing scene
    // and not from the limit.
    m_core->SetScene(nullptr);
    EXPECT_EQ(m_fx->SpawnFlashLight(Vec3(0, 0, 0), 10.0f, 1.0f, 0xFFFFFFFFu, 0, 1.0f), 0) << "no scene to light";
}

// ---- explosion blurs ----

TEST_F(RenderFXTest, AnExplosionBlurIsHandedOverFadedAtItsScreenPointAndDroppedAfterItsLife)
{
    Matrix44 projection;
    // At 90 degrees the half width of the view equals the depth, so x = 5 at z = 10 lies at 0.5 of
    // the half width, which is 0.5 + 0.5 / 2 = 0.75 across the screen.
    BuildPerspective(&projection, 90.0f, 90.0f, 0.1f, 100.0f);
    ASSERT_EQ(m_device->SetTransform(TRANSFORM_PROJECTION, projection), 1);
    EXPECT_EQ(m_fx->AddExplosionBlur(&m_camera, Vec3(5, 0, 10)), 1);
    // The strength of 0.75 fits 1 - 0.5², a quadratic fade seen half way through a life of 0.35 s;
    // the frame at 0.36 is just past that.
    Frame(0.175f);
    std::vector<t_blur_request> out;
    EXPECT_EQ(m_fx->GatherExplosionBlurs(&out), 1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, 5);
    const std::vector<float> values = BlurValues(out[0]);
    EXPECT_NEAR(values[0], 0.75f, 1e-4f) << "strength";
    EXPECT_EQ(values[1], 1.0f) << "bias";
    EXPECT_NEAR(values[2], -0.075f, 1e-5f) << "width";
    EXPECT_NEAR(values[3], 0.75f, 1e-4f) << "half way to the right edge";
    EXPECT_NEAR(values[4], 0.5f, 1e-4f);
    EXPECT_EQ(values[5], 0.0f);

    Frame(0.36f);
    out.clear();
    m_fx->GatherExplosionBlurs(&out);
    EXPECT_TRUE(out.empty());
}

TEST_F(RenderFXTest, TheNewestBlursAreHandedOverUpToTheLimitAndAlwaysOne)
{
    struct t_case {
        float limit;
        size_t expected;
    };
    // Three blurs are added in each case: a limit of 0 still yields one, 2 cuts the list, and 5
    // can give no more than the three there are.
    for (const t_case& c : {t_case{0, 1}, t_case{2, 2}, t_case{5, 3}}) {
        SCOPED_TRACE(c.limit);
        // Clears the blurs of the case before, which would otherwise count towards this one's
        // result.
        m_fx->ResetEffects();
        SetVar("max_expl_blurs", c.limit);
        for (float x : {-5.0f, 0.0f, 5.0f})
            m_fx->AddExplosionBlur(&m_camera, Vec3(x, 0, 10));
        std::vector<t_blur_request> out;
        m_fx->GatherExplosionBlurs(&out);
        ASSERT_EQ(out.size(), c.expected);
        EXPECT_GT(BlurValues(out[0])[3], 0.5f) << "the newest (right of centre) first";
    }
}

// ---- camera shake ----

TEST_F(RenderFXTest, TheShakeMovesTheCameraIsStillAtItsEndAndSwitchesOffAtTheNextFrame)
{
    EXPECT_EQ(m_fx->StartCameraShake(1.0f, 0.5f, 2.0f, 3.0f), 1);
    Frame(0.3f);
    // The shake is applied to a copy, so each check starts from the unshaken camera and offsets
    // don't add up.
    CCamera shaken = m_camera;
    m_fx->ApplyCameraShake(&shaken);
    EXPECT_GT(Vec3Length(shaken.GetPosition()), 1e-3f);
    EXPECT_NEAR(shaken.GetDirection().z, 1.0f, 1e-5f) << "eye and target move together";

    // At exactly 1 s the shake is still active but its movement has died down to nearly 0, hence
    // the tolerance. At 1.02 s it is off and the camera is left alone, so the position is compared
    // exactly.
    Frame(1.0f);
    EXPECT_TRUE(m_fx->GetCameraShake().active);
    shaken = m_camera;
    m_fx->ApplyCameraShake(&shaken);
    EXPECT_NEAR(Vec3Length(shaken.GetPosition()), 0.0f, 1e-3f);
    EXPECT_NEAR(shaken.GetRoll(), 0.0f, 1e-3f);

    Frame(1.02f);
    EXPECT_FALSE(m_fx->GetCameraShake().active);
    shaken = m_camera;
    m_fx->ApplyCameraShake(&shaken);
    EXPECT_EQ(shaken.GetPosition().x, 0.0f);
    EXPECT_EQ(shaken.GetPosition().y, 0.0f);
}

// ---- textured lines ----

TEST_F(RenderFXTest, ALineFadesToAlpha191AtHalfItsLifeMovesAtItsSpeedAndEnds)
{
    ASSERT_EQ(m_fx->AddTexturedLine(Vec3(0, 0, 10), Vec3(4, 0, 10), 0xFF102030u, 0x00405060u, 1.0f, 1.0f, 0.5f, 8.0f,
                                    nullptr),
              1);
    Frame(0.25f);
    // Emptied so that the vertices read back come from this one call.
    m_device->ClearJournal();
    m_fx->RenderTexturedLines();
    const std::vector<t_vertex> v = Vertices();
    ASSERT_EQ(v.size(), 6u);
    float min_x = 1e9f, max_x = -1e9f;
    for (const t_vertex& vertex : v) {
        // The fade sets the alpha whatever the given colours hold, 0xFF or 0x00: 255 * (1 - 0.5²)
        // = 191.25, cut to 191 or 0xBF. The colour channels stay as given.
        EXPECT_TRUE(vertex.colour == 0xBF102030u || vertex.colour == 0xBF405060u) << std::hex << vertex.colour;
        min_x = std::min(min_x, vertex.x);
        max_x = std::max(max_x, vertex.x);
    }
    EXPECT_NEAR(min_x, 2.0f, 1e-4f) << "moved 8 · 0.25 along the line";
    EXPECT_NEAR(max_x, 6.0f, 1e-4f);
    for (int id : {RENDERSTATE_ZWRITEENABLE, RENDERSTATE_ALPHABLENDENABLE, RENDERSTATE_SRCBLEND,
                   RENDERSTATE_DESTBLEND, RENDERSTATE_COLORWRITEENABLE})
        EXPECT_EQ(m_device->GetRenderState(id), 0) << "state " << id << " popped";

    Frame(0.51f);
    m_fx->RenderTexturedLines();
    EXPECT_TRUE(m_fx->GetTexturedLines().empty());

    // The loop needs the table to be empty, which the check above makes sure of; otherwise the
    // limit would be hit early.
    for (int i = 0; i < CRenderFX::kMaxTexturedLines; ++i)
        ASSERT_EQ(m_fx->AddTexturedLine(Vec3(0, 0, 0), Vec3(1, 0, 0), 0, 0, 1, 1, 1, 0, nullptr), 1);
    EXPECT_EQ(m_fx->AddTexturedLine(Vec3(0, 0, 0), Vec3(1, 0, 0), 0, 0, 1, 1, 1, 0, nullptr), 0);
}

// ---- coronas ----

TEST(CoronaDistanceFade, FarAndNearFades)
{
    struct t_case {
        float distance, min_dist, max_dist, expected;
    };
    // The far fade covers the last tenth of the range and is held from there on: 100 and 150 both
    // give about 0.0001, and 95 gives about 0.5. Below the near distance the fade is distance /
    // min_dist, 5 / 10 = 0.5. At 50 neither applies.
    for (const t_case& c : {t_case{100, 0, 100, 1.0f - 0.1f / 0.10001002f}, t_case{150, 0, 100, 1.0f - 0.1f / 0.10001002f},
                            t_case{95, 0, 100, 1.0f - 0.05f / 0.10001002f}, t_case{50, 10, 100, 1.0f},
                            t_case{5, 10, 100, 0.5f}}) {
        SCOPED_TRACE(c.distance);
        EXPECT_NEAR(CoronaDistanceFade(c.distance, c.min_dist, c.max_dist), c.expected, 1e-6f);
    }
    EXPECT_GT(CoronaDistanceFade(100, 0, 100), 0.0f) << "just above 0 at max_corona_dist";
}

TEST_F(RenderFXTest, ACoronaIsDrawnAtTheLightInItsColourScaledByItsFades)
{
    CLight* light = CoronaLight(Vec3(0, 0, 5));
    light->SetColor(0xFF80FF40u);
    // The light is 5 away, half of this near distance, so the near fade is 0.5. The channels
    // become 0xFF to 0x7F, 0x80 to 0x40 and 0x40 to 0x20.
    light->m_corona.min_dist = 10.0f;
    light->m_corona.max_v_size = 2.0f;
    light->m_corona.max_h_size = 4.0f;
    // The first frame creates the corona at intensity 0; the second, one fade time later, brings
    // it to 1, leaving just the distance fade to act on the colour.
    CoronaFrame(0.0f, {light});
    CoronaFrame(kFadeTime, {light});
    ASSERT_EQ(m_fx->GetCoronas().size(), 1u);
    EXPECT_EQ(m_fx->GetCoronas()[0].intensity, 1.0f);
    m_device->ClearJournal();
    m_fx->DrawCoronas(m_device.get());
    const std::vector<t_vertex> v = Vertices();
    ASSERT_EQ(v.size(), 6u);
    for (const t_vertex& vertex : v) {
        EXPECT_EQ(vertex.colour, 0x7F407F20u) << "half of every channel, truncated";
        EXPECT_EQ(vertex.z, 5.0f);
        // Sizes at dn = 5 / 1000: height 2 + dn · (50 - 2), width 4 + dn · (50 - 4).
        EXPECT_NEAR(std::abs(vertex.x), 0.5f * 4.23f, 1e-4f);
        // The light is on the view axis, so each corner lies half a size away from 0: the height
        // is 2 + 0.005 * 48 = 2.24.
        EXPECT_NEAR(std::abs(vertex.y), 0.5f * 2.24f, 1e-4f);
    }
    EXPECT_EQ(m_device->GetRenderState(RENDERSTATE_ZFUNC), 0) << "the depth test is popped";
    // Only the first write is checked, as it is the one made for the draw; a later one can belong
    // to the pop.
    const std::vector<std::string> zfunc = m_device->Lines("SetRenderState 10 ");
    ASSERT_FALSE(zfunc.empty());
    EXPECT_EQ(zfunc.front(), "SetRenderState 10 7") << "drawn without depth test";
}

TEST_F(RenderFXTest, ALightBehindAWallGetsNoCoronaUntilTheTraceIsClearThenItFadesIn)
{
    CLight* light = CoronaLight(Vec3(0, 0, 20));
    scene_support::CBoxNode* wall = Wall(Vec3(-5, -5, 9), Vec3(5, 5, 11));
    // The wall spans z 9 to 11 across the line from the camera to the light at 20. The five frames
    // at 0 to 0.4 each cost one trace, which gives the count below.
    for (float t = 0.0f; t < 0.5f; t += 0.1f) {
        CoronaFrame(t, {light});
        EXPECT_TRUE(m_fx->GetCoronas().empty()) << t;
    }
    EXPECT_EQ(m_fx->GetOcclusionTestCount(), 5) << "a light without a corona is tested every frame";
    m_sub->RemoveObject(wall);
    m_walls.clear();
    const float start = 1.0f;
    // The first clear trace creates the corona, still at 0. It is the sixth test; the two frames
    // after it fall within 0.15 s and reuse its result.
    CoronaFrame(start, {light});
    ASSERT_EQ(m_fx->GetCoronas().size(), 1u);
    EXPECT_EQ(m_fx->GetCoronas()[0].intensity, 0.0f);
    CoronaFrame(start + 0.5f * kFadeTime, {light});
    EXPECT_NEAR(m_fx->GetCoronas()[0].intensity, 0.5f, 1e-4f);
    CoronaFrame(start + kFadeTime, {light});
    EXPECT_NEAR(m_fx->GetCoronas()[0].intensity, 1.0f, 1e-5f);
    EXPECT_EQ(m_fx->GetOcclusionTestCount(), 6) << "no test before the period is over";
}

TEST_F(RenderFXTest, ACoronaFadesOutWhenNoLongerOfferedOrSwitchedOffAndIsDropped)
{
    struct t_case {
        const char* what;
        bool switch_off;
    };
    for (const t_case& c : {t_case{"not offered", false}, t_case{"enable_coronas 0", true}}) {
        SCOPED_TRACE(c.what);
        m_fx->ResetEffects();
        // The setting outlives a reset of the effects here, so each case switches coronas on
        // itself and doesn't depend on the order of the cases.
        SetVar("enable_coronas", 1);
        CLight* light = CoronaLight(Vec3(0, 0, 20));
        CoronaFrame(0.0f, {light});
        CoronaFrame(kFadeTime, {light});
        ASSERT_EQ(m_fx->GetCoronas().size(), 1u);
        if (c.switch_off)
            SetVar("enable_coronas", 0);
        // With the switch off the light is still offered, so the variable alone must cause the
        // fade; in the other case nothing is offered and the variable stays 1.
        const std::vector<CLight*> offered = c.switch_off ? std::vector<CLight*>{light} : std::vector<CLight*>{};
        const float start = 1.0f;
        // The fade out starts at the frame that notices the change. The 0.85 s since the last
        // update don't count, so the intensity is still 1 with the flag set.
        CoronaFrame(start, offered);
        ASSERT_EQ(m_fx->GetCoronas().size(), 1u);
        EXPECT_TRUE(m_fx->GetCoronas()[0].flags & CRenderFX::CORONA_FADING_OUT);
        EXPECT_EQ(m_fx->GetCoronas()[0].intensity, 1.0f);
        CoronaFrame(start + 0.5f * kFadeTime, offered);
        EXPECT_NEAR(m_fx->GetCoronas()[0].intensity, 0.5f, 1e-4f);
        // The extra millisecond keeps the check clear of rounding at the exact end of the fade.
        CoronaFrame(start + kFadeTime + 0.001f, offered);
        EXPECT_TRUE(m_fx->GetCoronas().empty());
    }
}

TEST_F(RenderFXTest, ADestroyedLightDropsItsCoronaAndAFullTableTakesNoNewOne)
{
    std::vector<CLight*> lights;
    // One light more than the table holds, in rows of ten at z 50, with no wall in the way.
    for (int i = 0; i < CRenderFX::kMaxCoronas + 1; ++i)
        lights.push_back(CoronaLight(Vec3(float(i % 10), float(i / 10), 50)));
    // 127 offered a frame: two frames fill the table of 128.
    CoronaFrame(0.0f, std::vector<CLight*>(lights.begin(), lights.begin() + 127));
    // Two lights are offered for the one free place: the 128th gets it and the last is turned
    // away. The first 127, no longer offered, begin to fade out.
    CoronaFrame(0.1f, std::vector<CLight*>(lights.begin() + 127, lights.end()));
    EXPECT_EQ(m_fx->GetCoronas().size(), size_t(CRenderFX::kMaxCoronas)) << "the 129th light waits";
    CoronaFrame(0.15f, {lights.back()});
    EXPECT_EQ(m_fx->GetCoronas().size(), size_t(CRenderFX::kMaxCoronas)) << "the hidden wait while fading out";
    // Leaves a null entry in the vector, so the other lights keep their places. The corona has to
    // notice by itself that its light is gone.
    m_lights.front().reset();
    // The waiting light is offered before the update drops the dead corona, so it still finds the
    // table full and the count falls to 127. The next frame has room for it. These frames are
    // close enough together that no fade out ends in between and frees a second place.
    CoronaFrame(0.2f, {lights.back()});
    EXPECT_EQ(m_fx->GetCoronas().size(), size_t(CRenderFX::kMaxCoronas - 1)) << "the destroyed light's is dropped";
    CoronaFrame(0.21f, {lights.back()});
    ASSERT_EQ(m_fx->GetCoronas().size(), size_t(CRenderFX::kMaxCoronas));
    // A new corona is appended, so the last entry is the one to compare with the waiting light.
    const CLight* added = static_cast<CLight*>(static_cast<CBaseObject*>(m_fx->GetCoronas().back().light.Get()));
    EXPECT_EQ(added, lights.back()) << "the waiting light takes the room";
}

} // namespace
} // namespace rbackend_test
