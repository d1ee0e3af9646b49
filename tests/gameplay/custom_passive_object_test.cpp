// The game-play passive object on the NPC tests' world: the approach cone,
// its check interval and the kinds and name that count, damage on the
// object's own terms, the explosion that spares the object, the usable state
// the player's search collects, and the refusal of a scene object it cannot
// drive.
#include "ai_scene_fixture.h"

#include "gameplay/passive/custom_passive_object.h"
#include "scene/object/scene_object.h"
#include "support/gameobjects/soldier_walker.h"

#include <cstring>
#include <string>

namespace gameplay_test {
namespace {

using gameobjects_test::CallScript;

// The script keeps its own count of the callbacks: C_OnApproach and C_OnApproachFinished raise two
// globals, and Approached and Finished return them for Count to read. The %s takes the name to
// watch for. Other objects start switched on and NPCs off, so a test that wants another mix
// changes the globals through Global.
constexpr const char* kWatchScript = R"(variables G { int svar_check_approaching = 1;
  int svar_approaching_other_objects = 1; int svar_approaching_NPC = 0; string svar_approaching_id = "%s";
  int approached = 0; int finished = 0; }
C_OnApproach(handle o) { global.approached = global.approached + 1; }
C_OnApproachFinished() { global.finished = global.finished + 1; }
Approached() { return global.approached; }
Finished() { return global.finished; }
)";

class PassiveObjectTest : public AISceneTest {
protected:
    // The order matters: the soldier model is built first, the passive object is made on it, Adopt
    // gives it its script and place, and OnCreate comes last. Anything the script names for
    // watching should exist before this call, because tests check the watched object as soon as it
    // returns.
    CCustomPassiveObject* Passive(const std::string& name, const std::string& script, const Vec3& at = Vec3())
    {
        auto* placed = Make<CSoldierModel>(name);
        EXPECT_EQ(placed->Build(m_skeleton), 1);
        auto object = std::make_unique<CCustomPassiveObject>(m_game.get(), placed);
        // The plain pointer is taken before the move, which leaves the unique_ptr empty.
        CCustomPassiveObject* passive = object.get();
        Adopt(placed, std::move(object), script, at);
        EXPECT_EQ(passive->OnCreate(m_game.get()), 1);
        return passive;
    }
    static std::string Watching(const char* id)
    {
        // The template alone takes a little over 400 characters, so the buffer has room for short
        // names only. snprintf would cut a longer text off at 511 characters, and the script would
        // lose its last functions.
        char text[512];
        std::snprintf(text, sizeof(text), kWatchScript, id);
        return text;
    }
    // The result is read as an integer, so the named script function has to return one, as
    // Approached and Finished do.
    static int Count(CGameObject* object, const char* function) { return CallScript(object, function).value.i; }
};

TEST_F(PassiveObjectTest, TheWatchedObjectIsReportedOnceInTheFrontHalfSpaceAndFinishedWhenItLeaves)
{
    // The mover starts at z = -20 with the passive object at the origin, in reach but behind it.
    // That makes the first check fail on direction and not on distance.
    CGameObject* mover = MakeObject<CGameObject>("mover", "", Vec3(0.0f, 0.0f, -20.0f));
    CCustomPassiveObject* passive = Passive("switch", Watching("mover"));
    ASSERT_EQ(passive->GetWatchedObject(), mover);
    passive->OnUpdate(1.0f, 0.1f);  // behind the object
    EXPECT_EQ(Count(passive, "Approached"), 0);
    // Ten units to the side and twenty ahead: about 22.4 away and 27 degrees off the axis, so the
    // object does not have to be straight in front.
    mover->GetSceneObj()->SetPosition(Vec3(10.0f, 0.0f, 20.0f));
    passive->OnUpdate(1.1f, 0.1f);  // within 0.25 s: nothing is evaluated
    EXPECT_EQ(Count(passive, "Approached"), 0);
    // This is 0.3 s after the check at 1.0 but only 0.2 s after the skipped call at 1.1. The
    // report therefore also shows that a skipped call does not restart the interval.
    passive->OnUpdate(1.3f, 0.1f);
    EXPECT_EQ(Count(passive, "Approached"), 1);
    EXPECT_EQ(passive->GetApproachingObject(), mover);
    passive->OnUpdate(1.6f, 0.1f);  // still there: reported once
    EXPECT_EQ(Count(passive, "Approached"), 1);
    mover->GetSceneObj()->SetPosition(Vec3(0.0f, 0.0f, 60.0f));  // beyond the radius
    passive->OnUpdate(1.9f, 0.1f);
    EXPECT_EQ(Count(passive, "Finished"), 1);
    EXPECT_EQ(passive->GetApproachingObject(), nullptr);
    // ResetApproach forgets silently, and the next check may report the object again.
    mover->GetSceneObj()->SetPosition(Vec3(0.0f, 0.0f, 20.0f));
    // A second report comes here, as the mover is back in front. The reset that follows clears the
    // approaching object, so the check at 2.5 takes the same mover for a new arrival.
    passive->OnUpdate(2.2f, 0.1f);
    passive->ResetApproach();
    passive->OnUpdate(2.5f, 0.1f);
    // Three reports: at 1.3, 2.2 and 2.5. The finished count stays at the one from 1.9, since the
    // reset runs no callback.
    EXPECT_EQ(Count(passive, "Approached"), 3);
    EXPECT_EQ(Count(passive, "Finished"), 1);
}

// CanApproach is asked directly, without OnUpdate, so the check interval plays no part. Both
// candidates stand ten units in front, which leaves the kind switches, the name and the NPC's
// activation to decide.
TEST_F(PassiveObjectTest, KindsAndTheNameDecideWhoApproaches)
{
    // The NPC starts activated because an inactive one is refused, as the last check shows.
    CCustomAgent* npc = Npc("npc", "variables G { int activated_flag = 1; }\n");
    npc->GetSceneObj()->SetPosition(Vec3(0.0f, 0.0f, 10.0f));
    CGameObject* crate = MakeObject<CGameObject>("crate", "", Vec3(0.0f, 0.0f, 10.0f));
    CCustomPassiveObject* passive = Passive("switch", Watching("nobody"));
    EXPECT_EQ(passive->GetWatchedObject(), nullptr);  // nothing of that name: every object nearby is checked
    EXPECT_FALSE(passive->CanApproach(crate));        // another name
    EXPECT_FALSE(passive->CanApproach(npc));          // NPCs off
    // The scene object is called "crate", so this match holds only if names are compared without
    // regard to case.
    passive->Global(CCustomPassiveObject::PG_APPROACHING_ID).SetString("CRATE");
    EXPECT_TRUE(passive->CanApproach(crate));
    passive->Global(CCustomPassiveObject::PG_APPROACHING_ID).SetString("");
    passive->Global(CCustomPassiveObject::PG_APPROACHING_NPC).SetInt(1);
    EXPECT_TRUE(passive->CanApproach(npc));
    npc->GetCustomObject()->SetActivated(false);
    EXPECT_FALSE(passive->CanApproach(npc));
}

TEST_F(PassiveObjectTest, APlayerCountsOnlyWhileLookingAtTheObjectWhenTheLookAtTestIsOn)
{
    CPartPlayer* player = Player("player");
    player->GetSceneObj()->SetPosition(Vec3(0.0f, 0.0f, 20.0f));  // looks along +z, away from the object
    CCustomPassiveObject* passive =
        Passive("switch", "variables G { int svar_approaching_player = 1; int svar_approaching_player_lookat_test = 1; }\n");
    // The script gives no name to watch for; with the player switch on, the player becomes the
    // watched object.
    EXPECT_EQ(passive->GetWatchedObject(), player);
    EXPECT_FALSE(passive->CanApproach(player));
    // The player has not moved or turned since the refusal, so the look-at test alone made the
    // difference.
    passive->Global(CCustomPassiveObject::PG_APPROACHING_PLAYER_LOOKAT_TEST).SetInt(0);
    EXPECT_TRUE(passive->CanApproach(player));
    passive->Global(CCustomPassiveObject::PG_APPROACHING_PLAYER).SetInt(0);
    EXPECT_FALSE(passive->CanApproach(player));
}

TEST_F(PassiveObjectTest, TheApproachingAndWatchedObjectsAreSavedByNameAndFoundAgainOnReading)
{
    CGameObject* mover = MakeObject<CGameObject>("mover", "", Vec3(0.0f, 0.0f, 20.0f));
    CCustomPassiveObject* passive = Passive("switch", Watching("mover"));
    // One check is enough to fill what is saved: the approaching object and the time of the check,
    // 1.0.
    passive->OnUpdate(1.0f, 0.1f);
    ASSERT_EQ(passive->GetApproachingObject(), mover);
    // The copy's own script watches for a name that nothing has, so a mover found in it afterwards
    // can only have come from the record.
    CCustomPassiveObject* copy = Passive("copy", Watching("nobody"));
    ASSERT_TRUE(SaveInto(passive, copy));
    EXPECT_EQ(copy->GetApproachingObject(), mover);
    EXPECT_EQ(copy->GetWatchedObject(), mover);
    EXPECT_FLOAT_EQ(copy->m_last_update_time, 1.0f);
    // None saved reads back as none over what the object held.
    CCustomPassiveObject* idle = Passive("idle", Watching("nobody"));
    // The idle object has never been updated and still holds -1 as its last check time. Reading
    // its record must overwrite the mover and the 1.0 that the copy holds by now.
    ASSERT_TRUE(SaveInto(idle, copy));
    EXPECT_EQ(copy->GetApproachingObject(), nullptr);
    EXPECT_EQ(copy->GetWatchedObject(), nullptr);
    EXPECT_FLOAT_EQ(copy->m_last_update_time, -1.0f);
}

TEST_F(PassiveObjectTest, DamageCountsOnlyForASensitiveObjectAndExplodingSparesIt)
{
    const std::string script = R"(variables G { int damage_sensitivity = 0; int hit = 0; int after = 0; }
C_OnTakeDamage() { global.hit = global.hit + 1; }
C_OnTakeDamage_AfterDeath() { global.after = global.after + 1; }
Hit() { return global.hit; }
After() { return global.after; }
Boom() { return Explode(); }
)";
    CCustomPassiveObject* passive = Passive("barrel", script);
    CGameObjectEvent event;
    event.type = OE_DAMAGE;
    t_damage_payload payload;
    payload.amount = 60.0f;
    // The event carries its payload as raw bytes, so the amount is copied in. The same event is
    // sent four times below.
    std::memcpy(event.payload, &payload, sizeof(payload));
    // Sensitivity is still 0 here: 60 points change nothing and the script is not called.
    passive->OnEvent(event);
    EXPECT_FLOAT_EQ(passive->Part().GetHealth(), 100.0f);
    EXPECT_EQ(Count(passive, "Hit"), 0);
    // Sensitivity goes on before the explosion; otherwise the unchanged health would prove only
    // that the barrel ignores damage.
    passive->Global(CCustomPassiveObject::PG_DAMAGE_SENSITIVITY).SetInt(1);
    EXPECT_EQ(CallScript(passive, "Boom").value.i, 1);
    EXPECT_FLOAT_EQ(passive->Part().GetHealth(), 100.0f);
    passive->OnEvent(event);
    EXPECT_FLOAT_EQ(passive->Part().GetHealth(), 40.0f);
    // 100 - 60 leaves 40, and the next 60 stops at 0 instead of going to -20. The hit that
    // destroys the barrel still counts as a hit; the one after it goes to the after-death
    // callback.
    passive->OnEvent(event);
    EXPECT_FLOAT_EQ(passive->Part().GetHealth(), 0.0f);
    EXPECT_EQ(Count(passive, "Hit"), 2);
    passive->OnEvent(event);  // destroyed
    EXPECT_EQ(Count(passive, "Hit"), 2);
    EXPECT_EQ(Count(passive, "After"), 1);
}

TEST_F(PassiveObjectTest, OnlyUsableObjectsAreCollectedAndAForeignSceneObjectIsRefused)
{
    CCustomPassiveObject* passive = Passive("lever", "variables G { int usable_object = 1; int already_used = 0; int multiple_use = 0; }\n");
    CGameObject* other = MakeObject<CGameObject>("other", "");
    std::vector<CGameObject*> found;
    EXPECT_EQ(CCustomObject::CollectUsablePassive(passive, &found), 1);
    // The collector returns 1 for an object it leaves out as well, so the list and not the result
    // tells what was found.
    EXPECT_EQ(CCustomObject::CollectUsablePassive(other, &found), 1);
    EXPECT_EQ(found, std::vector<CGameObject*>{passive});
    passive->Global(CCustomPassiveObject::PG_ALREADY_USED).SetInt(1);
    EXPECT_FALSE(passive->IsUsable());
    // A used object becomes usable again when multiple use is on; already_used stays at 1
    // throughout.
    passive->Global(CCustomPassiveObject::PG_MULTIPLE_USE).SetInt(1);
    EXPECT_TRUE(passive->IsUsable());
    Lines();
    // The scene object to judge is passed in, so the lever can be asked about one that belongs to
    // another object. The message names the refused object, not the lever.
    EXPECT_EQ(passive->IsCompatible(other->GetSceneObj()), 0);
    EXPECT_NE(Lines().find("!!! Fatal Error: 'other' is not compatible with PASSIVE OBJECT game class"),
              std::string::npos);
}

}  // namespace
}  // namespace gameplay_test
