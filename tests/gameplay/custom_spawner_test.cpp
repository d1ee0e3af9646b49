// The spawner on the game-object fixture: its clone register, the saved
// record and the stand-alone list in both forms, and the event relay that
// carries events sent to the pattern's name to every live clone.
#include "ai_scene_fixture.h"

#include "core/entity/entity_event_router.h"
#include "foundation/io/istream.h"
#include "foundation/io/token_number.h"
#include "gameplay/placed/custom_spawner.h"
#include "gameplay/placed/spawner_event_relay.h"
#include "support/core/entity_stand_ins.h"

#include <algorithm>
#include <string>
#include <vector>

namespace gameplay_test {
namespace {

using gameobjects_test::CallScript;
using entity_stand_ins::ReadBytes;

// The two handlers differ only in event_pattern. The relay test depends on that: an event sent to
// the pattern's name runs "Spawned" on the pattern object as well, but "Ping" on the clones alone.
const char* const kSoldierEntity = R"(trooper
{
    events
    {
        { event_id "Ping" "" script_handler "OnPing" "" }
        { event_id "Spawned" "" script_handler "OnSpawned" "" event_pattern 1 "" }
    }
}
)";

// Each trooper counts in its own script globals. OnPing adds its parameter instead of one, so a
// total of 2 after one event with step 2 shows that the argument arrived too.
const char* const kTrooperScript = R"(variables G { int pings = 0; int spawned = 0; }
OnPing(int step) { global.pings = global.pings + param.step; }
OnSpawned() { global.spawned = global.spawned + 1; }
Pings() { return global.pings; }
Spawned() { return global.spawned; }
)";

class SpawnerTest : public AISceneTest {
protected:
    // A spawner of the pattern name, attached.
    CCustomSpawner* Spawner(const std::string& name, const std::string& pattern)
    {
        // The script goes in with the object because cloned_object has to be readable by the time
        // OnCreate attaches the spawner. A failed attach is only recorded, and the spawner is
        // still returned.
        auto* spawner = MakeObject<CCustomSpawner>(name, Script(pattern));
        EXPECT_EQ(spawner->OnCreate(m_game.get()), 1);
        return spawner;
    }
    static std::string Script(const std::string& pattern)
    {
        // The pattern is pasted into a script string literal without escaping, so it must not
        // contain a quote. An empty pattern gives a spawner without a relay.
        return "variables G { string cloned_object = \"" + pattern + "\"; }\n" + kRegisterScript;
    }
    // A trooper with the entity class, bound again after the entity was set.
    CGameObject* Trooper(const std::string& name)
    {
        CGameObject* object = MakeObject(name, kTrooperScript);
        // The entity class must already be known, so a test calls DefineEntities before its first
        // trooper.
        EXPECT_EQ(object->GetSceneObj()->SetEntity("trooper"), 1);
        object->GetSceneObj()->BindGameObject(object);
        return object;
    }
    // The live clones' names, sorted (the register's order follows the names' identities).
    std::vector<std::string> Names(const CCustomSpawner* spawner)
    {
        std::vector<std::string> names;
        for (CGameObject* clone : spawner->GetLiveClones())
            names.push_back(clone->GetName());
        std::sort(names.begin(), names.end());
        return names;
    }
    CEntityEventRouter* Router() { return m_scene->GetEntityRouter(); }

    // Two ways into the same native function: one passes a handle, the other a string, which the
    // native's parameter check turns down.
    static constexpr const char* kRegisterScript =
        "Register(handle clone) { return RegisterClone(param.clone); }\n"
        "RegisterText(string name) { return RegisterClone(param.name); }\n";
};

TEST_F(SpawnerTest, TheRegisterKeepsTheLastCloneOfANameAndOnlyObjectsWithAGameObject)
{
    CCustomSpawner* spawner = Spawner("spawner", "");
    EXPECT_EQ(spawner->GetRelay(), nullptr);
    CGameObject* first = MakeObject("twin", "");
    EXPECT_TRUE(spawner->RegisterClone(first));
    DropObject(first);
    CGameObject* second = MakeObject("twin", "");
    // Through the script, by its scene object.
    EXPECT_EQ(CallScript(spawner, "Register", {CScriptValue::Handle(second->GetSceneObj())}).value.i, 1);
    // Two registrations under "twin" leave one entry: the name is the key, and the later object
    // takes the place of the dropped one.
    EXPECT_EQ(spawner->GetRegisterSize(), 1u);
    EXPECT_EQ(spawner->GetLiveClones(), std::vector<CGameObject*>{second});
    EXPECT_FALSE(spawner->RegisterClone(nullptr));
    // A scene object with no game object bound to it is refused just like null.
    EXPECT_FALSE(spawner->RegisterClone(Make<CSceneObject>("bare")));
    // Errors left by the calls above are taken out here, so the text searched below comes from the
    // wrongly typed call alone.
    TakeErrors();
    // "twin" names a registered, live clone, yet the string is not looked up: the parameter's type
    // decides.
    EXPECT_EQ(CallScript(spawner, "RegisterText", {CScriptValue::String("twin")}).value.i, 0);
    EXPECT_NE(TakeErrors().find("Error: Script function \"RegisterClone\" - bad param 0 type"), std::string::npos);
}

TEST_F(SpawnerTest, ASaveWritesTheLiveClonesAndALoadFindsThemAgainByName)
{
    CCustomSpawner* spawner = Spawner("spawner", "");
    for (const char* name : {"c_one", "c_two", "c_gone", "c_three"})
        spawner->RegisterClone(MakeObject(name, ""));
    // The clone goes away without the spawner being told, so the writer itself has to leave it
    // out: four registered, a count of 3 written.
    DropObject(static_cast<CGameObject*>(m_scene->ObjectForName("c_gone")->GetBoundGameObject()));
    for (int binary : {0, 1}) {
        SCOPED_TRACE(binary);
        const std::string bytes = scene_test::WrittenBytes(
            binary, [&](COStream& out) { return spawner->WriteObject(&out, nullptr) ? 1 : 0; });
        // The record opens with the number of names, so reading a single integer token is enough
        // to check it.
        int32_t count = -1;
        EXPECT_EQ(ReadBytes(bytes, binary, [&](CIStream* in) { return ReadTokenAsInt(in, &count) ? 1 : 0; }), 1);
        EXPECT_EQ(count, 3);
        EXPECT_EQ(bytes.find("c_gone"), std::string::npos);

        // A scene that lost one of them since: the others are registered after the load.
        auto* loaded = MakeObject<CCustomSpawner>("loaded" + std::to_string(binary), Script(""));
        // Dropped only in the binary round, and only after the bytes were written. The record
        // therefore still lists three names while the scene can supply two, and neither ReadObject
        // nor PostRead fails over the missing one.
        if (binary)
            DropObject(static_cast<CGameObject*>(m_scene->ObjectForName("c_two")->GetBoundGameObject()));
        EXPECT_EQ(ReadBytes(bytes, binary, [&](CIStream* in) { return loaded->ReadObject(in, nullptr) ? 1 : 0; }), 1)
            << TakeErrors() << TakeLines();
        // Reading only takes in the names. The register stays empty until PostRead looks them up
        // in the scene.
        EXPECT_EQ(loaded->GetRegisterSize(), 0u);
        EXPECT_EQ(loaded->PostRead(), 1);
        EXPECT_EQ(Names(loaded), binary ? (std::vector<std::string>{"c_one", "c_three"}) : Names(spawner));
    }
}

TEST_F(SpawnerTest, ARecordOrListWhoseTokensAreOfTheWrongKindFailsTheRead)
{
    CCustomSpawner* spawner = Spawner("spawner", "");
    const struct {
        const char* text;
        // The forms differ. A record is a count followed by quoted names, so the bare b in 2 "a" b
        // fails it. The list has a number before its count and accepts a bare word: 1 2 "a" b
        // passes, while 1 1 2 fails because a number stands where the name belongs. After a
        // leading 0 the list is accepted although no count follows.
        bool record;  // the saved record's names (else the stand-alone list's)
        int ok;
    } cases[] = {
        {"\"c\" 1", true, 0}, {"1.5 \"c\"", true, 0}, {"-1", true, 0}, {"2 \"a\" b", true, 0}, {"2 \"a\"", true, 0},
        {"1 2 \"a\" b", false, 1}, {"0 \"anything\"", false, 1}, {"1 -3", false, 0}, {"1 1 2", false, 0},
        {"x", false, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        CSpawnerClones list;
        EXPECT_EQ(ReadBytes(row.text, 0,
                            [&](CIStream* in) {
                                return row.record ? (spawner->ReadObject(in, nullptr) ? 1 : 0)
                                                  : (list.Read(in) ? 1 : 0);
                            }),
                  row.ok);
    }
    CSpawnerClones list;
    // The space in "b c" checks that the text form brings a name back as one piece.
    list.names = {"a", "b c"};
    for (int binary : {0, 1}) {
        const std::string bytes =
            scene_test::WrittenBytes(binary, [&](COStream& out) { return list.Write(&out) ? 1 : 0; });
        CSpawnerClones back;
        EXPECT_EQ(ReadBytes(bytes, binary, [&](CIStream* in) { return back.Read(in) ? 1 : 0; }), 1);
        EXPECT_EQ(back.names, list.names);
    }
}

TEST_F(SpawnerTest, EventsToThePatternReachEveryLiveCloneAndThePatternOnlyThroughAPatternHandler)
{
    ASSERT_EQ(DefineEntities(kSoldierEntity), 1) << TakeErrors();
    // Set before any trooper or spawner exists, so the relay is entered in the same router that
    // Router() searches.
    m_scene->m_own_router = std::make_unique<CEntityEventRouter>();
    CGameObject* pattern = Trooper("pattern");
    // Naming nothing: no relay, and the name stays unknown to the router.
    EXPECT_EQ(Spawner("lost", "nobody")->GetRelay(), nullptr);
    EXPECT_EQ(Router()->Find("nobody"), nullptr);

    CCustomSpawner* spawner = Spawner("spawner", "pattern");
    ASSERT_NE(spawner->GetRelay(), nullptr);
    // The name now leads to the relay and not to the pattern's own scene object, which is how
    // events sent to it reach the clones.
    EXPECT_EQ(Router()->Find("pattern"), spawner->GetRelay());
    std::vector<CGameObject*> clones;
    for (const char* name : {"p_1", "p_2", "p_3"}) {
        clones.push_back(Trooper(name));
        spawner->RegisterClone(clones.back());
    }
    // p_2 stays registered when it is dropped, so the relay has to pass over it. Erasing it from
    // the local list keeps the loop below off a dead pointer.
    DropObject(clones[1]);
    clones.erase(clones.begin() + 1);

    const CScriptValue step = CScriptValue::Int(2);
    CScriptValue result;
    EXPECT_EQ(Router()->Find("pattern")->InvokeEvent("Ping", &step, 1, &result, 0), 1);
    EXPECT_EQ(Router()->Find("pattern")->InvokeEvent("Spawned", nullptr, 0, &result, 0), 1);
    for (CGameObject* clone : clones) {
        EXPECT_EQ(CallScript(clone, "Pings").value.i, 2);
        EXPECT_EQ(CallScript(clone, "Spawned").value.i, 1);
    }
    // The pattern got both events, but its "Ping" handler lacks event_pattern, so that count stays
    // 0 while "Spawned" rises to 1.
    EXPECT_EQ(CallScript(pattern, "Pings").value.i, 0);
    EXPECT_EQ(CallScript(pattern, "Spawned").value.i, 1);

    // A relay whose spawner is gone does nothing; detach forgets the name.
    CGameObject* short_lived = MakeObject<CCustomSpawner>("short_lived", "");
    // Built by hand on a living pattern, so the spawner's absence is the only thing that can stop
    // the call. The count staying at 1 shows the pattern's handler did not run either.
    CSpawnerEventRelay dangling(static_cast<CCustomSpawner*>(short_lived), pattern->GetSceneObj());
    DropObject(short_lived);
    EXPECT_EQ(dangling.ExecScriptFunc("OnSpawned", nullptr, 0, &result), 0);
    EXPECT_EQ(CallScript(pattern, "Spawned").value.i, 1);
    spawner->OnDestroy(m_game.get());
    EXPECT_EQ(spawner->GetRelay(), nullptr);
    // The pattern object is still alive here, yet its name finds nothing: detaching removes the
    // entry and does not put the object in the relay's place.
    EXPECT_EQ(Router()->Find("pattern"), nullptr);
}

}  // namespace
}  // namespace gameplay_test
