// The utility game objects: their classes as the game makes them, the dummy's
// begin and end, the groups' walks over their members and the physics group's
// saved state, the trigger's command sequences, the modifier's reference and
// the debug object's update call.
#include "game_object_fixture.h"

#include "core/entity/entity.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "foundation/rtti/link_lists.h"
#include "game/base/game_base.h"
#include "gameobjects/utility/debug_object.h"
#include "gameobjects/utility/dummy_object.h"
#include "gameobjects/utility/group_objects.h"
#include "gameobjects/utility/modifier_obj.h"
#include "gameobjects/utility/trigger_contact.h"
#include "scene/object/group_obj.h"
#include "support/physics/fake_sim_ctx.h"
#include "support/scene/box_node.h"

#include <memory>
#include <string>
#include <vector>

namespace gameobjects_test {
namespace {

// Each class is made on a group helper, which every row of the table accepts. The plain helper
// serves only to separate classes that take any helper from the two that need a group.
TEST_F(GameObjectTest, TheGameMakesEachUtilityClassByItsFactoryName)
{
    GetGamesLinkList().Walk(m_game.get());
    CGroupObj* group = Make<CGroupObj>("group");
    CHelperObject* helper = Make("helper");
    // The descriptor column need not name the class that was made: the trigger answers with its
    // base's CGameObject, and game_visgrp with CDummyObject.
    struct {
        const char* factory;
        int rtti;
        const char* category;
        const char* descriptor;
        int extension;    // a scene extension (begun beside the simulation)
        int any_helper;   // accepts a plain helper, not only a group helper
    } const kClasses[] = {
        {"game_contact_trigger", 0, "", "CGameObject", 0, 1}, {"game_dummy", 23, "System", "CDummyObject", 1, 1},
        {"game_modifier", 22, "System", "CModifierGameObj", 0, 1}, {"game_visgrp", 30, "Groups", "CDummyObject", 1, 0},
        {"game_physgrp", 31, "Groups", "CPhysGroup", 1, 0},        {"game_ai_group", 7, "System", "CAIGroup", 1, 1},
        {"game_debug", 25, "System", "CDebugObject", 0, 1},
    };
    for (const auto& c : kClasses) {
        CGameSimObjectIface* made = m_game->CreateObjectByClass(c.factory, group);
        ASSERT_NE(made, nullptr) << c.factory;
        // The owner is taken before the cast and its check, so a failed ASSERT still deletes the
        // object. It also ends each object before the next row binds a new one to the same group
        // helper.
        std::unique_ptr<CBaseObject> owner(made->GetObject());
        auto* object = dynamic_cast<CGameObject*>(made->GetObject());
        ASSERT_NE(object, nullptr) << c.factory;
        EXPECT_STREQ(object->GetClassId(), c.factory);
        EXPECT_EQ(object->RTTI(), c.rtti) << c.factory;
        EXPECT_EQ(object->GetEditorCategory(), c.category) << c.factory;
        EXPECT_STREQ(object->GetRTTI()->GetName(), c.descriptor) << c.factory;
        EXPECT_EQ(object->IsSceneExtension(), c.extension) << c.factory;
        EXPECT_EQ(object->IsCompatible(group), 1) << c.factory;
        // Only the rows for game_visgrp and game_physgrp expect 0 here.
        EXPECT_EQ(object->IsCompatible(helper), c.any_helper) << c.factory;
    }
    // The game refuses to bind a group to anything but a group helper.
    TakeErrors();
    // The errors were taken just before, so the text found afterwards can only come from this
    // refusal.
    EXPECT_EQ(m_game->CreateGameObject("game_physgrp", helper, nullptr), nullptr);
    EXPECT_NE(TakeErrors().find("object \"helper\" is incompatible with class \"game_physgrp\""), std::string::npos);
}

// Every event appends its own digit to one decimal number, so the value records both which events
// ran and in which order. Create then begin gives 0 * 10 + 1 = 1, then 1 * 10 + 2 = 12.
const char* const kOrderScript = R"(variables G { int order = 0; }
OnCreate() { global.order = global.order * 10 + 1; }
OnBegin() { global.order = global.order * 10 + 2; }
OnDestroy() { global.order = global.order * 10 + 3; }
OnEnd() { global.order = global.order * 10 + 4; }
Order() { return global.order; }
)";

// A dummy whose game-object start fails.
class CFailingDummy : public CDummyObject {
public:
    using CDummyObject::CDummyObject;

protected:
    // Zero means the start failed, and the dummy's OnCreate must pass that failure on to its
    // caller.
    int BeginGameObject(CGameBase*) override { return 0; }
};

// BeginAsDummy brings the dummy up without putting it into the simulation, yet its script still
// gets the create and begin events.
TEST_F(GameObjectTest, ADummyBeginsAndEndsAroundItsGameObjectStartAndEnd)
{
    auto* dummy = MakeObject<CDummyObject>("dummy", kOrderScript);
    EXPECT_EQ(dummy->BeginAsDummy(nullptr), 1);
    EXPECT_EQ(dummy->IsInSimulation(), 0);
    EXPECT_EQ(CallScript(dummy, "Order").value.i, 12);
    dummy->OnDestroy(m_game.get());
    // Destroy and end follow on the same number: 12 becomes 123, then 1234.
    EXPECT_EQ(CallScript(dummy, "Order").value.i, 1234);

    auto* failing = MakeObject<CFailingDummy>("failing", kOrderScript);
    EXPECT_EQ(failing->OnCreate(m_game.get()), 0);
    // The order is still 0, so neither the create nor the begin event reached the script once the
    // game-object start had failed.
    EXPECT_EQ(CallScript(failing, "Order").value.i, 0);
}

// The dummy is begun but not in the simulation, so a command list can't run there. The script call
// still returns 1 both times, and only the error text shows that the list was turned down.
TEST_F(GameObjectTest, ACommandListGivenToADummyIsReportedOnce)
{
    ASSERT_EQ(DefineEntities("volume { }\n"), 1) << TakeErrors();
    auto* dummy = MakeObject<CDummyObject>("spawner", "Run(string s) { return ExecCmdList(param.s); }\n");
    ASSERT_EQ(dummy->GetSceneObj()->SetEntity("volume"), 1);
    // The list hangs on the scene object's entity, so the entity has to be defined and set before
    // a list can be added to it.
    CEntity::t_cmd_list* doors = dummy->GetSceneObj()->GetEntity()->AddCmdList("doors");
    doors->m_commands.push_back(std::make_unique<t_cmd_record>());
    doors->m_commands.back()->name = "sleep";
    doors->m_commands.back()->params = "5";
    EXPECT_EQ(dummy->BeginAsDummy(nullptr), 1);
    // This drops whatever the set-up reported, so that the count below covers the two Run calls
    // alone.
    TakeErrors();
    EXPECT_EQ(CallScript(dummy, "Run", {CScriptValue::String("doors")}).value.i, 1);
    EXPECT_EQ(CallScript(dummy, "Run", {CScriptValue::String("doors")}).value.i, 1);
    const std::string errors = TakeErrors();
    const std::string report = "\"spawner\": command list \"doors\" given outside the simulation";
    const size_t first = errors.find(report);
    EXPECT_NE(first, std::string::npos) << errors;
    // The search resumes one character after the first match, so a second report would be found.
    // If the first was missing, npos + 1 wraps to 0 and the whole text is searched again, which is
    // harmless.
    EXPECT_EQ(errors.find(report, first + 1), std::string::npos) << "once: " << errors;
    dummy->ResetCmdList();
    dummy->OnDestroy(m_game.get());
}

// A geometry node that keeps what its two physics switches were asked and answers m_answer.
class CSwitchNode : public scene_support::CBoxNode {
public:
    using CBoxNode::CBoxNode;
    // The request is recorded before the answer is given, so a refused switch shows up in the list
    // as well.
    int EnablePhysics(int on) override
    {
        m_asked.push_back(on ? "enable" : "disable");
        return m_answer;
    }
    int FreezePhysics(int on) override
    {
        m_asked.push_back(on ? "freeze" : "unfreeze");
        return m_answer;
    }
    std::vector<std::string> m_asked;
    // One accepts the switch; a test sets it to 0 to make this node refuse both kinds.
    int m_answer = 1;
};

// The group has two geometry nodes and one plain helper, each with different system flags, so a
// walk that mixed up or overwrote the members' flags would show in the values.
class GroupTest : public GameObjectTest {
protected:
    void SetUp() override
    {
        GameObjectTest::SetUp();
        for (const char* name : {"crate", "barrel"}) {
            m_nodes.push_back(Make<CSwitchNode>(name));
            m_nodes.back()->SetSysFlags(0x80 | 0x1000);
        }
        m_nodes[1]->SetSysFlags(0);
        m_plain = Make("lamp");
        m_plain->SetSysFlags(0x20000000);
    }
    // A new group helper of the members with a game object of the class bound to it.
    template <typename TGroup>
    TGroup* Group(const char* name, const char* script = "")
    {
        // The second template argument makes the scene object a CGroupObj, and the static_cast on
        // the next line relies on that.
        TGroup* group = MakeObject<TGroup, CGroupObj>(name, script);
        auto* helper = static_cast<CGroupObj*>(group->GetSceneObj());
        for (CSceneObject* member : Members())
            helper->AddMember(member);
        return group;
    }
    std::vector<CSceneObject*> Members() { return {m_nodes[0], m_nodes[1], m_plain}; }
    // The requests come out node by node, not in the order of the calls: disabling and then
    // freezing the group lists both of the crate's entries before the barrel's. Reading also
    // empties the records, so each call returns only what is new.
    std::vector<std::string> Asked()
    {
        std::vector<std::string> asked;
        for (CSwitchNode* node : m_nodes) {
            for (const std::string& what : node->m_asked)
                asked.push_back(std::string(node->GetName()) + " " + what);
            node->m_asked.clear();
        }
        return asked;
    }

    std::vector<CSwitchNode*> m_nodes;
    CHelperObject* m_plain = nullptr;
};

// Hiding goes through the script and showing through the C++ method. The exact flag values are
// compared afterwards, so any bit besides the hidden one that changed on the way would fail the
// test.
TEST_F(GroupTest, HidingAndShowingAGroupLeavesEveryMembersFlagsAsTheyWere)
{
    auto* group = Group<CVisGroup>("vis", "Hide() { return Show(FALSE); }\n");
    EXPECT_EQ(CallScript(group, "Hide").value.i, 1);
    for (CSceneObject* member : Members())
        EXPECT_NE(member->GetSysFlags() & SCENE_OBJECT_HIDDEN, 0u) << member->GetName();
    EXPECT_EQ(group->Show(1), 1);
    EXPECT_EQ(m_nodes[0]->GetSysFlags(), 0x80u | 0x1000u);
    EXPECT_EQ(m_nodes[1]->GetSysFlags(), 0u);
    EXPECT_EQ(m_plain->GetSysFlags(), 0x20000000u);

    // Bound to no group helper, there is nothing to show.
    CVisGroup loose(m_game.get(), Make("loose"));
    EXPECT_EQ(loose.Show(1), 0);
}

// The lamp is a member too, but it appears neither among the requests nor in the printed lines: a
// member without geometry is passed over silently.
TEST_F(GroupTest, PhysicsSwitchesReachTheGeometryMembersAndRefusalsNameTheirVerb)
{
    auto* group = Group<CPhysGroup>("phys");
    EXPECT_EQ(group->EnablePhysics(0), 1);
    EXPECT_EQ(group->FreezePhysics(1), 1);
    EXPECT_EQ(Asked(), (std::vector<std::string>{"crate disable", "crate freeze", "barrel disable", "barrel freeze"}));
    EXPECT_EQ(group->GetFrozen(), 1);
    EXPECT_EQ(Lines(), "");

    // From here on the barrel refuses everything. The group's methods still return 1, so a refusal
    // can be noticed only by the printed line.
    m_nodes[1]->m_answer = 0;
    struct {
        // A pointer to member lets one loop drive both methods. The verb depends on the method and
        // the flag together, hence four rows.
        int (CPhysGroup::*call)(int);
        int flag;
        const char* verb;
    } const kRefusals[] = {{&CPhysGroup::EnablePhysics, 1, "enable"},
                           {&CPhysGroup::EnablePhysics, 0, "disable"},
                           {&CPhysGroup::FreezePhysics, 1, "freeze"},
                           {&CPhysGroup::FreezePhysics, 0, "unfreeze"}};
    for (const auto& c : kRefusals) {
        EXPECT_EQ((group->*c.call)(c.flag), 1);
        // The whole text is compared, so the crate, which accepts, must add no line of its own.
        EXPECT_EQ(Lines(), std::string("Cannot ") + c.verb + " physics state of \"barrel\"\n");
    }
    // The last row unfreezes the group. The frozen state follows the request even though the
    // barrel refused it.
    EXPECT_EQ(group->GetFrozen(), 0);
}

TEST_F(GameObjectTest, AFrozenPhysicsGroupFreezesItsModelsBodiesInPlace)
{
    // A node whose physics object is a recording body.
    class CBodyNode : public scene_support::CBoxNode {
    public:
        using CBoxNode::CBoxNode;
        // Unlike CSwitchNode, this node leaves FreezePhysics to its base, so the group's request
        // must travel through the node to the body returned here.
        CBaseObject* GetPhysObject() override { return &m_body; }
        CFakeRigid m_body;
    };
    auto* node = Make<CBodyNode>("crate");
    auto* group = MakeObject<CPhysGroup, CGroupObj>("phys", "");
    static_cast<CGroupObj*>(group->GetSceneObj())->AddMember(node);
    EXPECT_EQ(group->FreezePhysics(1), 1);
    EXPECT_EQ(group->FreezePhysics(0), 1);
    // Two group calls leave exactly two body calls, with the flag passed through unchanged.
    EXPECT_EQ(node->m_body.calls, (std::vector<std::string>{"FreezePhysics 1", "FreezePhysics 0"}));
    EXPECT_EQ(Lines(), "");
}

TEST_F(GroupTest, AGroupSavedWhileFrozenFreezesItsMembersAgainAfterTheRead)
{
    auto* saved = Group<CPhysGroup>("saved");
    saved->FreezePhysics(1);
    const std::string bytes =
        scene_test::WrittenBytes(0, [&](COStream& out) { return saved->WriteObject(&out, nullptr) ? 1 : 0; });
    // All groups of this test share the same nodes, so the freeze requests made for the saved
    // group are thrown away before the loaded one is checked.
    Asked();

    // Source and stream live only for one read, so a failed read leaves no stream position behind
    // for the next.
    auto read = [&](CPhysGroup* group, const std::string& text) {
        CSourceMem source;
        source.SetData(text.data(), text.size());
        CIStream stream;
        stream.OpenSource("group.sav", &source, &g_TextLexer, 0);
        return group->ReadObject(&stream, nullptr);
    };
    auto* loaded = Group<CPhysGroup>("loaded");
    ASSERT_TRUE(read(loaded, bytes)) << bytes;
    EXPECT_EQ(loaded->GetFrozen(), 1);
    // Reading restores only the group's own flag. A caller that skips PostRead is left with a
    // group that says it is frozen while its members were never asked.
    EXPECT_EQ(Asked(), std::vector<std::string>{});
    loaded->PostRead();
    EXPECT_EQ(Asked(), (std::vector<std::string>{"crate freeze", "barrel freeze"}));

    // A wrong token kind or version fails the read and leaves the frozen state as it was.
    auto* broken = Group<CPhysGroup>("broken");
    // The saved text ends with the version and the frozen flag, both 1, and the last such pair is
    // cut off to attach faulty tails. If the pair were not found, substr would return the whole
    // text, which the size check below catches.
    const std::string head = bytes.substr(0, bytes.rfind("1\n1"));
    ASSERT_NE(head.size(), bytes.size());
    // The tails are a string where the flag should be a number, version 2 instead of 1, and a text
    // that ends before the flag.
    for (const std::string& tail : {std::string("1\n\"1\"\n"), std::string("2\n1\n"), std::string("1\n")}) {
        EXPECT_FALSE(read(broken, head + tail)) << tail;
        EXPECT_EQ(broken->GetFrozen(), 0) << tail;
    }
}

TEST_F(GameObjectTest, ATriggerStartsItsEntitysCommandSequences)
{
    ASSERT_EQ(DefineEntities("volume { }\n"), 1) << TakeErrors();
    const char* const script = "Run(string s) { return ExecuteCmdSequence(param.s); }\nBad() { return ExecuteCmdSequence(5); }\n";
    auto* trigger = MakeObject<CContactTrigger>("trigger", script);
    m_game->m_keep_printed = 1;
    m_game->m_time = 1.5f;
    // Without an entity nothing happens, and that is fine.
    EXPECT_EQ(CallScript(trigger, "Run", {CScriptValue::String("doors")}).value.i, 1);
    EXPECT_EQ(trigger->HasCmdList(), 0);

    ASSERT_EQ(trigger->GetSceneObj()->SetEntity("volume"), 1);
    CEntity::t_cmd_list* doors = trigger->GetSceneObj()->GetEntity()->AddCmdList("doors");
    doors->m_commands.push_back(std::make_unique<t_cmd_record>());
    doors->m_commands.back()->name = "sleep";
    doors->m_commands.back()->params = "5";
    EXPECT_EQ(CallScript(trigger, "Run", {CScriptValue::String("doors")}).value.i, 1);
    EXPECT_STREQ(trigger->GetCmdListName(), "doors");
    // The index already stands past the list's single command although no update has run, so
    // starting the sequence also takes its first command.
    EXPECT_EQ(trigger->GetCmdIndex(), 1);
    EXPECT_EQ(m_game->m_printed.size(), 0u);

    // An unknown name returns 0 and prints one line, and the list started before stays the current
    // one.
    EXPECT_EQ(CallScript(trigger, "Run", {CScriptValue::String("windows")}).value.i, 0);
    ASSERT_EQ(m_game->m_printed.size(), 1u);
    EXPECT_EQ(m_game->m_printed[0].first, 0xffffffu);
    EXPECT_EQ(m_game->m_printed[0].second, "'1.500' - Trigger 'trigger' cannot execute cmd sequence 'windows'");
    EXPECT_STREQ(trigger->GetCmdListName(), "doors");

    TakeErrors();
    // The script compiles with a number as argument; the type is checked only when the call runs,
    // which reports an error and returns 0.
    EXPECT_EQ(CallScript(trigger, "Bad").value.i, 0);
    EXPECT_NE(TakeErrors().find("Error: Script function \"ExecuteCmdSequence\" - bad param 0 type"), std::string::npos);
    trigger->ResetCmdList();
}

TEST_F(GameObjectTest, AModifierForgetsAnObjectThatWasDeleted)
{
    auto* modifier = MakeObject<CModifierGameObj>("modifier", R"(
OnModObjectDeleted() { }
Is(string name) { return GetModObjId() == param.name; }
Held() { return GetModObjHandle(); }
)");
    CGameObject* crate = MakeObject("crate", "");
    Start(modifier);
    EXPECT_NE(modifier->GetOnModDeleted(), nullptr);
    modifier->SetModObject(crate);
    EXPECT_EQ(CallScript(modifier, "Is", {CScriptValue::String("crate")}).value.i, 1);
    // The handle holds a CBaseObject pointer, so the crate is converted to that type before the
    // addresses are compared.
    EXPECT_EQ(CallScript(modifier, "Held").value.handle, static_cast<CBaseObject*>(crate));

    // Nobody tells the modifier to let go here: deleting the crate must clear the reference by
    // itself, for C++ and for the script.
    DropObject(crate);
    EXPECT_EQ(modifier->GetModObject(), nullptr);
    EXPECT_EQ(CallScript(modifier, "Held").value.handle, nullptr);
    // A modifier may hold itself; setting null afterwards must undo that reference like any other.
    modifier->SetModObject(modifier);
    modifier->SetModObject(nullptr);
    EXPECT_EQ(modifier->GetModObject(), nullptr);
    m_game->RemoveFromSimulation(modifier, 0);
}

TEST_F(GameObjectTest, TheDebugObjectIsCalledAtEveryUpdateAndRefersByName)
{
    auto* debug = MakeObject<CDebugObject>("debug", R"(variables G { int calls = 0; }
OnDebugMe(string s, int i, float f) { if (param.s == "hovno") if (param.i == 1) if (param.f > 3.1399) if (param.f < 3.1401) global.calls = global.calls + 1; }
Calls() { return global.calls; }
Refer(string id) { return DbgReferenceObj(param.id); }
)");
    CGameObject* crate = MakeObject("crate", "");
    for (int frame = 1; frame <= 3; ++frame)
        debug->OnUpdate(0.1f * float(frame), 0.1f);
    EXPECT_EQ(CallScript(debug, "Calls").value.i, 3);

    EXPECT_EQ(CallScript(debug, "Refer", {CScriptValue::String("crate")}).value.i, 1);
    EXPECT_EQ(debug->GetReferencedObject(), crate);
    // An unknown name also returns 1, so the result doesn't tell whether an object was found. The
    // old reference is cleared rather than kept.
    EXPECT_EQ(CallScript(debug, "Refer", {CScriptValue::String("ghost")}).value.i, 1);
    EXPECT_EQ(debug->GetReferencedObject(), nullptr);
}

}  // namespace
}  // namespace gameobjects_test
