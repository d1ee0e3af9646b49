// Entities and game objects of scene objects: binding, replacing and
// removing entities, the game object the definition names and the hooks it
// hears, the definition's flags on the physics record, the accessor members,
// and the routing of paths and commands to entity and game object.
#include "scene_fixture.h"

#include "core/entity/entity.h"
#include "foundation/ntuple/ntuple.h"
#include "scene/object/geometry_node.h"

#include <gmock/gmock.h>

#include <cstring>
#include <memory>

namespace scene_test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// An annotation is a key, a value and a comment text. classid names the class a scene object needs
// to take the entity, gameclassid the game object created for it, script the script that game
// object gets, and v_gameclassid the text GetExtraExtName returns. The remaining keys set flags or
// the physics record. The game class of "lost" cannot be created, and "plain" asks for nothing.
const char* const kEntities = R"(
mover { annotations { classid "CSceneObject" "" gameclassid "recorder" "" script "mover.script" ""
                      v_gameclassid "MoverClass" "" } }
noded { annotations { classid "cgeometrynode" "" } }
spawnable { annotations { classid "helper" "" } }
tracked { annotations { track_collisions 1 "" } }
physflags { annotations { phys_flags_track_collisions 1 "" } }
animbody { annotations { anim_body 1 "" } }
worldbody { annotations { world_body "true" "" } }
lost { annotations { gameclassid "no_such_game_class" "" } }
plain { }
)";

// A geometry node of the tests: the cube as its box, never hit.
class CTestNode : public CGeometryNode {
public:
    using CGeometryNode::CGeometryNode;
    // Goes past CGeometryNode to the base class, so the node needs no geometry to have a box.
    int GetLocalBounds(Vec3* min, Vec3* max) override { return CSceneObject::GetLocalBounds(min, max); }
    int RayPick(t_trace_query&) override { return 0; }
    int CollideShape(t_collide_query&) override { return 1; }
    int GetRenderAtoms(CRenderAtomRequest*) override { return 1; }
};

class SceneBindingTest : public SceneObjectTest {
protected:
    void SetUp() override
    {
        SceneObjectTest::SetUp();
        // A failed ASSERT in SetUp makes gtest skip the test body, so no test runs on half-read
        // definitions.
        ASSERT_EQ(DefineEntities(kEntities), 1) << TakeErrors();
    }
    // The accessor's text for reading, or "(failed)".
    static std::string ReadText(CSceneObject* object, const char* path)
    {
        t_value value;
        const char* text = nullptr;
        // The temporary CPath lives until the end of the full expression, so the path stays valid
        // for the whole call.
        if (!object->ReadCVar(*CPath(path), value.tuple))
            return "(failed)";
        // "(null)" covers both a tuple without a string and a null string; "(failed)" is kept for
        // a refused read. The returned std::string is built before value is destroyed, so the text
        // may point into the tuple.
        return value.tuple.GetString(0, &text) && text ? text : "(null)";
    }
    static bool WriteText(CSceneObject* object, const char* path, const char* text)
    {
        t_value value;
        value.tuple.SetString(0, text);
        return object->WriteCVar(*CPath(path), value.tuple);
    }
};

TEST_F(SceneBindingTest, SetEntityBindsTheDefinitionsGameObjectAndScript)
{
    CHelperObject* object = Make("crate");
    // This one call binds the definition, creates the game object, gives it the script and sets
    // the virtual game class; the checks below take these one by one.
    ASSERT_EQ(object->SetEntity("mover"), 1);
    ASSERT_NE(object->GetEntity(), nullptr);
    EXPECT_STREQ(object->GetEntity()->GetClassName(), "mover");
    EXPECT_NE(object->GetRtFlags() & SO_ENTITY_BOUND, 0u);
    // The cast yields null for a different type, so it also proves that "recorder" was the class
    // created.
    auto* game_object = dynamic_cast<CRecordingGameObject*>(object->GetGameObject());
    ASSERT_NE(game_object, nullptr);
    EXPECT_EQ(object->GetBoundGameObject(), game_object);
    EXPECT_THAT(game_object->GetScriptName(), HasSubstr("mover.script"));
    EXPECT_STREQ(object->GetGameClassId(), "recorder");
    EXPECT_STREQ(object->GetExtraExtName(), "MoverClass");
    // The interface query is answered with the bound entity for CEntity, and with the scene object
    // itself for CGameSceneObjectIface.
    EXPECT_EQ(QueryCoreIface<CEntity>(object), object->GetEntity());
    EXPECT_EQ(QueryCoreIface<CGameSceneObjectIface>(object), static_cast<CGameSceneObjectIface*>(object));

    ASSERT_EQ(object->SetEntity("lost"), 1) << "a missing game class leaves the entity bound";
    EXPECT_THAT(TakeErrors(), HasSubstr("CSceneObject::SetEntity: cannot create factory object \"no_such_game_class\""));
    EXPECT_EQ(object->GetGameObject(), nullptr);
    EXPECT_STREQ(object->GetEntity()->GetClassName(), "lost");
    // The one "made" belongs to "mover". Replacing that entity destroyed and deleted its game
    // object, although "lost" had none to put in its place.
    EXPECT_THAT(Journal(), ElementsAre("crate made", "crate destroyed", "crate deleted"));
}

TEST_F(SceneBindingTest, RemovingKeepsTheGameObjectAndRefusalsChangeNothing)
{
    CHelperObject* object = Make("crate");
    ASSERT_EQ(object->SetEntity("mover"), 1);
    // Both pointers are kept so that the checks after the refusals can tell the old bindings from
    // equal new ones.
    CGameSimObjectIface* game_object = object->GetGameObject();
    CEntity* entity = object->GetEntity();
    // The helper is no cgeometrynode. Class and name are checked before the current binding is
    // touched, so a refused call costs the object nothing.
    EXPECT_EQ(object->SetEntity("noded"), 0);
    EXPECT_THAT(TakeErrors(), HasSubstr("CSceneObject::SetEntity: class incompatible with entity \"noded\""));
    EXPECT_EQ(object->SetEntity("ghost"), 0);
    EXPECT_THAT(TakeErrors(), HasSubstr("CSceneObject::SetEntity: unknown entity class \"ghost\""));
    EXPECT_EQ(object->GetEntity(), entity);
    EXPECT_EQ(object->GetGameObject(), game_object);
    EXPECT_FALSE(WriteText(object, "entity_id", "")) << "an empty text fails";
    EXPECT_EQ(object->GetEntity(), entity);

    // Called directly, an empty name means "remove the entity" and succeeds, while the same text
    // written through entity_id above is an error. Only the entity and its flag go; the game
    // object stays bound.
    ASSERT_EQ(object->SetEntity(""), 1);
    EXPECT_EQ(object->GetEntity(), nullptr);
    EXPECT_EQ(object->GetRtFlags() & SO_ENTITY_BOUND, 0u);
    EXPECT_EQ(object->GetGameObject(), game_object);

    auto* node = Make<CTestNode>("node");
    EXPECT_EQ(node->SetEntity("noded"), 1) << "a geometry node derives from the required class (any letter case)";

    // A classid may name the scene factory that made the object instead of its class.
    struct CNamedFactory : CFactory {
        // The factory is only asked for its name here, so it never has to create anything.
        CFactoryObject* Create() override { return nullptr; }
    } helper_factory;
    // Neither the node's class nor a factory matches "helper" yet.
    EXPECT_EQ(node->SetEntity("spawnable"), 0);
    TakeErrors();
    helper_factory.SetName("Helper");
    node->SetFactory(&helper_factory);
    EXPECT_EQ(node->SetEntity("spawnable"), 1);
    // A set factory adds a second way to match and does not replace the match by class.
    EXPECT_EQ(node->SetEntity("noded"), 1);
    // helper_factory is a local of this test while the node lives on, so the pointer must be
    // cleared before the test returns.
    node->SetFactory(nullptr);
}

TEST_F(SceneBindingTest, AScriptAttachedBeforeTheGameObjectLoadsWhenItIsBound)
{
    CHelperObject* object = Make("crate");
    // With no game object to take it, the script name is kept by the scene object and handed over
    // by BindGameObject.
    EXPECT_EQ(object->AttachScript("guard.script"), 1);
    auto* game_object = new CRecordingGameObject(object, m_game.get(), 1);
    object->BindGameObject(game_object);
    EXPECT_THAT(game_object->GetScriptName(), HasSubstr("guard.script"));
    EXPECT_EQ(object->AttachScript("other.script"), 1) << "straight into the game object";
    EXPECT_THAT(game_object->GetScriptName(), HasSubstr("other.script"));
    // A game object bound from outside is not deleted by the scene object. It is unbound first, so
    // that the scene object holds no pointer to freed memory, and then deleted by the test.
    object->BindGameObject(nullptr);
    delete game_object;
}

TEST_F(SceneBindingTest, AnAttachedGameObjectIsLetGoNotDeleted)
{
    CHelperObject* object = Make("crate");
    auto outside = std::make_unique<CRecordingGameObject>(object, m_game.get(), 1);
    object->BindGameObject(outside.get());
    EXPECT_NE(object->GetRtFlags() & SO_GAME_OBJECT_ATTACHED, 0u);
    // Drops the "made" entry of the outside game object, so the journal starts at the replacement.
    Journal().clear();
    ASSERT_EQ(object->SetEntity("mover"), 1);
    // The outside game object hears that it is destroyed, but there is no "crate deleted": its
    // memory belongs to the unique_ptr.
    EXPECT_THAT(Journal(), ElementsAre("crate destroyed", "crate made"));
    EXPECT_NE(object->GetGameObject(), outside.get());
    EXPECT_EQ(object->GetRtFlags() & SO_GAME_OBJECT_ATTACHED, 0u) << "the new game object is the scene object's own";
    outside.reset();  // the game's to delete
    Destroy(object);
    // The first "deleted" is the outside object going with reset(), the second the scene object's
    // own game object going with Destroy.
    EXPECT_THAT(Journal(), ElementsAre("crate destroyed", "crate made", "crate deleted", "crate deleted"));
}

TEST_F(SceneBindingTest, TheGameObjectHearsTheSceneObjectAndItsScriptStartsOnce)
{
    CHelperObject* object = Make("crate");
    ASSERT_EQ(object->SetEntity("mover"), 1);
    auto* game_object = dynamic_cast<CRecordingGameObject*>(object->GetGameObject());
    Journal().clear();
    // At this point the game object has not been started by the game, so the scene object's
    // OnCreate also runs the script's OnCreate.
    object->OnCreate();
    object->OnDestroy();
    game_object->OnCreate(m_game.get());  // the game starts the object: its own start runs "OnCreate"
    // The start above has already run the script's OnCreate, so this call reports "crate created"
    // and leaves the script alone.
    object->OnCreate();
    Matrix44 moved;
    moved.SetIdentity();
    // Element 3 ends row 0, so this is a move of 5 along x; the journal shows row 0 after and
    // before it.
    moved.m[3] = 5.0f;
    object->SetLocalTM(moved, 1);
    game_object->m_valid = false;
    EXPECT_EQ(object->Validate(object), 0) << "an unmapped helper passes; the game object does not";
    // Order matters at both ends: on creation the game object hears first and the script second,
    // on destruction the script goes first. "crate script OnCreate" appears twice, once for the
    // first OnCreate and once for the game's start, but not for the last OnCreate.
    EXPECT_THAT(Journal(), ElementsAre("crate created", "crate script OnCreate", "crate script OnDestroy", "crate destroyed",
                                       "crate start", "crate script OnCreate", "crate created",
                                       "crate transform 1 0 0 5 from 1 0 0 0", "crate validate"));
    EXPECT_THAT(TakeErrors(), HasSubstr("game object of \"crate\" is not valid"));
}

TEST_F(SceneBindingTest, DefinitionFlagsReachTheSavedWordAndThePhysicsRecord)
{
    // kind takes 4 bytes and pad 40, which puts flags at offset 44 and makes the record 48 bytes
    // long. The same struct under CSceneObject is called "unused", so a helper has the type but no
    // "physics" member of CGeometryNode.
    ASSERT_EQ(DefineExtensions("struct Phys { INT32 kind; ARRAY [10] INT32 pad; INT32 flags; };\n"
                               "extend CGeometryNode { Phys physics; }\nextend CSceneObject { Phys unused; }\n"),
              1);
    CHelperObject* helper = Make("helper");
    ASSERT_EQ(helper->SetEntity("tracked"), 1);
    // track_collisions goes into the object's own flag word and needs no physics record.
    EXPECT_EQ(helper->GetSysFlags(), uint32_t(SCENE_OBJECT_TRACK_COLLISIONS));
    EXPECT_EQ(helper->SetEntity("physflags"), 1) << "a helper has no physics record: nothing changes";

    struct Case {
        const char* entity;
        uint32_t kind, flags;
    } cases[] = {{"physflags", 0, 1}, {"animbody", 2, 0}, {"worldbody", 3, 0}, {"plain", 0, 0}};
    // Each entity gets a fresh node, so no value is left over from the case before. "physflags"
    // sets only the flag, "animbody" and "worldbody" only the kind, and "plain" leaves both at 0.
    for (const Case& c : cases) {
        auto* node = Make<CTestNode>(c.entity);
        ASSERT_EQ(node->SetEntity(c.entity), 1) << c.entity;
        int32_t size = 0;
        const uint8_t* data = node->GetValueText("CGeometryNode", "physics", &size);
        // A fatal check, because the copies below read up to byte 47.
        ASSERT_EQ(size, 48);
        uint32_t kind = 0, flags = 0;
        // memcpy reads the numbers out of the byte buffer without assuming its alignment.
        std::memcpy(&kind, data, 4);
        std::memcpy(&flags, data + 44, 4);
        EXPECT_EQ(kind, c.kind) << c.entity;
        EXPECT_EQ(flags, c.flags) << c.entity;
    }
}

TEST_F(SceneBindingTest, AShortPhysicsRecordIsLeftAlone)
{
    // With 9 pad numbers the record is 4 + 36 = 40 bytes, so a flag written at offset 44 would
    // land behind its end.
    ASSERT_EQ(DefineExtensions("struct Phys { INT32 kind; ARRAY [9] INT32 pad; };\n"
                               "extend CGeometryNode { Phys physics; }\nextend CSceneObject { Phys unused; }\n"),
              1);
    auto* node = Make<CTestNode>("node");
    ASSERT_EQ(node->SetEntity("physflags"), 1);
    int32_t size = 0;
    const uint8_t* data = node->GetValueText("CGeometryNode", "physics", &size);
    ASSERT_EQ(size, 40);
    // The record is refused as a whole: not one byte of it is changed.
    for (int32_t i = 0; i < size; ++i)
        EXPECT_EQ(data[i], 0) << i;
}

TEST_F(SceneBindingTest, TheAccessorMembers)
{
    CHelperObject* object = Make("crate");
    // The read itself succeeds without an entity and hands out a null text, hence "(null)" and not
    // "(failed)".
    EXPECT_EQ(ReadText(object, "entity_id"), "(null)");
    EXPECT_TRUE(WriteText(object, "script_id", "x.script")) << "no game object: reported, still a success";
    EXPECT_THAT(TakeErrors(), HasSubstr("Object \"crate\" has no game class assigned ! No script available."));
    EXPECT_TRUE(WriteText(object, "entity_id", "mover"));
    EXPECT_STREQ(object->GetEntity()->GetClassName(), "mover");
    EXPECT_EQ(ReadText(object, "entity_id"), "MoverClass") << "the virtual game class, not the entity class";
    EXPECT_EQ(ReadText(object, "class_id"), "recorder");
    EXPECT_EQ(ReadText(object, "script_id"), "mover.script");
    EXPECT_EQ(ReadText(object, "virtual_class_id"), "MoverClass");
    EXPECT_TRUE(WriteText(object, "virtual_class_id", "Other")) << "handed to SetVirtualGameClass";
    EXPECT_TRUE(WriteText(object, "class_id", "recorder"));
    // Two kinds of failure, each with its own message: "stubborn" is refused as incompatible with
    // this object, while of "no_such_game_class" no instance can be created at all.
    EXPECT_FALSE(WriteText(object, "class_id", "stubborn"));
    EXPECT_THAT(TakeErrors(), HasSubstr("Game class \"stubborn\" is incompatible with object \"crate\"\nType mismatch"));
    EXPECT_FALSE(WriteText(object, "class_id", "no_such_game_class"));
    EXPECT_THAT(TakeErrors(), HasSubstr("Cannot create instance of game object \"no_such_game_class\""));

    t_value value;
    // The member is the inverse of the flag: writing 0 to "visible" sets SCENE_OBJECT_HIDDEN.
    value.tuple.SetBool(0, 0);
    ASSERT_TRUE(object->WriteCVar(*CPath("visible"), value.tuple));
    EXPECT_NE(object->GetSysFlags() & SCENE_OBJECT_HIDDEN, 0u);
    // The tuple and the local below start at 1, so a read that stored nothing could not pass for
    // the expected 0.
    value.tuple.SetBool(0, 1);
    ASSERT_TRUE(object->ReadCVar(*CPath("visible"), value.tuple));
    int32_t visible = 1;
    EXPECT_TRUE(value.tuple.GetBool(0, &visible) && visible == 0);
}

TEST_F(SceneBindingTest, PathsAndCommandsGoToEntityAndGameObject)
{
    CHelperObject* bare = Make("bare");
    t_value value;
    value.tuple.SetInt(0, 1);
    EXPECT_FALSE(bare->ReadCVar(*CPath("entity.Speed"), value.tuple)) << "no entity: the object's own members";
    EXPECT_FALSE(bare->WriteCVar(*CPath("global.counter"), value.tuple)) << "no game object: the object's own members";

    CHelperObject* object = Make("crate");
    object->BindGameObject(new CRecordingGameObject(object, m_game.get(), 1));
    // BindGameObject marks the game object as attached, which would keep the scene object from
    // deleting it. Clearing the mark passes ownership, so the test needs no delete.
    object->SetRtFlags(object->GetRtFlags() & ~uint32_t(SO_GAME_OBJECT_ATTACHED));  // owned from here on
    // args is an empty tuple over one item, as an array cannot have length 0; result has room for
    // one value.
    CNTuple::t_item arg_items[1], result_items[1];
    CNTuple args(arg_items, 0), result(result_items, 1);
    EXPECT_FALSE(object->CVarCall(*CPath("sfunc.OnCreate"), args, result)) << "no entity routes no command";
    EXPECT_TRUE(Journal().back() == "crate made") << "the game object was not reached";

    int32_t consumed = -1;
    // consumed tells how many path parts were used up. "sfunc" uses none, so the game object gets
    // the whole path and resolves it itself, while "gobj" names the game object and is used up.
    EXPECT_EQ(object->GetSubObject(*CPath("sfunc.OnCreate"), &consumed), object->GetBoundGameObject());
    EXPECT_EQ(consumed, 0);
    EXPECT_EQ(object->GetSubObject(*CPath("gobj"), &consumed), object->GetBoundGameObject());
    EXPECT_EQ(consumed, 1);
    EXPECT_EQ(object->GetSubObject(*CPath("annots"), &consumed), nullptr) << "no annotations yet";
    // Asking for the annotations creates them, which is why the same path finds something on the
    // next line.
    object->GetAnnotations();
    EXPECT_NE(object->GetSubObject(*CPath("annots"), &consumed), nullptr);
    // Without an entity the answer is null, yet the part counts as consumed: the name was
    // recognised, there is just nothing behind it.
    EXPECT_EQ(object->GetSubObject(*CPath("entity"), &consumed), nullptr);
    EXPECT_EQ(consumed, 1);
}

}  // namespace
}  // namespace scene_test
