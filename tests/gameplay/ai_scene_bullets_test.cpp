// The AI scene's flying bullets on the AI scene tests' world with a real
// subdivision: a fast bullet that hits nothing goes after 2000 units, one
// leaving the world box goes at once, ricochets come only off surfaces that
// reflect bullets and never twice, a player's ricochet damages what it hits
// while a turret's only draws its impact, a gone shooter's bullets vanish,
// objects 10 units beside a player's shot hear it fly by (14 units away they
// do not), a shooter handed over or gone in flight counts from the next
// frame, and the list survives a save and load with the AI scene. Instant
// hits of the sensation part deal the falloff's damage, draw their impact
// and come back as flying ricochets.
#include "ai_scene_fixture.h"

#include "../gameobjects/effect_recorders.h"
#include "../gameobjects/material_box.h"
#include "support/scene/box_node.h"

#include "core/materials/ai_material.h"
#include "foundation/geometry/box_queries.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "gameobjects/object_events.h"
#include "scene/subdivision/daabb_subdiv.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace gameplay_test {
namespace {

// A wall of the bullets' tests: it faces the shots, which fly along +x.
class CBulletSurface : public gameobjects_test::CMaterialBox {
public:
    explicit CBulletSurface(CScene* scene) : CMaterialBox(scene) { m_normal = Vec3(-1.0f, 0.0f, 0.0f); }
};

class AISceneBulletTest : public AISceneTest {
protected:
    void SetUp() override
    {
        AISceneTest::SetUp();
        m_scene->m_subdivision = &m_daabb;
        m_engine->SetScene(m_scene.get());
        m_particles = std::make_unique<gameobjects_test::CRecordingPSysMgr>(m_scene.get());
        m_scene->m_particles = m_particles.get();
        m_reflecting.m_flags = CAIMaterial::REFLECTS_BULLETS;
        m_turret = Owner("turret");
        gameobjects_test::Reseed();
    }
    void TearDown() override
    {
        m_scene->m_particles = nullptr;
        m_engine->SetScene(nullptr);
        AISceneTest::TearDown();
    }
    // A box of that extent, mapped.
    CBulletSurface* Block(const std::string& name, const Vec3& min, const Vec3& max, CAIMaterial* material = nullptr)
    {
        auto* block = Make<CBulletSurface>(name);
        block->SetBox(min, max);
        block->m_material = material;
        block->EstablishSceneLinks();
        return block;
    }
    // A wall across the x axis at x, 20 high and wide, mapped.
    CBulletSurface* Wall(const std::string& name, float x, CAIMaterial* material = nullptr)
    {
        return Block(name, Vec3(x, -10.0f, -10.0f), Vec3(x + 1.0f, 10.0f, 10.0f), material);
    }
    // A part owner on a mapped box of the half size around the position.
    CPartOwner* OwnerOnBox(const std::string& name, const Vec3& position, float half = 0.5f)
    {
        CPartOwner* owner = MakeObject<CPartOwner, CBulletSurface>(name, "", position);
        EXPECT_EQ(owner->m_part.Init(), 1);
        auto* box = static_cast<CBulletSurface*>(owner->GetSceneObj());
        box->SetBox(Vec3Sub(position, Vec3(half, half, half)), Vec3Add(position, Vec3(half, half, half)));
        box->EstablishSceneLinks();
        return owner;
    }
    // A bullet from the origin along +x at the speed, shot at time 0.
    void Shoot(CGameObject* author, float velocity, bool reflect = false, bool blood = true)
    {
        m_ai->RegisterBullet(0.0f, author, Vec3(0.0f, 0.0f, 0.0f), Vec3(1.0f, 0.0f, 0.0f), velocity, reflect, false,
                             "rifle", 1.0f, 1.0f, 0.0f, 0.0f, 0.5f, 2.0f, Vec3(0.0f, 1.0f, 0.0f),
                             Vec3(1.0f, 0.0f, 0.0f), 100.0f, blood);
    }
    const std::list<CAISceneBullet>& Bullets() { return m_ai->m_registered_bullets.bullets; }

    CDAABBSubdiv m_daabb{nullptr};
    std::unique_ptr<gameobjects_test::CRecordingPSysMgr> m_particles;
    CAIMaterial m_reflecting;
    CAIMaterial m_plain;
    CGameObject* m_turret = nullptr;
};

TEST_F(AISceneBulletTest, AFastBulletThatHitsNothingGoesAfterTwoThousandUnits)
{
    // The world box reaches far beyond the bullet's way.
    Wall("far_west", -5000.0f);
    Block("far_up", Vec3(-1.0f, 4000.0f, -1.0f), Vec3(5000.0f, 4001.0f, 1.0f));
    Shoot(m_turret, 3000.0f);
    m_ai->UpdateBullets(0.5f);
    ASSERT_EQ(Bullets().size(), 1u) << "1500 units";
    EXPECT_FLOAT_EQ(Bullets().front().last_time, 0.5f);
    m_ai->UpdateBullets(1.0f);
    EXPECT_TRUE(Bullets().empty()) << "3000 units in one segment";
}

TEST_F(AISceneBulletTest, ABulletLeavingTheWorldBoxGoesAtOnce)
{
    Wall("west", -50.0f);
    Block("north", Vec3(-1.0f, 40.0f, -1.0f), Vec3(50.0f, 41.0f, 1.0f));
    Shoot(m_turret, 100.0f);
    m_ai->UpdateBullets(0.2f);
    ASSERT_EQ(Bullets().size(), 1u) << "20 units, inside";
    m_ai->UpdateBullets(1.0f);
    EXPECT_TRUE(Bullets().empty()) << "100 units, past the box at 51, nothing hit";
    EXPECT_TRUE(m_particles->spawns.empty());
}

TEST_F(AISceneBulletTest, TheNpcBoundarysBulletTraceGoesThroughTheAIScenesOwnScene)
{
    CBulletSurface* wall = Wall("wall", 30.0f);
    CCustomAISceneIface* boundary = m_ai.get();
    t_ray_hit hit;
    int32_t count = -1;
    ASSERT_TRUE(boundary->TraceBulletRay(nullptr, Vec3(0.0f, 0.0f, 0.0f), Vec3(1.0f, 0.0f, 0.0f), true, &hit, nullptr,
                                         0, &count));
    EXPECT_EQ(hit.obj, wall);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(boundary->TraceBulletRay(wall, Vec3(0.0f, 0.0f, 0.0f), Vec3(1.0f, 0.0f, 0.0f), true, &hit, nullptr,
                                          0, &count));
}

TEST_F(AISceneBulletTest, RicochetsComeOnlyOffReflectingSurfacesAndNeverTwice)
{
    const struct {
        bool reflecting;
        bool reflect;
        size_t ricochets;
    } kCases[] = {{true, true, 1}, {false, true, 0}, {true, false, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.reflecting << c.reflect);
        CBulletSurface* wall = Wall("wall", 30.0f, c.reflecting ? &m_reflecting : &m_plain);
        Shoot(m_turret, 1000.0f, c.reflect);
        m_ai->UpdateBullets(0.1f);
        ASSERT_EQ(Bullets().size(), c.ricochets);
        if (c.ricochets) {
            const CAISceneBullet& bounce = Bullets().front();
            EXPECT_NEAR(bounce.start_pos[0], 30.0f, 0.011f);
            EXPECT_FLOAT_EQ(bounce.start_time, 0.1f);
            EXPECT_FLOAT_EQ(bounce.velocity, 1000.0f);
            EXPECT_EQ(bounce.reflect, 0.0f);
            EXPECT_EQ(bounce.check_author_position, 0.0f);
            EXPECT_STREQ(bounce.weapon_id.GetText(), "rifle");
            EXPECT_FLOAT_EQ(bounce.bullet_trail_origin[1], 1.0f);
            // Back off the wall (its normal is -x), spread by at most 0.08 per component.
            EXPECT_LT(bounce.dir[0], -0.98f);
            EXPECT_LE(std::fabs(bounce.dir[1]), 0.081f);
            EXPECT_NEAR(std::sqrt(bounce.dir[0] * bounce.dir[0] + bounce.dir[1] * bounce.dir[1] +
                                  bounce.dir[2] * bounce.dir[2]),
                        1.0f, 1e-5f);
            // The ricochet meets the reflecting wall behind the shooter and goes without another.
            Wall("back", -30.0f, &m_reflecting);
            m_ai->UpdateBullets(0.2f);
            EXPECT_TRUE(Bullets().empty());
            SceneObjectTest::Destroy(m_scene->FindObject("back"));
        }
        SceneObjectTest::Destroy(wall);
        m_ai->Clear();
    }
}

TEST_F(AISceneBulletTest, ATurretsRicochetDrawsItsImpactButDealsNoDamageWhereAPlayersDoes)
{
    Wall("wall", 30.0f, &m_reflecting);
    CPartOwner* target = OwnerOnBox("target", Vec3(-30.5f, 0.0f, 0.0f), 10.0f);
    // The turret's bullet glances off the wall and comes back into the target.
    Shoot(m_turret, 1000.0f, true);
    m_ai->UpdateBullets(0.1f);
    ASSERT_EQ(Bullets().size(), 1u);
    m_ai->UpdateBullets(0.2f);
    EXPECT_TRUE(Bullets().empty());
    EXPECT_EQ(target->GetPostedEventCount(), 0);
    ASSERT_EQ(m_particles->spawns.size(), 2u);
    EXPECT_EQ(m_particles->spawns[1].file, "Particles\\BulletImpacts\\bullet_impact_default.def");

    // The player's ricochet deals the damage, and the target as the obstacle hears it fly by.
    CPartPlayer* player = Player("player");
    Shoot(player, 1000.0f, true);
    m_ai->UpdateBullets(0.1f);
    m_ai->UpdateBullets(0.2f);
    EXPECT_EQ(target->GetPostedEventCount(), 2);
    EXPECT_EQ(m_particles->spawns.size(), 4u);

    // Without impact effects asked for, nothing is drawn.
    Shoot(m_turret, 1000.0f, false, false);
    m_ai->UpdateBullets(0.1f);
    EXPECT_EQ(m_particles->spawns.size(), 4u);
}

TEST_F(AISceneBulletTest, TheBulletsOfAGoneShooterVanish)
{
    Wall("west", -50.0f);
    Wall("wall", 30.0f);
    CGameObject* shooter = Owner("shooter");
    Shoot(shooter, 1000.0f);
    Shoot(m_turret, 10.0f);
    DropObject(shooter);
    m_ai->UpdateBullets(0.1f);
    ASSERT_EQ(Bullets().size(), 1u);
    EXPECT_EQ(Bullets().front().author.Get(), m_turret);
    EXPECT_TRUE(m_particles->spawns.empty());
}

TEST_F(AISceneBulletTest, AShooterThatChangesOrGoesInFlightCountsFromTheNextFrame)
{
    Wall("west", -50.0f);
    Wall("east", 200.0f);
    // The bullets fly 25 units a frame: only their second frame passes within 12 units of `near`.
    CPartOwner* near = OwnerOnBox("near", Vec3(50.0f, 10.0f, 0.0f));
    Shoot(m_turret, 250.0f);
    m_ai->UpdateBullets(0.1f);
    // Handed to the player after its first frame, a turret's bullet gives the player's notice.
    CPartPlayer* player = Player("player");
    m_ai->m_registered_bullets.bullets.front().author.Set(player);
    m_ai->UpdateBullets(0.2f);
    EXPECT_EQ(near->GetPostedEventCount(), 1);
    m_ai->Clear();

    // The player's bullet vanishes once the player has gone, without a notice or an impact.
    Shoot(player, 250.0f);
    m_ai->UpdateBullets(0.1f);
    ASSERT_EQ(Bullets().size(), 1u);
    player->CCustomBaseAgent::OnDestroy();
    std::erase(m_characters, player);
    m_ai->UnregisterCustomObject("player");
    DropObject(player);
    m_ai->UpdateBullets(0.2f);
    EXPECT_TRUE(Bullets().empty());
    EXPECT_EQ(near->GetPostedEventCount(), 1);
    EXPECT_TRUE(m_particles->spawns.empty());
}

TEST_F(AISceneBulletTest, ObjectsBesideAPlayersShotHearItFlyBy)
{
    Wall("west", -50.0f);
    Wall("east", 200.0f);
    CPartOwner* near = OwnerOnBox("near", Vec3(50.0f, 10.0f, 0.0f));
    CPartOwner* far = OwnerOnBox("far", Vec3(50.0f, -14.0f, 0.0f));
    // A turret's shot tells nobody.
    Shoot(m_turret, 1000.0f);
    m_ai->UpdateBullets(0.1f);
    EXPECT_EQ(near->GetPostedEventCount(), 0);

    CPartPlayer* player = Player("player");
    Shoot(player, 1000.0f);
    m_ai->UpdateBullets(0.1f);
    EXPECT_EQ(near->GetPostedEventCount(), 1);
    EXPECT_EQ(far->GetPostedEventCount(), 0);
}

TEST_F(AISceneBulletTest, AnInstantHitDealsTheFalloffDamageDrawsItsImpactAndRicochetsOffReflectingSurfaces)
{
    CCustomAgent* shooter = Npc("shooter", "variables G { int game_side = 1; }\n");
    CRecordingNpc* victim = Victim("victim", "variables G { int game_side = 2; }\n");
    CCustomObject* part = CustomObjectOf(shooter);
    t_ray_hit hit;
    hit.obj = victim->GetSceneObj();
    std::strcpy(hit.bone, "Bip01 Head");
    const Vec3 start(-10.0f, 0.0f, 0.0f), along(1.0f, 0.0f, 0.0f);
    // Point-blank (both stand at the origin): the maximum damage 3, the relationship's blend 1.
    auto fire = [&](const t_ray_hit* at, CGameObject* author) {
        part->ApplyBulletImpact(2.0f, author, at, start, "rifle", along, 2.0f, 1.0f, 3.0f, 0.5f, 0.0f, 0.0f, 100.0f,
                                true, true);
    };
    const struct {
        int32_t kind;  // 0: no relationship defined
        float amount;  // 3 × the relationship's maximum × damage_bullet 51
        size_t impacts;
    } kCases[] = {{0, 153.0f, 1}, {1, 229.5f, 1}, {2, 0.0f, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.kind);
        m_ai->Clear();
        if (c.kind)
            m_ai->SetRelationship(1, 2, c.kind, 0.5f, 1.5f, 0, 0.0f);
        victim->m_damage.clear();
        victim->ClearPendingImpacts();
        const size_t spawned = m_particles->spawns.size();
        fire(&hit, shooter);
        ASSERT_EQ(victim->m_damage.size(), c.impacts);
        ASSERT_EQ(victim->GetPendingImpactCount(), int(c.impacts));
        EXPECT_GT(m_particles->spawns.size(), spawned) << "the impact is drawn whether damage is dealt or not";
        if (!c.impacts)
            continue;
        const t_damage_payload payload = PayloadOf(victim->m_damage[0]);
        EXPECT_EQ(payload.damage_type, CCustomObject::DT_BULLET);
        EXPECT_FLOAT_EQ(payload.amount, c.amount);
        EXPECT_STREQ(payload.bone, "Bip01 Head");
        EXPECT_EQ(payload.bullet, 2);
        EXPECT_EQ(victim->m_damage[0].sender_slot, shooter->GetHandle().GetSlot());
        EXPECT_FLOAT_EQ(victim->GetPendingImpact(0).magnitude, 2.0f);
    }
    EXPECT_TRUE(Bullets().empty()) << "an agent reflects no bullet";

    // A reflecting wall sends a ricochet of the given author flying back; a plain one does not; a
    // miss only draws its tracer.
    CBulletSurface* wall = Wall("wall", 30.0f, &m_reflecting);
    int32_t count = 0;
    ASSERT_TRUE(m_ai->TraceBulletRay(nullptr, Vec3(0.0f, 0.0f, 0.0f), along, true, &hit, nullptr, 0, &count));
    fire(&hit, m_turret);
    ASSERT_EQ(Bullets().size(), 1u);
    const CAISceneBullet& bounce = Bullets().front();
    EXPECT_EQ(bounce.author.Get(), m_turret);
    EXPECT_FLOAT_EQ(bounce.start_time, 2.0f);
    EXPECT_FLOAT_EQ(bounce.last_time, 2.0f);
    EXPECT_FLOAT_EQ(bounce.velocity, CCustomObject::kRicochetVelocity);
    EXPECT_EQ(bounce.reflect, 0.0f);
    EXPECT_STREQ(bounce.weapon_id.GetText(), "rifle");
    EXPECT_FLOAT_EQ(bounce.max_damage_multiplicator, 3.0f);
    EXPECT_FLOAT_EQ(bounce.min_damage_multiplicator, 0.5f);
    EXPECT_FLOAT_EQ(bounce.bullet_trail_origin[0], 30.0f);
    EXPECT_LT(bounce.dir[0], -0.98f);
    EXPECT_FLOAT_EQ(bounce.bullet_trail_dir[0], bounce.dir[0]);
    EXPECT_EQ(bounce.generate_blood_fx, 1);
    wall->m_material = &m_plain;
    fire(&hit, m_turret);
    fire(nullptr, m_turret);
    EXPECT_EQ(Bullets().size(), 1u);
}

// Written as text by the writer.
template <typename TWrite>
std::string WrittenBullets(TWrite write)
{
    COStreamMem out;
    out.SetMode(0, &g_TextLexer);
    EXPECT_TRUE(write(&out));
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&bytes, &length);
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

// Finds the authors by name in the scene, as a saved game's reader does.
class CBulletAuthorFinder : public ISceneObjectFinder {
public:
    explicit CBulletAuthorFinder(CScene* scene) : m_scene(scene) {}
    CBaseObject* FindSceneObject(const char* name) override { return m_scene->FindObject(name); }

private:
    CScene* m_scene;
};

// Read from the text by the reader, with a finder of the scene's objects as the context.
template <typename TRead>
bool ReadBullets(const std::string& bytes, CScene* scene, TRead read)
{
    CBulletAuthorFinder finder(scene);
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    CIStream in;
    return in.OpenSource("bullets", &source, &g_TextLexer, 0) && read(&in, static_cast<ISceneObjectFinder*>(&finder));
}

TEST_F(AISceneBulletTest, BulletsSurviveASaveAndLoad)
{
    Shoot(m_turret, 1000.0f, true);
    m_ai->RegisterBullet(2.5f, nullptr, Vec3(1.0f, 2.0f, 3.0f), Vec3(0.0f, 0.0f, 1.0f), 750.0f, false, true,
                         "pistol", 0.5f, 1.5f, 0.25f, 0.125f, 0.75f, 3.0f, Vec3(4.0f, 5.0f, 6.0f),
                         Vec3(0.0f, 1.0f, 0.0f), 40.0f, false);
    // The whole AI scene's saved object carries them.
    const std::string bytes =
        WrittenBullets([&](COStream* out) { return WriteRegisteredObject(*m_ai, out, nullptr); });
    CCustomAIScene copy(m_scene.get());
    ASSERT_TRUE(ReadBullets(bytes, m_scene.get(), [&](CIStream* in, void* context) {
        return ReadRegisteredObject(copy, in, context);
    }));
    EXPECT_EQ(WrittenBullets([&](COStream* out) { return WriteRegisteredObject(copy, out, nullptr); }), bytes);
    ASSERT_EQ(copy.m_registered_bullets.bullets.size(), 2u);
    const CAISceneBullet& first = copy.m_registered_bullets.bullets.front();
    EXPECT_EQ(first.author.Get(), m_turret);
    EXPECT_EQ(first.reflect, 1.0f);
    const CAISceneBullet& second = copy.m_registered_bullets.bullets.back();
    EXPECT_EQ(second.author.Get(), nullptr);
    EXPECT_FLOAT_EQ(second.start_time, 2.5f);
    EXPECT_FLOAT_EQ(second.start_pos[2], 3.0f);
    EXPECT_EQ(second.check_author_position, 1.0f);
    EXPECT_STREQ(second.weapon_id.GetText(), "pistol");
    EXPECT_FLOAT_EQ(second.damage_fall_per_meter, 0.125f);
    EXPECT_FLOAT_EQ(second.const_values_dist, 40.0f);
    EXPECT_EQ(second.generate_blood_fx, 0);
    EXPECT_FLOAT_EQ(second.bullet_trail_origin[2], 6.0f);

    // A broken list reads as false and keeps only whole bullets: a negative count, a count beyond
    // what follows (without allocating by it), a bullet cut short.
    CAISceneBulletList& list = copy.m_registered_bullets;
    const auto read_list = [&](CIStream* in, void* context) { return list.Read(in, context); };
    const std::string whole = WrittenBullets([&](COStream* out) { return list.Write(out, nullptr); });
    const std::string cut = whole.substr(0, whole.rfind("pistol"));
    for (const std::string& broken : {std::string("1 -1"), std::string("0 0"), std::string("1 2000000000"), cut}) {
        SCOPED_TRACE(broken.substr(0, 20));
        EXPECT_FALSE(ReadBullets(broken, m_scene.get(), read_list));
        EXPECT_LE(list.bullets.size(), 1u);
    }
    EXPECT_TRUE(ReadBullets("1 0", m_scene.get(), read_list));
    EXPECT_TRUE(list.bullets.empty());
}

}  // namespace
}  // namespace gameplay_test
