// The player's test fixture: the player on the generated soldier over a
// scripted mover, with rules the test sets and reads back (IPlayerRules) and
// a seeded generator of its own; helpers arm it and send it input.
#pragma once

#include "ai_scene_fixture.h"
#include "../gameobjects/scripted_player_mover.h"
#include "../npc/fake_explosive.h"

#include "anim/anim_adaptor.h"
#include "game/camera/camera.h"
#include "game/input/input_records.h"
#include "gameplay/player/custom_player.h"
#include "support/physics/fake_sim_ctx.h"

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace gameplay_test {

using Mover = gameobjects_test::CScriptedPlayerMover;
using npc_test::CItemModel;

// The camera-mode events counted, and C_OnTakeDamage.
inline constexpr const char* kPlayerScript = R"(variables G { int sniper = 0; int shoulder = 0; int normal = 0;
  int still = 0; int damaged = 0; float player_health_repair_duration = 3000; }
OnSetupSniperCameraMode_New() { global.sniper = global.sniper + 1; }
OnSetupShoulderCameraMode_New() { global.shoulder = global.shoulder + 1; }
OnSetupNormalCameraMode_New() { global.normal = global.normal + 1; }
OnSetupNormalCameraMode_NewNoninterpolating() { global.still = global.still + 1; }
C_OnTakeDamage() { global.damaged = global.damaged + 1; }
Sniper() { return global.sniper; }
Shoulder() { return global.shoulder; }
Still() { return global.still; }
Damaged() { return global.damaged; }
)";

// Rules whose answers the test sets and whose orders it keeps.
class CTestPlayerRules : public IPlayerRules {
public:
    // The answers in this class come from plain fields, so a test changes a rule by assigning to a
    // field, and the change holds from the next call on.
    float GetPlayerDamageFactor() override { return damage_factor; }
    float GetDamageFromPlayerFactor() override { return damage_from_player_factor; }
    float GetRecoilFactor() override { return recoil_factor; }
    int IsGoreEnabled() override { return gore; }
    int GetAutoswap() override { return autoswap; }
    int IsReadingAutoSave() override { return 0; }
    int IsBulletTime() override { return bullet_time; }
    // Bullet time can be started only while it is off, which ties this answer to the same field
    // SetBulletTime writes.
    int CanStartBulletTime() override { return !bullet_time; }
    void SetBulletTime(int on) override { bullet_time = on; }
    int IsUsingCustomTimeScale() override { return custom_time_scale; }
    // The comma first stores 0 through flash and then gives the result, so callers must pass a
    // valid pointer. A plane counts as active from the first StartScreenPlane on, as nothing in
    // this class lowers the count.
    int IsScreenPlaneActive(int* flash) override { return *flash = 0, planes > 0; }
    void StartScreenPlane(uint32_t, float, float, float, float, int) override { ++planes; }
    // Counts the request and reports success; the camera itself is not touched, so tests read
    // pushes and pops instead of a camera state.
    int PushPlayerCamera(uint32_t) override { return ++pushes, 1; }
    int PopPlayerCamera() override { return ++pops, 1; }
    CCamera* GetGameCamera() override { return &camera; }
    CCameraController* GetCameraController() override { return controller; }
    void GetMouseSensitivity(float* x, float* y) override { *x = sensitivity[0], *y = sensitivity[1]; }
    void SetMouseSensitivity(float x, float y) override { sensitivity[0] = x, sensitivity[1] = y; }
    // A scope texture exists for index 1 alone; for other indices the answer is 0, the value for
    // no texture.
    TexHandle GetSniperScopeTexture(int32_t index) override { return index == 1 ? scope : 0; }
    TexHandle LoadTexture(const char*) override { return white; }
    void ReleaseTexture(TexHandle) override {}
    void SetDrawTexture(TexHandle texture) override { drawn_with = texture; }
    int IsHudVisible() override { return hud_visible; }
    void SetUseIcon(int on) override { use_icon.push_back(on); }
    // Keeps the distance of each call but does not compare it with anything: usable is returned
    // however short the reach was.
    CGameObject* PickUsableObject(float distance, CBaseObject*) override
    {
        probes.push_back(distance);
        return usable;
    }
    // Keeps the last probe only, so a test must read it before another look line is asked. The two
    // outputs are optional and are written even when melee_hit is null.
    CGameObject* LookLineHit(int32_t mode, CBaseObject*, float height, float length, Vec3* point, Vec3* direction) override
    {
        probe_mode = mode;
        probe_height = height;
        probe_length = length;
        if (point)
            *point = melee_point;
        if (direction)
            *direction = melee_direction;
        return melee_hit;
    }
    // Records the ray and answers with fixed values. Unlike the look line's outputs, point is
    // written without a check and must not be null.
    CBaseObject* RayHit(const Vec3& start, const Vec3& direction, float length, CBaseObject*, Vec3* point) override
    {
        rays.push_back({start, direction, length});
        *point = ray_point;
        return ray_hit;
    }
    // Appends to the caller's vector without clearing it and without testing centre or radius.
    // Objects outside the sphere are thus returned too, and the caller's own filtering is what
    // gets tested.
    void QueryObjectsInSphere(const Vec3& centre, float radius, std::vector<CSceneObject*>* out) override
    {
        spheres.push_back({centre, radius});
        out->insert(out->end(), nearby.begin(), nearby.end());
    }
    void PlaySoundAt(const char* name, const Vec3&) override { sounds.push_back(name); }
    // Goes through PlaySoundAt, so timed and plain sounds end up in one list in the order played.
    // With the default length of 0 a timed sound is over at once.
    float PlayTimedSoundAt(const char* name, const Vec3& position) override
    {
        PlaySoundAt(name, position);
        return sound_length;
    }
    int IsActionOnMouse(int32_t action) override { return action == CCustomPlayer::kInFire; }

    float damage_factor = 1.0f, damage_from_player_factor = 1.0f, recoil_factor = 1.0f;
    float sound_length = 0.0f;  // what a timed sound lasts
    int gore = 0;
    CCameraController* controller = nullptr;
    int autoswap = 0, bullet_time = 0, custom_time_scale = 0, planes = 0, pushes = 0, pops = 0;
    CCamera camera;
    float sensitivity[2] = {1.0f, 1.5f};
    TexHandle scope = 7, white = 3, drawn_with = 0;
    int hud_visible = 1;
    std::vector<int> use_icon;
    std::vector<float> probes;
    CGameObject* usable = nullptr;
    CGameObject* melee_hit = nullptr;
    Vec3 melee_point, melee_direction;
    // -1 until the first look line is asked.
    int32_t probe_mode = -1;  // the last look line's mode, height and length
    float probe_height = 0.0f, probe_length = 0.0f;
    // What the sphere query answers, and the spheres asked (centre, radius).
    std::vector<CSceneObject*> nearby;
    std::vector<std::pair<Vec3, float>> spheres;
    std::vector<std::string> sounds;
    // What the ray query answers, and the rays asked (start, direction, length).
    CBaseObject* ray_hit = nullptr;
    Vec3 ray_point;
    struct t_ray {
        Vec3 start, direction;
        float length;
    };
    std::vector<t_ray> rays;
};

// The player over the scripted mover, with a seeded generator of its own.
class CMoverPlayer : public CCustomPlayer {
public:
    // The rules pass into the player's ownership. test_rules is taken before the move and stays
    // valid only as long as the player keeps these rules, so a test must not use it after the
    // player is gone.
    CMoverPlayer(CGameBase* game, CSceneObject* placed) : CCustomPlayer(game, placed)
    {
        mover.m_tm.SetIdentity();
        auto rules = std::make_unique<CTestPlayerRules>();
        test_rules = rules.get();
        SetRules(std::move(rules));
    }
    // Each player has its own generator with the same seed, so the draws of one player do not
    // shift those of another and a run can be repeated.
    float Uniform(float a, float b) override { return std::uniform_real_distribution<float>(a, b)(generator); }
    // Stores the push in place of moving a body. The order differs from AddPendingImpact, which
    // takes the time first; here it comes last, as in the stored record.
    void ApplyDyingImpulse(const Vec3& position, const Vec3& direction, float strength, float time) override
    {
        impulses.push_back({position, direction, strength, time});
    }

    // The raise and lower sequences: those of `sequence_lengths` play, each start and stop listed.
    CObjRef PlayShotSequence(const char* node, float* length) override
    {
        // A null name is looked up as the empty one. For a name without an entry the returned
        // reference is empty and length is left as it was, so callers must look at the reference
        // first.
        const auto known = sequence_lengths.find(node ? node : "");
        if (known == sequence_lengths.end())
            return CObjRef();
        *length = known->second;
        // The adaptor must outlive this call, or the returned reference would no longer resolve;
        // it is kept until the player goes. sequence_names grows in step with it, so one index
        // serves both lists.
        sequences.push_back(std::make_unique<CAnimAdaptor>());
        sequence_names.push_back(known->first);
        played.push_back(known->first);
        return sequences.back()->GetRef();
    }
    void StopShotSequence(const CObjRef& sequence) override
    {
        // Finds the name by comparing the object itself, since the same sequence may have been
        // started more than once. An expired reference matches no entry and is not listed.
        for (size_t i = 0; i < sequences.size(); ++i)
            if (sequence.Get() == sequences[i].get())
                stopped.push_back(sequence_names[i]);
    }

    Mover mover;
    CTestPlayerRules* test_rules = nullptr;
    std::map<std::string, float> sequence_lengths;
    std::vector<std::unique_ptr<CAnimAdaptor>> sequences;
    std::vector<std::string> sequence_names, played, stopped;
    std::mt19937 generator{177};
    std::vector<CCustomBaseAgent::t_pending_impact> impulses;

protected:
    // The mover is a member of the player, not an allocation, which is why ReleaseMover has
    // nothing to free.
    CPhysAgentPlayer* MakeMover(CPhysSimCtx*) override { return &mover; }
    void ReleaseMover(CPhysSimCtx*, CPhysAgentPlayer*) override {}
};

// Builds players on the generated soldier and detaches them at the end. The helpers work on an
// existing player: they fill its inventory or send it an event the way the game would.
class PlayerTest : public AISceneTest {
protected:
    void SetUp() override
    {
        AISceneTest::SetUp();
        // Comes after the base SetUp, which has to provide the scene first. Players made later
        // find this context when they ask for a mover.
        m_scene->m_sim_ctx = &m_ctx;
    }
    void TearDown() override
    {
        // The players are detached while the game and scene still exist, hence before the base
        // TearDown. A test that calls OnDestroy itself must take the player out of the list.
        for (CMoverPlayer* player : m_players)
            player->OnDestroy(m_game.get());
        m_players.clear();
        AISceneTest::TearDown();
    }
    // white: the handle the rules give for the white texture (0: it does not load).
    CMoverPlayer* NewPlayer(const char* script = kPlayerScript, TexHandle white = 3)
    {
        auto* placed = Make<CSoldierModel>("player" + std::to_string(m_players.size()));
        EXPECT_EQ(placed->Build(m_skeleton), 1);
        auto object = std::make_unique<CMoverPlayer>(m_game.get(), placed);
        CMoverPlayer* player = object.get();
        // Set between construction and OnCreate, so that a texture loaded during creation already
        // gets this handle.
        player->test_rules->white = white;
        // Adopt takes the object over; the raw pointer taken above is what the test and m_players
        // go on using, without owning it.
        Adopt(placed, std::move(object), script, Vec3());
        EXPECT_EQ(player->OnCreate(m_game.get()), 1) << Lines();
        m_players.push_back(player);
        return player;
    }
    // A weapon in the player's right hand: magazine 10, the rounds loaded, the reserve in its pool.
    CItemModel* Arm(CMoverPlayer* player, int rounds, int reserve, const std::string& name = "pistol")
    {
        // The number of slots serves as the index, so a second weapon does not land on the first
        // one's key: with one slot present the next is 101.
        CItemModel* weapon = Firearm(name, name, 1, int(player->GetInventory()->Slots().size()), 10, 50, "9mm");
        const int32_t key = player->GetInventory()->AddObject(weapon, false);
        CCustomInventory::t_inv_slot* slot = player->GetInventory()->FindSlot(key);
        EXPECT_NE(slot, nullptr);
        EXPECT_TRUE(player->PutToHand(CCustomBaseAgent::E_CBA_HAND_RIGHT, key));
        // Written after PutToHand, so the count the test asked for replaces whatever load the
        // weapon had on its way into the hand.
        slot->ammo_in_weapon = rounds;
        if (slot->ammo_pool)
            slot->ammo_pool->count = reserve;
        return weapon;
    }
    // A firearm slot of the category and index with rounds loaded and a reserve in its pool.
    int32_t AddWeapon(CMoverPlayer* player, const std::string& name, int category, int index, int rounds,
                      int reserve, int magazine = 10, const char* ammo = "9mm")
    {
        // Unlike Arm, this leaves the hands alone. The caller picks category and index, and so the
        // key: category 2 with index 0 returns 200.
        CItemModel* weapon = Firearm(name, name, category, index, magazine, 200, ammo);
        const int32_t key = player->GetInventory()->AddObject(weapon, false);
        CCustomInventory::t_inv_slot* slot = player->GetInventory()->FindSlot(key);
        EXPECT_NE(slot, nullptr) << name;
        slot->ammo_in_weapon = rounds;
        if (slot->ammo_pool)
            slot->ammo_pool->count = reserve;
        return key;
    }
    // A grenade slot (first of its category, 7 unless given) whose item's game object is a
    // CFakeExplosive; grenades stack in that slot.
    CFakeExplosive* AddGrenade(CMoverPlayer* player, const std::string& name, int category = 7)
    {
        auto* grenade = MakeObject<CFakeExplosive, CItemModel>(name, "");
        auto* placed = static_cast<CItemModel*>(grenade->GetSceneObj());
        EXPECT_EQ(placed->Build(m_skeleton), 1);
        SetText(placed, "CGeometryNode", "ai_manipulate", "ref_name", "");
        SetField(placed, "CGeometryNode", "gui_info", "category", category);
        SetText(placed, "CGeometryNode", "ai_basic_info", "id", "grenade");
        // The key is the same for every grenade of a category, index 0, because they stack: a
        // second one raises no new key, and for the default category it is 700.
        EXPECT_EQ(player->GetInventory()->AddObject(placed, false), CCustomInventory::MakeKey(category, 0));
        return grenade;
    }
    static void Weapon(CItemModel* weapon, const char* field, double value)
    {
        SetField(weapon, "CWeaponFirearm", "weapon_info", field, value);
    }
    // Sends an input action as an event, with the action code at the start of the payload. Copying
    // the bytes avoids assuming that the payload is aligned for an int.
    static int Input(CCustomPlayer* player, int type, int32_t code)
    {
        CGameObjectEvent event;
        event.type = type;
        std::memcpy(event.payload, &code, sizeof(code));
        return player->OnEvent(event);
    }
    static void Wheel(CCustomPlayer* player, int32_t notches)
    {
        t_input_event input;
        input.type = INPUT_EVENT_WHEEL;
        // The record holds unsigned words, so a turn backwards travels as its two's complement: -1
        // becomes 0xFFFFFFFF and has to be read back as signed.
        input.w[7] = uint32_t(notches);
        CGameObjectEvent event;
        event.type = 13;
        std::memcpy(event.payload, &input, sizeof(input));
        player->OnEvent(event);
    }
    static void Damage(CCustomPlayer* player, int type, float amount)
    {
        CGameObjectEvent event;
        event.type = type;
        // Only the amount is filled in; the other fields of the payload keep their defaults, so a
        // test that needs a direction or a damage type has to build its own event.
        t_damage_payload payload;
        payload.amount = amount;
        std::memcpy(event.payload, &payload, sizeof(payload));
        player->OnEvent(event);
    }
    // Calls a script function without parameters and reads the integer it returns, which is how
    // the counters kept in the scripts' globals reach the test.
    static int Count(CGameObject* object, const char* function)
    {
        return gameobjects_test::CallScript(object, function).value.i;
    }

    FakeSimCtx m_ctx;
    std::vector<CMoverPlayer*> m_players;
};

}  // namespace gameplay_test
