// The weapon and explosion effects of the game utilities over a recording render back end and a
// seeded generator: the tracer's numbers, its speed-0 mend and its shortest drawn length, the
// muzzle flash's numbers (also through the cinematics' hook), and the explosion's camera shake and
// blur by distance.
#include "effect_recorders.h"
#include "game_object_fixture.h"

#include "cinematics/cinematics_imports.h"
#include "core/server/engine_core.h"
#include "foundation/random/mt_random.h"
#include "game/camera/camera.h"
#include "gameobjects/game_utils.h"
#include "scene/render_view.h"
#include "scene/subdivision/scene_queries.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace gameobjects_test {
namespace {

// Keeps every effect it is asked for.
class CRecordingFX : public IRenderFX {
public:
    // Holds the arguments of one SpawnFlashLight call in their order, as the recorder's aggregate
    // push_back relies on it.
    struct t_light {
        Vec3 position;
        float radius, intensity;
        uint32_t colour, colour2;
        float duration;
    };
    struct t_line {
        Vec3 start, end;
        uint32_t colour_start, colour_end;
        float width_start, width_end, duration, speed;
    };
    int SpawnFlashLight(const Vec3& position, float radius, float intensity, uint32_t colour, uint32_t colour2,
                        float duration) override
    {
        lights.push_back({position, radius, intensity, colour, colour2, duration});
        return 1;
    }
    int StartCameraShake(float duration, float roll, float amplitude, float frequency) override
    {
        shakes.push_back({duration, roll, amplitude, frequency});
        return 1;
    }
    int ApplyCameraShake(CCamera*) override { return 1; }
    int AddExplosionBlur(CCamera* camera, const Vec3& position) override
    {
        blurs.push_back({camera, position});
        return 1;
    }
    int GatherExplosionBlurs(std::vector<t_blur_request>*) override { return 1; }
    int AddTexturedLine(const Vec3& start, const Vec3& end, uint32_t colour_start, uint32_t colour_end,
                        float width_start, float width_end, float duration, float speed, CShader*) override
    {
        // The shader argument is dropped; the rest is kept in the order of t_line's fields.
        lines.push_back({start, end, colour_start, colour_end, width_start, width_end, duration, speed});
        return 1;
    }
    std::vector<t_light> lights;
    std::vector<t_line> lines;
    std::vector<std::vector<float>> shakes;  // duration, roll, amplitude, frequency
    std::vector<std::pair<CCamera*, Vec3>> blurs;
};

// A back end that only answers its render effects.
class CEffectsBackend : public CBaseObject, public IRenderBackend {
public:
    int Init(CRenderDeviceIface*) override { return 1; }
    void Done(CRenderDeviceIface*) override {}
    void FlushCaches() override {}
    int BeginFrame(CCamera*, CRendDevice*, float, float) override { return 1; }
    int RenderFrame(const CRenderView&) override { return 1; }
    int EndFrame(CRendDevice*) override { return 1; }
    // Hands out the recorder inside this back end, the same one the fixture reads as m_fx, so
    // effects asked for through the engine land where the tests look.
    IRenderFX* GetRenderFX() override { return &fx; }
    COcclQueryVisFilter* GetVisFilter() override { return nullptr; }
    void SetOcclusionStats(int, int, int) override {}
    int AreShadowsEnabled() override { return 0; }
    int SubmitElements(CShader*) override { return 0; }
    CRecordingFX fx;
};

void ExpectNear(const Vec3& actual, const Vec3& expected, float tolerance = 1e-3f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

class GameEffectsTest : public GameObjectTest {
protected:
    void SetUp() override
    {
        GameObjectTest::SetUp();
        // The engine gets plain pointers to things the fixture owns, which is why TearDown has to
        // clear them.
        m_engine->m_renderer = &m_backend;
        m_particles = std::make_unique<CRecordingPSysMgr>(m_scene.get());
        m_scene->m_particles = m_particles.get();
        m_engine->SetScene(m_scene.get());
    }
    void TearDown() override
    {
        // The pointers are cleared before the base fixture is taken down, so nothing in it still
        // refers to the recorders.
        m_engine->SetScene(nullptr);
        m_scene->m_particles = nullptr;
        m_engine->m_renderer = nullptr;
        // The explosion test puts the address of a local camera here, and that camera is gone by
        // the time TearDown runs.
        m_game->m_camera = nullptr;
        GameObjectTest::TearDown();
    }
    // A hit with just the mesh point filled in, the part these tests vary.
    static t_trace_hit HitAt(const Vec3& point)
    {
        t_trace_hit hit;
        hit.mesh_hit.point = point;
        return hit;
    }
    CEffectsBackend m_backend;
    CRecordingFX& m_fx = m_backend.fx;
    std::unique_ptr<CRecordingPSysMgr> m_particles;
};

TEST_F(GameEffectsTest, ATracerRunsFromItsOffsetToTheHitWithTheDrawnWidthsAndAFiniteLifetime)
{
    // BulletTracer is handed neither game nor engine, so the recorder is reached only if the
    // global core is this fixture's engine.
    ASSERT_EQ(g_EngineCore, m_engine.get());
    const Vec3 start(10, 0, 0);
    struct t_case {
        float speed;
        int random_speed;  // the speed is drawn first
    };
    // A speed of 1000 is used as given; 0 and -1 are replaced by a drawn one.
    for (const t_case& c : {t_case{1000.0f, 0}, t_case{0.0f, 1}, t_case{-1.0f, 1}}) {
        SCOPED_TRACE(c.speed);
        m_fx.lines.clear();
        Reseed();
        const uint32_t speed_draw = c.random_speed ? Random() : 0;
        // The speed, when drawn, takes the first number, so it is skipped here to reach the three
        // for offset and widths. Draws ends by seeding again, so the tracer then starts from the
        // same sequence.
        const std::vector<float> r = Draws(3, c.random_speed);
        // The remainder is 0 to 600, giving speeds from 1700 to 2300.
        const float speed = c.random_speed ? float(1700 + speed_draw % 601) : c.speed;
        ASSERT_EQ(BulletTracer(start, HitAt(Vec3(10, 0, 500)), c.speed), 1);
        ASSERT_EQ(m_fx.lines.size(), 1u);
        const CRecordingFX::t_line& line = m_fx.lines[0];
        const float offset = 60.0f + 40.0f * r[0];
        Vec3 way(0, 0, 500);  // lengths and directions carry the fast normalisation's error
        // Normalises way in place and returns its former length, so way.z is about 1 and length
        // about 500 below.
        const float length = Vec3NormalizeFast(way);
        ExpectNear(line.start, Vec3(10, 0, offset * way.z));
        ExpectNear(line.end, Vec3(10, 0, 500));
        EXPECT_EQ(line.colour_start, 0xA0FF0000u);
        EXPECT_EQ(line.colour_end, 0xA0FFFF00u);
        EXPECT_NEAR(line.width_start, 0.1f + 0.05f * r[1], 1e-6f);
        EXPECT_NEAR(line.width_end, 0.25f + 0.05f * r[2], 1e-6f);
        EXPECT_FLOAT_EQ(line.speed, speed);
        EXPECT_GE(line.speed, 1000.0f);
        EXPECT_LE(line.speed, 2300.0f);
        // The line lives as long as the way from its start to the hit takes: with an offset of 80
        // and a speed of 1000, (500 - 80) / 1000 = 0.42.
        EXPECT_NEAR(line.duration, (length - offset) / speed, 1e-5f);
        // Dividing by a speed of 0 would make this infinite, which is what replacing the speed
        // prevents.
        EXPECT_TRUE(std::isfinite(line.duration));
    }
}

TEST_F(GameEffectsTest, ATracerShorterThanOneAndAHalfOffsetsOrWithNonFiniteValuesIsNotDrawn)
{
    // The offset lies between 60 and 100, so the shortest drawn length lies between 90 and 150; an
    // offset of 80 puts the limit at 120 and the two hits at 119.5 and 120.5. Draws leaves the
    // generator seeded, so the first tracer uses this very offset.
    const float offset = 60.0f + 40.0f * Draws(1)[0];
    const Vec3 start(0, 5, 0);
    // Half a unit either side: more than the fast normalisation's error at that length.
    ASSERT_EQ(BulletTracer(start, HitAt(Vec3(0, 5, 1.5f * offset - 0.5f)), 1000.0f), 1);
    EXPECT_TRUE(m_fx.lines.empty());
    // The first tracer has used up draws although it added no line; without a new seed the second
    // would get another offset and another limit.
    Reseed();
    ASSERT_EQ(BulletTracer(start, HitAt(Vec3(0, 5, 1.5f * offset + 0.5f)), 1000.0f), 1);
    EXPECT_EQ(m_fx.lines.size(), 1u);

    const float inf = INFINITY;
    EXPECT_EQ(BulletTracer(Vec3(NAN, 0, 0), HitAt(Vec3(0, 0, 500)), 1000.0f), 1);
    EXPECT_EQ(BulletTracer(start, HitAt(Vec3(0, 0, inf)), 1000.0f), 1);
    // The hit is about 500 away, well past the largest limit of 150, so it is the infinite speed
    // and not the length that keeps the line out.
    EXPECT_EQ(BulletTracer(start, HitAt(Vec3(0, 0, 500)), inf), 1);
    EXPECT_EQ(m_fx.lines.size(), 1u);
}

TEST_F(GameEffectsTest, AMuzzleFlashLightsAheadOfTheMuzzleWithTheDrawnNumbersAlsoThroughTheCinematicsHook)
{
    // The hooks are program-wide, so the previous set is kept and put back once the hook has been
    // called.
    const t_scene_anim_hooks saved = GetSceneAnimHooks();
    InstallWeaponMuzzleHook();
    const auto hook = GetSceneAnimHooks().weapon_muzzle_effect;
    ASSERT_NE(hook, nullptr);
    // Seeding again before each of the next two calls makes all three effects draw the same
    // numbers, so one r serves for every light.
    const std::vector<float> r = Draws(3);
    // The direction has length 10 but is normalised: the flash sits one unit ahead, at (1, 2, 3) +
    // (0, 0, 1) = (1, 2, 4).
    ASSERT_EQ(WeaponMuzzleEffect(m_game.get(), Vec3(1, 2, 3), Vec3(0, 0, 10), nullptr), 1);
    Reseed();
    hook(m_game.get(), Vec3(1, 2, 3), Vec3(0, 0, 10), nullptr);
    Reseed();
    ASSERT_EQ(RocketBackfireEffect(m_game.get(), Vec3(1, 2, 3), Vec3(0, 0, 10), nullptr), 1);
    SetSceneAnimHooks(saved);

    // The particles face the direction from the flash's place at the game's time.
    const char* const kFiles[] = {"Particles\\Muzzles\\muzzle.def", "Particles\\Muzzles\\muzzle.def",
                                  "Particles\\rpg_backfire.def"};
    ASSERT_EQ(m_particles->spawns.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const CRecordingPSysMgr::t_spawn& spawn = m_particles->spawns[i];
        EXPECT_EQ(spawn.file, kFiles[i]);
        // Elements 3, 7 and 11 hold the matrix's translation; 2, 6 and 10 hold its z axis, which
        // points along the firing direction.
        ExpectNear(Vec3(spawn.matrix.m[3], spawn.matrix.m[7], spawn.matrix.m[11]), Vec3(1, 2, 4), 0.005f);
        ExpectNear(Vec3(spawn.matrix.m[2], spawn.matrix.m[6], spawn.matrix.m[10]), Vec3(0, 0, 1), 0.005f);
        EXPECT_EQ(spawn.time, m_engine->GetGameFloat());
    }

    ASSERT_EQ(m_fx.lights.size(), 3u);
    for (const CRecordingFX::t_light& light : m_fx.lights) {
        ExpectNear(light.position, Vec3(1, 2, 4), 0.005f);  // the fast normalisation's unit direction
        // The draws give a radius from 15 to 30, an intensity from 2.5 to 3.5 and a duration from
        // 0.1 to 0.15.
        EXPECT_NEAR(light.radius, 15.0f + 15.0f * r[0], 1e-5f);
        EXPECT_NEAR(light.intensity, 2.5f + r[1], 1e-6f);
        EXPECT_NEAR(light.duration, 0.1f + 0.05f * r[2], 1e-6f);
        EXPECT_EQ(light.colour, 0xFFF97D22u);
        EXPECT_EQ(light.colour2, 0xFFF97D22u);
    }

    // A null game or a non-finite direction still answers 1, so the unchanged counts are what
    // shows that nothing was spawned.
    EXPECT_EQ(WeaponMuzzleEffect(nullptr, Vec3(1, 2, 3), Vec3(0, 0, 1), nullptr), 1);
    EXPECT_EQ(WeaponMuzzleEffect(m_game.get(), Vec3(1, 2, 3), Vec3(0, NAN, 1), nullptr), 1);
    EXPECT_EQ(m_fx.lights.size(), 3u);
    EXPECT_EQ(m_particles->spawns.size(), 3u);
}

TEST_F(GameEffectsTest, AMuzzleEffectSpawnsTheSameParticlesWithOrWithoutAnOwner)
{
    CGameObject* owner = MakeObject("gunner", "", Vec3(5, 0, 0));
    for (CGameObject* given : {owner, static_cast<CGameObject*>(nullptr)})
        ASSERT_EQ(WeaponMuzzleEffect(m_game.get(), Vec3(0, 0, 0), Vec3(1, 0, 0), given), 1);
    ASSERT_EQ(m_particles->spawns.size(), 2u);
    EXPECT_EQ(m_particles->spawns[0].file, m_particles->spawns[1].file);
    // Bit for bit equal, although the owner stands at (5, 0, 0) and the generator is not seeded
    // again in between: neither the owner's place nor the draws enter the matrix.
    EXPECT_EQ(std::memcmp(m_particles->spawns[0].matrix.m, m_particles->spawns[1].matrix.m, sizeof(Matrix44)), 0);

    m_scene->m_particles = nullptr;  // no manager: the flash alone
    ASSERT_EQ(WeaponMuzzleEffect(m_game.get(), Vec3(0, 0, 0), Vec3(1, 0, 0), nullptr), 1);
    // Two flashes from the loop and one from the call without a manager.
    EXPECT_EQ(m_fx.lights.size(), 3u);
}

TEST_F(GameEffectsTest, AnExplosionShakesTheCameraBelow300AndBlursItBelow200)
{
    CCamera camera;
    camera.SetPosition(Vec3(0, 10, 0));
    struct t_case {
        float distance;
        float strength;  // < 0: no shake
        int blur;
    };
    // The strength falls linearly, 1 - distance / 300, so 150 gives 0.5. Both limits are
    // exclusive: exactly 200 has no blur and exactly 300 no shake.
    const t_case cases[] = {
        {0.0f, 1.0f, 1}, {150.0f, 0.5f, 1}, {199.9f, 1.0f - 199.9f / 300.0f, 1}, {200.0f, 1.0f / 3.0f, 0},
        {250.0f, 1.0f / 6.0f, 0}, {299.9f, 0.1f / 300.0f, 0}, {300.0f, -1.0f, 0}, {1000.0f, -1.0f, 0},
    };
    EXPECT_EQ(ExplosionCameraEffect(m_game.get(), Vec3(0, 10, 100)), 1);  // no camera: nothing
    EXPECT_TRUE(m_fx.shakes.empty());
    m_game->m_camera = &camera;
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.distance);
        m_fx.shakes.clear();
        m_fx.blurs.clear();
        // The factors 0.6 and 0.8 form a unit direction (0.36 + 0.64 = 1), so the point lies at
        // the case's distance from the camera: 150 gives an offset of 90 up and 120 along z.
        const Vec3 point(0, 10 + c.distance * 0.6f, c.distance * 0.8f);
        ASSERT_EQ(ExplosionCameraEffect(m_game.get(), point), 1);
        if (c.strength < 0) {
            EXPECT_TRUE(m_fx.shakes.empty());
        } else {
            ASSERT_EQ(m_fx.shakes.size(), 1u);
            EXPECT_FLOAT_EQ(m_fx.shakes[0][0], 0.25f);
            EXPECT_FLOAT_EQ(m_fx.shakes[0][1], 0.7853982f);
            // Of the four shake values just the amplitude depends on the distance. The tolerance
            // is below the 0.00033 expected at 299.9, so a shake of zero strength would fail
            // there.
            EXPECT_NEAR(m_fx.shakes[0][2], c.strength, 1e-4f);
            EXPECT_FLOAT_EQ(m_fx.shakes[0][3], 30.0f);
        }
        ASSERT_EQ(m_fx.blurs.size(), size_t(c.blur));
        if (c.blur) {
            // The blur is asked for with the game's camera and the explosion's own position, not
            // the camera's.
            EXPECT_EQ(m_fx.blurs[0].first, &camera);
            ExpectNear(m_fx.blurs[0].second, point);
        }
    }
}

}  // namespace
}  // namespace gameobjects_test
