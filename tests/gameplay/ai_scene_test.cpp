// The AI scene on NPCs with real scripts: registration by name, potential
// targets, relationships, radius queries, cover posts, and the blackboard with
// its saved form.
#include "ai_scene_fixture.h"

#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"

#include <algorithm>
#include <string>
#include <vector>

namespace gameplay_test {
namespace {

// A script declaring the flag, so that switching it off holds.
constexpr const char* kActivatable = "variables G { int activated_flag = 1; }\n";

// The names of the first count objects (a query's answer).
std::vector<std::string> NamesOf(CGameObject* const* objects, int32_t count)
{
    std::vector<std::string> names;
    // A count still at -1, from a query that never wrote it, gives an empty list.
    for (int32_t i = 0; i < count; ++i)
        names.push_back(objects[i]->GetName());
    return names;
}

// Reads the text as the blackboard's saved form → the read's answer.
bool ReadBoardText(CCustomAIScene::t_board& board, const std::string& text)
{
    CSourceMem source;
    source.SetData(text.data(), text.size());
    CIStream stream;
    stream.OpenSource("board.sav", &source, &g_TextLexer, 0);
    return board.Read(&stream, nullptr);
}

int32_t Targets(CCustomAIScene& scene, float time, CGameObject** out, int32_t capacity)
{
    // Starts at -1 so that a query that leaves the count unwritten cannot pass for one that found
    // nothing.
    int32_t count = -1;
    scene.GetPotentialTargets(time, out, capacity, &count);
    return count;
}

int32_t InRadius(CCustomAIScene& scene, const Vec3* centre, float radius, bool living, CGameObject** out,
                 int32_t capacity)
{
    int32_t count = -1;
    scene.GetAgentsInRadius(centre, radius, living, out, capacity, &count);
    return count;
}

int32_t Posts(CCustomAIScene& scene, float radius, bool unlocked, uint32_t flags, CGameObject** out, int32_t capacity)
{
    int32_t count = -1;
    scene.GetUsablePalposts(Vec3(), radius, unlocked, flags, out, capacity, &count);
    return count;
}

TEST_F(AISceneTest, RefusesALiveDuplicateNameUntilTheFirstObjectIsGone)
{
    CCustomAgent* first = Npc("twin");
    // Creating the NPC has already registered it, unlike a part owner, which the test registers by
    // hand.
    ASSERT_NE(m_ai->FindRegistered("twin"), nullptr);
    CPartOwner* second = Owner("twin");
    // Drains the errors collected so far, so the search below sees only those of the refused
    // registration.
    TakeErrors();
    EXPECT_FALSE(m_ai->RegisterCustomObject(second, 0.0f, 0.0f));
    EXPECT_NE(TakeErrors().find("AI Scene: Registration of registered Custom Object 'twin'!!!"), std::string::npos);
    // The refused object's release leaves the first one's entry.
    second->m_part.Release();
    EXPECT_NE(m_ai->FindRegistered("twin"), nullptr);

    // A part owner deleted without its release leaves a stale handle: the name is free again.
    CPartOwner* stale = Owner("ghost");
    ASSERT_TRUE(m_ai->RegisterCustomObject(stale, 0.0f, 0.0f));
    DropObject(stale);
    CPartOwner* heir = Owner("ghost");
    EXPECT_TRUE(m_ai->RegisterCustomObject(heir, 0.0f, 0.0f));
    // The release of the first twin does not take the heir's entry of another name.
    Destroy(first);
    EXPECT_EQ(m_ai->FindRegistered("twin"), nullptr);
    EXPECT_NE(m_ai->FindRegistered("ghost"), nullptr);
}

TEST_F(AISceneTest, PotentialTargetsAreLivingActiveCharactersRegisteredByThenInNameOrder)
{
    Npc("b_soldier");
    CCustomAgent* late = Npc("c_late", "", false);
    // The false above left it unregistered, or this call would be refused as a duplicate. With the
    // times 5 and 1 it is missing from the query at 5 and listed at 6.
    ASSERT_TRUE(m_ai->RegisterCustomObject(late, 5.0f, 1.0f));
    // Each of the next three misses one condition: one is inactive, one has no health left, and
    // one is registered but is neither NPC nor player.
    Npc("d_asleep", kActivatable)->Activate(false);
    Npc("e_dead")->GetCustomObject()->SetHealth(0.0f);
    CPartOwner* passive = Owner("f_passive");
    ASSERT_TRUE(m_ai->RegisterCustomObject(passive, 0.0f, 0.0f));
    Player("a_player");

    CGameObject* out[8] = {};
    // The inner query fills out before NamesOf reads it, since arguments are evaluated before the
    // call. The player was registered last and still comes first, which shows the order by name.
    EXPECT_EQ(NamesOf(out, Targets(*m_ai, 5.0f, out, 8)), (std::vector<std::string>{"a_player", "b_soldier"}));
    EXPECT_EQ(NamesOf(out, Targets(*m_ai, 6.0f, out, 8)),
              (std::vector<std::string>{"a_player", "b_soldier", "c_late"}));
    // Three objects qualify at 6, yet the answer is 1: the count tells how many were written, not
    // how many would match.
    EXPECT_EQ(Targets(*m_ai, 6.0f, out, 1), 1);
}

TEST_F(AISceneTest, RelationshipsAreKeptPerDirectionOfTheSides)
{
    CCustomAgent* blue = Npc("blue", "variables G { int game_side = 1; }\n");
    CCustomAgent* red = Npc("red", "variables G { int game_side = 2; }\n");
    // The first two arguments are the sides, from 1 towards 2. Of the rest, the third comes back
    // as kind, the fifth as max_damage and the last as value.
    m_ai->SetRelationship(1, 2, 1, 0.5f, 1.5f, 1, 3.0f);
    t_ai_relationship found;
    ASSERT_TRUE(m_ai->GetRelationship(blue, red, &found));
    EXPECT_EQ(found.kind, 1);
    EXPECT_FLOAT_EQ(found.max_damage, 1.5f);
    EXPECT_FLOAT_EQ(found.value, 3.0f);
    // Nothing is stored from side 2 towards side 1 yet, and the opposite entry does not stand in
    // for it.
    EXPECT_FALSE(m_ai->GetRelationship(red, blue, &found));
    m_ai->SetRelationship(2, 1, 2, 0.0f, 0.0f, 0, 0.0f);
    ASSERT_TRUE(m_ai->GetRelationship(red, blue, &found));
    EXPECT_EQ(found.kind, 2);
    // A null object has no side, so the lookup fails instead of matching an entry.
    EXPECT_FALSE(m_ai->GetRelationship(red, nullptr, &found));
    // The first side lands above the low 16 bits and the second within them: 0x10000 + 2 =
    // 0x10002.
    EXPECT_EQ(CCustomAIScene::RelationshipKey(1, 2), 0x10002u);
}

TEST_F(AISceneTest, RadiusQueriesListPlayersAndActivatedNpcs)
{
    CPartPlayer* player = Player("a_player", kActivatable);
    player->m_part.SetActivated(false);  // the player is listed all the same
    // Guards the premise: had the switch not held, the player's listing would say nothing about
    // inactive players.
    ASSERT_FALSE(player->m_part.IsActivated());
    Npc("b_near");
    Npc("c_asleep", kActivatable)->Activate(false);
    Npc("d_dead")->GetCustomObject()->SetHealth(0.0f);
    ASSERT_TRUE(m_ai->RegisterCustomObject(Owner("e_passive"), 0.0f, 0.0f));

    CGameObject* out[8] = {};
    // The dead NPC is listed while living is false and drops out in the next query. The sleeping
    // NPC and the part owner appear in neither.
    EXPECT_EQ(NamesOf(out, InRadius(*m_ai, nullptr, -1.0f, false, out, 8)),
              (std::vector<std::string>{"a_player", "b_near", "d_dead"}));
    EXPECT_EQ(NamesOf(out, InRadius(*m_ai, nullptr, -1.0f, true, out, 8)),
              (std::vector<std::string>{"a_player", "b_near"}));
    const Vec3 centre(0.0f, 0.0f, 0.0f);
    // A radius of -1 lifts the limit only together with a null centre. With a centre given it
    // matches nobody, while a radius of 1 finds the same three objects.
    EXPECT_EQ(InRadius(*m_ai, &centre, -1.0f, false, out, 8), 0);
    EXPECT_EQ(InRadius(*m_ai, &centre, 1.0f, false, out, 8), 3);
    EXPECT_EQ(InRadius(*m_ai, nullptr, -1.0f, false, out, 2), 2);
    EXPECT_EQ(InRadius(*m_ai, nullptr, -1.0f, false, out, 0), 0);

    // Followers are the living NPCs whose leader is the object.
    auto* follower = static_cast<CCustomAgent*>(static_cast<CGameObject*>(
        m_scene->ObjectForName("b_near")->GetBoundGameObject()));
    // b_near was fetched back through its scene object because the test kept no pointer to it when
    // it was made.
    follower->m_leader.Set(player);
    int32_t count = -1;
    m_ai->GetAgentsFollowing(player, 8, out, &count);
    EXPECT_EQ(NamesOf(out, count), (std::vector<std::string>{"b_near"}));
    // A null leader must not match the NPCs whose leader was not set here.
    m_ai->GetAgentsFollowing(nullptr, 8, out, &count);
    EXPECT_EQ(count, 0);
}

TEST_F(AISceneTest, CoverPostsAreFoundThroughAnIndexBuiltOnFirstUse)
{
    // Posts() asks around the origin, so x is each post's distance: a radius of 50 takes in the
    // posts at 10, 20 and 30 and leaves out the one at 100.
    auto post = [&](const char* name, float x, uint32_t locked, uint32_t use) {
        auto* made = MakeObject<npc_test::CTestPost>(name, "", Vec3(x, 0.0f, 0.0f));
        made->locked = locked;
        made->use = use;
        m_ai->AddPalpost(made);
    };
    post("open", 10.0f, 0, CCustomPalpostIface::kUseLeft);
    post("taken", 20.0f, 1, CCustomPalpostIface::kUseGrenades);
    post("grenades", 30.0f, 0, CCustomPalpostIface::kUseGrenades | CCustomPalpostIface::kUseRight);
    post("far", 100.0f, 0, 0);
    // Has to come before the first query, since that query builds the index; adding the four posts
    // did not.
    ASSERT_FALSE(m_ai->HasPalpostIndex());
    auto found = [&](bool unlocked, uint32_t flags) {
        CGameObject* out[8] = {};
        std::vector<std::string> names = NamesOf(out, Posts(*m_ai, 50.0f, unlocked, flags, out, 8));
        std::sort(names.begin(), names.end());  // the index answers in no particular order
        return names;
    };
    EXPECT_EQ(found(false, 0), (std::vector<std::string>{"grenades", "open", "taken"}));
    EXPECT_TRUE(m_ai->HasPalpostIndex());
    EXPECT_EQ(found(true, 0), (std::vector<std::string>{"grenades", "open"}));
    // Flag 0x10 keeps the posts whose use includes kUseGrenades, so open drops out. The post named
    // taken has that use too, but it is locked and returns only when locked posts are allowed, as
    // below.
    EXPECT_EQ(found(true, 0x10), (std::vector<std::string>{"grenades"}));
    EXPECT_EQ(found(false, 0x10), (std::vector<std::string>{"grenades", "taken"}));
    CGameObject* out[4] = {};
    // All four posts lie within 500 units, but the capacity of 1 caps the answer.
    EXPECT_EQ(Posts(*m_ai, 500.0f, false, 0, out, 1), 1);
    EXPECT_TRUE(m_ai->BeginSimulation());
    EXPECT_TRUE(m_ai->IsSimulating());
    EXPECT_TRUE(m_ai->EndSimulation(0.0f));
    EXPECT_FALSE(m_ai->IsSimulating());
    // Once a simulation has begun and ended no post is left, so the wide query below finds none
    // although its array has room for all four.
    EXPECT_EQ(m_ai->GetPalpostCount(), 0);
    EXPECT_EQ(Posts(*m_ai, 500.0f, false, 0, out, 4), 0);
}

TEST_F(AISceneTest, TheBlackboardSurvivesASaveAndLoadInBothForms)
{
    std::string kept = "patrol";
    m_ai->SetBoardValue("route")->SetText(kept.c_str());
    kept = "changed";  // the entry owns its copy
    // SetBoardValue answers the entry under that name and makes it when there is none, so the
    // value can be assigned straight through the result.
    m_ai->SetBoardValue("alarm")->value = CScriptValue::Bool(1);
    m_ai->SetBoardValue("wave")->value = CScriptValue::Int(3);
    m_ai->SetBoardValue("timer")->value = CScriptValue::Float(2.5f);
    m_ai->m_player_health_change = 7.0f;
    for (int binary : {0, 1}) {
        const std::string bytes =
            scene_test::WrittenBytes(binary, [&](COStream& out) { return m_ai->WriteObject(&out, nullptr) ? 1 : 0; });
        // A fresh scene for each form, so that no value from the text pass can satisfy the checks
        // of the binary pass.
        CCustomAIScene loaded(m_scene.get());
        CSourceMem source;
        source.SetData(bytes.data(), bytes.size());
        CIStream stream;
        // The lexer and the last argument have to agree: the text lexer goes with 0, the binary
        // one with 1.
        stream.OpenSource("ai.sav", &source, binary ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer, binary);
        ASSERT_TRUE(loaded.ReadObject(&stream, nullptr)) << binary;
        // Asserted rather than expected, because the checks below dereference entries and
        // GetBoardValue answers null for a name it does not hold.
        ASSERT_EQ(loaded.GetBoard().entries.size(), 4u);
        EXPECT_STREQ(loaded.GetBoardValue("route")->value.value.s, "patrol");
        // The kind is checked, not only the value: a bool of 1 must not come back as an int.
        EXPECT_EQ(loaded.GetBoardValue("alarm")->value.type, SV_BOOL);
        EXPECT_EQ(loaded.GetBoardValue("wave")->value.value.i, 3);
        EXPECT_FLOAT_EQ(loaded.GetBoardValue("timer")->value.value.f, 2.5f);
        EXPECT_FLOAT_EQ(loaded.m_player_health_change, 7.0f);
        EXPECT_EQ(loaded.GetBoardValue("missing"), nullptr);
    }
}

TEST_F(AISceneTest, ABrokenSavedBlackboardFailsAndLeavesItEmpty)
{
    // A valid text is a header, a count, and then a name, a kind and a value for each entry. Each
    // row breaks one of these.
    const char* const broken[] = {
        "1 -1",                      // negative count
        "1 2147483647",              // a count far beyond what follows
        "1 2 \"a\" 3 1",             // fewer entries than counted
        "0 0",                       // header below 1
        "1 1 5 3 1",                 // a name that is no text
        "1 1 \"a\" 9 1",             // an unknown kind
        "1 1 \"a\" 1 \"x\"",         // a float that is text
    };
    for (const char* text : broken) {
        CCustomAIScene::t_board board;
        // An entry from before the read shows that a failed read clears the old contents as well
        // as what it had read so far.
        board.entries["old"].SetText("kept?");
        EXPECT_FALSE(ReadBoardText(board, text)) << text;
        EXPECT_TRUE(board.entries.empty()) << text;
    }
    CCustomAIScene::t_board board;
    // Header 1 and count 2, then b of kind 3 holding 4, and a of kind 0 holding a text. The names
    // need not come in sorted order.
    ASSERT_TRUE(ReadBoardText(board, "1 2 \"b\" 3 4 \"a\" 0 \"text\""));
    // Checked before the lookup below, since indexing entries adds a name that is not there.
    EXPECT_EQ(board.entries.size(), 2u);
    EXPECT_STREQ(board.entries["a"].value.value.s, "text");
}

}  // namespace
}  // namespace gameplay_test
