// The object record: hand-written records of every layout (versions 1, 16,
// 20, 22, 24, 26), what the writer leaves out or repairs (the selected flag,
// shadows of dummies, invalid and negative-parity transforms), round trips in
// both forms, linked objects written with their world placement, unknown
// entity classes, the prefab-instance record and the helper's own edge cases.
#include "scene_fixture.h"

#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/object/scene_object_refs.h"
#include "foundation/platform_services.h"
#include "foundation/values/value_pair.h"
#include "scene/object/scene_object_flags.h"

#include <gmock/gmock.h>

#include <cstring>

namespace scene_test {
namespace {

using testing::HasSubstr;
using testing::Not;

// Rows 0-2 of a transform that moves by (5, 6, 7), as a record writes them.
const std::string kMoved = " 1 0 0 5 0 1 0 6 0 0 1 7 ";

TEST_F(SceneObjectTest, RecordsOfEveryLayoutRead)
{
    // From version 16 on, the two numbers after the object name are the parent link and the target
    // count, both 0 here, followed by the system flags 4 and the user flags 9 that the loop
    // checks.
    struct Case {
        const char* what;
        std::string record;
        int ok;
        // The id is read as a number and its fraction is cut, so 77.9 gives 77. 4294967294 needs
        // all 32 bits and would not fit a signed id.
        uint32_t id;
    } cases[] = {
        {"version 1: three skipped numbers, no link, targets or id",
         "1 \"walls\" \"crate\" 4 9 1.5 2.5 3.5 0" + kMoved, 1, CSceneObject::kNoId},
        {"version 16: an attribute set and the layer name alone",
         "16 \"props\" { 0 0 } \"walls\" \"crate\" 0 0 4 9 0" + kMoved + "\"a\" \"b\" 77", 1, 77},
        {"version 20: a layer part of version 3, two skipped texts, data extensions",
         "20 3 \"walls\" \"crate\" 0 0 4 9 0" + kMoved + "\"a\" b 77 0", 1, 77},
        {"version 20 with a third text", "20 3 \"walls\" \"crate\" 0 0 4 9 0" + kMoved + "\"a\" \"b\" \"c\" 77 0", 0, 0},
        {"version 22: three skipped texts", "22 3 \"walls\" \"crate\" 0 0 4 9 0" + kMoved + "\"a\" \"b\" \"c\" 77.9 0", 1,
         77},
        {"version 22 with two texts", "22 3 \"walls\" \"crate\" 0 0 4 9 0" + kMoved + "\"a\" \"b\" 77 0", 0, 0},
        {"version 24: content flags, no skipped text", "24 0 3 \"walls\" \"crate\" 0 0 4 9 0" + kMoved + "77 0", 1, 77},
        {"version 26: data extensions last", "26 0 3 \"walls\" \"crate\" 0 0 4 9 0" + kMoved + "4294967294 0", 1,
         4294967294u},
        {"version 27", "27 0 3 \"walls\" \"crate\" 0 0 4 9 0" + kMoved + "77 0", 0, 0},
    };
    ASSERT_EQ(DefineExtensions(""), 1);
    for (const Case& c : cases) {
        CHelperObject* object = Make(c.what);
        // gtest evaluates the message only when the check fails, so TakeErrors() here does not use
        // up the errors that the checks below look at.
        ASSERT_EQ(ReadRecord(object, c.record), c.ok) << c.what << "\n" << TakeErrors();
        if (!c.ok) {
            EXPECT_THAT(TakeErrors(), HasSubstr("CSceneObject::Init: \"CHelperObject:")) << c.what;
            continue;
        }
        // The record's name replaces the one given to Make, so several objects end up called
        // "crate" at the same time.
        EXPECT_STREQ(object->GetName(), "crate") << c.what;
        EXPECT_STREQ(object->GetLayer()->GetName(), "walls") << c.what;
        EXPECT_EQ(object->GetSysFlags(), 4u) << c.what;
        EXPECT_EQ(object->GetUserFlags(), 9u) << c.what;
        EXPECT_EQ(object->GetId(), c.id) << c.what;
        EXPECT_EQ(RowText(object->GetLocalTM(), 2), "0 0 1 7") << c.what;
        // A record that is read successfully must not leave a complaint either.
        EXPECT_EQ(TakeErrors(), "") << c.what;
    }
    // The default layer and "walls". The "props" of the version 16 record names an attribute set
    // and creates no layer.
    EXPECT_EQ(m_scene->GetLayerCount(), 2) << "one \"walls\" layer for every record";
}

TEST_F(SceneObjectTest, AVersion16RecordKeepsItsLinkAndTargetNamesForLater)
{
    CHelperObject* object = Make("crate");
    // After the names come link 1 with parent "base" and node "bone", then one target with its
    // name and two texts, and only then the flags.
    ASSERT_EQ(ReadRecord(object, "16 \"props\" { 0 0 } \"walls\" \"crate\" 1 \"base\" \"bone\" 1 \"door(1)\" \"open\" \"x\" "
                                 "0 0 0" + kMoved + "\"a\" \"b\" 77"),
              1)
        << TakeErrors();
    EXPECT_STREQ(object->GetParentName(), "base");
    EXPECT_STREQ(object->GetParentNodeName(), "bone");
    // Reading does not look the parent up, as it may come later in the same file; the name is kept
    // for the scene to link.
    EXPECT_EQ(object->GetParent(), nullptr);
    ASSERT_NE(object->GetQueuedTargets(), nullptr);
    EXPECT_EQ(object->GetQueuedTargets()->at(0).name, "door(1)") << "names may hold parentheses";
}

TEST_F(SceneObjectTest, WritingDropsTheSelectedFlagAndDummiesCastNoShadows)
{
    ASSERT_EQ(DefineExtensions(""), 1);
    CHelperObject* source = Make("source");
    // The top bit has no named constant. It must survive, which shows that the writer removes the
    // selected flag alone and does not mask the word down to known bits.
    source->SetSysFlags(SCENE_OBJECT_SELECTED | SCENE_OBJECT_HIDDEN | 0x80000000u);
    source->SetUserFlags(0x12345678u);
    // 0 is the text form of a record, 1 the binary one.
    for (int binary : {0, 1}) {
        CHelperObject* copy = Make("copy");
        ASSERT_EQ(ReadRecord(copy, WriteRecord(source, binary), binary), 1) << TakeErrors();
        EXPECT_EQ(copy->GetSysFlags(), SCENE_OBJECT_HIDDEN | 0x80000000u) << binary;
        EXPECT_EQ(copy->GetUserFlags(), 0x12345678u);
    }
    // Each of these flags is fine alone; together the shadow flag is dropped and the dummy flag
    // kept.
    source->SetSysFlags(SCENE_OBJECT_DUMMY | SCENE_OBJECT_CAST_PROJECTED_SHADOWS);
    CHelperObject* dummy = Make("dummy");
    ASSERT_EQ(ReadRecord(dummy, WriteRecord(source)), 1);
    EXPECT_EQ(dummy->GetSysFlags(), uint32_t(SCENE_OBJECT_DUMMY));
}

// The editor's names of the flag bits: the bits that carry an identifier name what the code tests.
TEST(SceneObjectFlagLabels, EveryBitOfBothWordsHasItsLabel)
{
    const struct {
        uint32_t flag;
        const char* label;
    } named[] = {{0x1, ""}, {SCENE_OBJECT_SELECTED, "Selected"}, {SCENE_OBJECT_HIDDEN, "Invisible"},
                 {SCENE_OBJECT_DUMMY, "Dummy"}, {SCENE_OBJECT_DONT_SAVE, ""}, {SCENE_OBJECT_WORLD_NODE, "World object"},
                 {SCENE_OBJECT_CAST_PROJECTED_SHADOWS, "Cast projected shadows"},
                 {0x2000, "Don't block light environment sampling"}, {SCENE_OBJECT_STATIC_OCCLUDER, "Static occluder"},
                 {SCENE_OBJECT_REFLECTIVE, "Reflect"}, {SCENE_OBJECT_AI_DONTBLOCK_LINEOFSIGHT, "Don't block AI line-of-sight"},
                 {SCENE_OBJECT_LOCK_TRANSFORM, "Freeze xform"}, {SCENE_OBJECT_TRACK_COLLISIONS, "Collision sensor"},
                 {0x40000000, "Water vertical noise"}, {0x80000000, ""}};
    for (const auto& entry : named) {
        // The labels are looked up by bit number, so the mask is turned into one: 0x2000 gives 13.
        // No entry may be 0, for which the builtin has no defined result.
        const int bit = __builtin_ctz(entry.flag);
        ASSERT_NE(SceneObjectSystemFlagLabel(bit), nullptr) << bit;
        EXPECT_STREQ(SceneObjectSystemFlagLabel(bit), entry.label) << bit;
    }
    int labelled = 0;
    for (int bit = 0; bit < 32; ++bit) {
        // An empty label still is a valid string, so every bit from 0 to 31 must return a pointer
        // that can be read.
        labelled += *SceneObjectSystemFlagLabel(bit) != 0;
        EXPECT_STREQ(SceneObjectUserFlagLabel(bit), "Unassigned") << bit;
    }
    // 32 bits less the three with an empty label in the table, 0x1, SCENE_OBJECT_DONT_SAVE and
    // 0x80000000.
    EXPECT_EQ(labelled, 29);
    for (int bit : {-1, 32}) {
        // Out of range means null, unlike an unlabelled bit, which has an empty text.
        EXPECT_EQ(SceneObjectSystemFlagLabel(bit), nullptr);
        EXPECT_EQ(SceneObjectUserFlagLabel(bit), nullptr);
    }
}

TEST_F(SceneObjectTest, RecordsRoundTripInBothForms)
{
    // The default of 3 differs from the 11 stored below, so a copy that merely got the default
    // would be noticed.
    ASSERT_EQ(DefineExtensions("struct Tag { INT32 level = 3; };\nextend CSceneObject { Tag tag; }\n"), 1);
    // Blanks, parentheses and a comma in the name test that the text form keeps it in one piece.
    CHelperObject* source = Make("gate (north, 2)");
    source->SetLayer(m_scene->GetLayer("walls"));
    Matrix44 m;
    m.SetIdentity();
    m.m[0] = 0.0f, m.m[1] = -1.0f, m.m[4] = 1.0f, m.m[5] = 0.0f;  // turned a quarter about z
    // 0.1 and 1e-7 have no exact binary value, so the text form must write enough digits to give
    // back the same float.
    m.m[3] = 0.1f, m.m[7] = -2.75f, m.m[11] = 1e-7f;
    source->SetLocalTM(m, 1);
    source->SetId(123456);
    source->GetAnnotations()->Set("note", "a value", "a comment");
    // Points into the object's own storage, so the assignment below changes the stored value.
    int32_t* level = reinterpret_cast<int32_t*>(source->GetValueText("CSceneObject", "tag"));
    ASSERT_NE(level, nullptr);
    *level = 11;
    for (int binary : {0, 1}) {
        const std::string written = WriteRecord(source, binary);
        CHelperObject* copy = Make("copy");
        ASSERT_EQ(ReadRecord(copy, written, binary), 1) << TakeErrors();
        EXPECT_STREQ(copy->GetName(), "gate (north, 2)");
        EXPECT_STREQ(copy->GetLayer()->GetName(), "walls");
        // Compares bits, not approximate values. Twelve floats are rows 0 to 2, the part of the
        // transform a record holds.
        EXPECT_EQ(std::memcmp(copy->GetLocalTM().m, m.m, 12 * sizeof(float)), 0) << binary;
        EXPECT_EQ(copy->GetId(), 123456u);
        const char* value = nullptr;
        ASSERT_NE(copy->GetAnnotations(), nullptr);
        EXPECT_TRUE(copy->GetAnnotations()->Get("note", &value, nullptr) && std::string(value) == "a value");
        const int32_t* copied = reinterpret_cast<const int32_t*>(copy->FindValue("CSceneObject", "tag"));
        ASSERT_NE(copied, nullptr);
        EXPECT_EQ(*copied, 11);
        // Writing the copy must give the same bytes, which also covers the parts not checked one
        // by one.
        EXPECT_EQ(WriteRecord(copy, binary), written) << binary;
    }
}

TEST_F(SceneObjectTest, InvalidTransformsAreRepairedAndNegativeParityIsShown)
{
    CHelperObject* zero = Make("zero");
    // Five zeros for link, targets, flags and the number after them, then row 0 as 0 0 0 5. Its
    // rotation part is all zero and cannot be used, so it becomes the identity while the
    // translation (5, 6, 7) is kept.
    ASSERT_EQ(ReadRecord(zero, "16 \"props\" { 0 0 } \"walls\" \"crate\" 0 0 0 0 0 0 0 0 5 0 1 0 6 0 0 1 7 \"a\" \"b\" 1"), 1);
    EXPECT_THAT(TakeErrors(), HasSubstr("\"crate\" reseting invalid transform"));
    EXPECT_EQ(RowText(zero->GetLocalTM(), 0), "1 0 0 5");
    EXPECT_EQ(RowText(zero->GetLocalTM(), 1), "0 1 0 6");
    CHelperObject* huge = Make("huge");
    // 1e300 is beyond the range of a float, both in the rotation and in the x translation.
    ASSERT_EQ(ReadRecord(huge, "16 \"props\" { 0 0 } \"walls\" \"big\" 0 0 0 0 0 1e300 0 0 1e300 0 1 0 6 0 0 1 7 \"a\" \"b\" 1"),
              1);
    EXPECT_THAT(TakeErrors(), HasSubstr("\"big\" reseting invalid transform"));
    EXPECT_EQ(RowText(huge->GetLocalTM(), 0), "1 0 0 0") << "a translation no float holds goes to 0";

    CHelperObject* mirrored = Make("mirrored");
    // The -1 on the diagonal makes the determinant negative. Such a mirrored transform is reported
    // but still valid, so it is not reset.
    ASSERT_EQ(ReadRecord(mirrored, "16 \"props\" { 0 0 } \"walls\" \"mirror\" 0 0 0 0 0 -1 0 0 5 0 1 0 6 0 0 1 7 \"a\" \"b\" 1"),
              1);
    EXPECT_THAT(TakeErrors(), HasSubstr("Node \"mirror\" has NEGATIVE parity transform !"));
    // Exactly one message: the two resets above went to the error log and were not shown.
    ASSERT_EQ(GetHeadlessPlatformServices().m_shown.size(), 1u);
    EXPECT_EQ(GetHeadlessPlatformServices().m_shown[0], "Node \"mirror\" has NEGATIVE parity transform !");
    EXPECT_EQ(RowText(mirrored->GetLocalTM(), 0), "-1 0 0 5") << "kept";
}

TEST_F(SceneObjectTest, ALinkedObjectIsWrittenWithItsWorldPlacement)
{
    ASSERT_EQ(DefineExtensions(""), 1);
    CHelperObject* parent = Make("parent");
    CHelperObject* child = Make("child");
    Matrix44 m;
    m.SetIdentity();
    m.m[3] = 10.0f;
    parent->SetLocalTM(m, 1);
    m.m[3] = 12.0f;
    m.m[7] = 1.0f;
    child->SetLocalTM(m, 1);
    ASSERT_EQ(parent->AddChild(child, nullptr), 1);
    // 12 - 10 = 2, the placement relative to the parent.
    EXPECT_EQ(RowText(child->GetLocalTM(), 0), "1 0 0 2");

    CHelperObject* read = Make("read");
    ASSERT_EQ(ReadRecord(read, WriteRecord(child)), 1);
    // The record holds the world x of 12, not the local 2, so the object stands in the right place
    // even before it is linked.
    EXPECT_EQ(RowText(read->GetLocalTM(), 0), "1 0 0 12");
    EXPECT_STREQ(read->GetParentName(), "parent");
    // A link to the parent itself, with no node, reads back as a null node name.
    EXPECT_EQ(read->GetParentNodeName(), nullptr);
    // What the scene does once every object is read.
    ASSERT_EQ(m_scene->ObjectForName(read->GetParentName())->AddChild(read, read->GetParentNodeName()), 1);
    EXPECT_EQ(RowText(read->GetWorldTM(), 0), "1 0 0 12");
    EXPECT_EQ(RowText(read->GetWorldTM(), 1), "0 1 0 1");
    EXPECT_EQ(read->GetParent(), parent);

    // Read from a record that names the parent but never linked, so it has a parent name and no
    // parent.
    CHelperObject* unresolved = Make("unresolved");
    ASSERT_EQ(ReadRecord(unresolved, WriteRecord(read)), 1);
    EXPECT_THAT(WriteRecord(unresolved), Not(HasSubstr("\"parent\""))) << "an unresolved link is written as 0";
}

TEST_F(SceneObjectTest, AnUnknownEntityClassLoadsWithoutEntity)
{
    ASSERT_EQ(DefineExtensions(""), 1);
    CHelperObject* object = Make("crate");
    // The id 1 is followed by the entity class name and the entity's data. The class is unknown,
    // but the record still loads, without an entity.
    ASSERT_EQ(ReadRecord(object, "26 2 3 \"walls\" \"crate\" 0 0 0 0 0" + kMoved + "1 \"no_such_class\" 3 0 0 0 0 0"), 1);
    EXPECT_THAT(TakeErrors(), HasSubstr("CSceneObject::Init: \"crate\" requires undefined entity class \"no_such_class\""));
    EXPECT_EQ(object->GetEntity(), nullptr);
    // The data after an unknown class is still parsed, so a malformed value there fails the whole
    // record.
    EXPECT_EQ(ReadRecord(Make("broken"), "26 2 3 \"walls\" \"crate\" 0 0 0 0 0" + kMoved + "1 \"no_such_class\" 3 x"), 0);
}

TEST_F(SceneObjectTest, PrefabInstancesKeepNameLayerLinksTargetsAndPlacement)
{
    CHelperObject* source = Make("instance");
    source->SetLayer(m_scene->GetLayer("props"));
    // "door" does not exist yet. The target waits in the queue by name until ResolveRefTargets
    // runs after the door was made.
    source->AddRefTargetByName("door", "open", "");
    CHelperObject* door = Make("door");
    source->ResolveRefTargets();
    Matrix44 m;
    m.SetIdentity();
    m.m[7] = 4.0f;
    source->SetLocalTM(m, 1);
    for (int binary : {0, 1}) {
        const std::string written =
            WrittenBytes(binary, [&](COStream& out) { return source->WritePrefabInstance(&out); });
        CSourceMem data;
        data.SetData(written.data(), written.size());
        // Declared after the text and the source it reads from, so it is destroyed before them.
        CIStream in;
        in.OpenSource("prefab", &data, nullptr, binary);
        CHelperObject* copy = Make("copy");
        ASSERT_EQ(copy->InitPrefabInstance(&in), 1) << TakeErrors();
        EXPECT_STREQ(copy->GetName(), "instance");
        EXPECT_STREQ(copy->GetLayer()->GetName(), "props");
        EXPECT_EQ(RowText(copy->GetLocalTM(), 1), "0 1 0 4");
        // The instance brings its targets back as names, and they have to be resolved like those
        // of any object that was read.
        copy->ResolveRefTargets();
        EXPECT_EQ(copy->HasRefTarget(door, "OPEN", ""), 1);
    }
}

TEST_F(SceneObjectTest, HelpersAreNeverMappedAndCloneAsPlainHelpers)
{
    ASSERT_EQ(DefineExtensions("struct Tag { INT32 level = 3; };\nextend CSceneObject { Tag tag; }\n"), 1);
    // A helper class of its own that brings no Clone.
    class CTaggedHelper : public CHelperObject {
    public:
        using CHelperObject::CHelperObject;
        int GetHelperType() override { return 42; }
    };
    // The class overrides GetHelperType alone, so the clone below can be told from its source by
    // class.
    auto* helper = Make<CTaggedHelper>("zone");
    EXPECT_EQ(helper->GetSceneObjectType(), 7);
    EXPECT_EQ(Make("plain")->GetHelperType(), -1);
    // Succeeds without mapping anything, and for a helper the unmapped state also passes
    // validation.
    EXPECT_EQ(helper->EstablishSceneLinks(), 1);
    EXPECT_EQ(helper->GetRtFlags() & SO_MAPPED, 0u);
    EXPECT_EQ(helper->ValidateSubdivMapping(0), 1);
    // Asking for the root outright is reported as an error but still returns 1, and the helper
    // stays unmapped.
    EXPECT_EQ(helper->LinkToSubdivisionRoot(), 1);
    EXPECT_THAT(TakeErrors(), HasSubstr("CSceneObject::LinkToSubdivisionRoot: \"zone\" - scene subdivision mapping disabled"));
    EXPECT_EQ(helper->GetRtFlags() & SO_MAPPED, 0u);
    EXPECT_TRUE(Journal().empty()) << "the subdivision heard nothing";

    helper->SetSysFlags(0x1234);
    Matrix44 m;
    m.SetIdentity();
    m.m[11] = -3.0f;
    helper->SetLocalTM(m, 1);
    *reinterpret_cast<int32_t*>(helper->GetValueText("CSceneObject", "tag")) = 8;
    // The caller owns the clone, so the unique_ptr deletes it at the end of the test.
    std::unique_ptr<CSceneObject> clone(helper->Clone(nullptr));
    ASSERT_NE(clone, nullptr);
    // The inherited Clone makes a CHelperObject, so the derived class is lost while name, flags,
    // transform and extension data are carried over.
    EXPECT_EQ(clone->GetRTTI(), &CHelperObject::ms_rtti);
    EXPECT_STREQ(clone->GetName(), "zone");
    EXPECT_EQ(clone->GetSysFlags(), 0x1234u);
    EXPECT_EQ(RowText(clone->GetLocalTM(), 2), "0 0 1 -3");
    // 8 was set on the source; the default would be 3.
    EXPECT_EQ(*reinterpret_cast<const int32_t*>(clone->FindValue("CSceneObject", "tag")), 8);
    EXPECT_EQ(clone->GetScene(), m_scene.get());
}

TEST_F(SceneObjectTest, AFullHandleTableRefusesTheObject)
{
    // The size is taken from the configuration when the table is made, so a table that already
    // existed would ignore the limit of 2 set below.
    ASSERT_FALSE(g_scene_object_family.HasTable()) << "the table is made afresh with the configured size";
    *static_cast<int32_t*>(m_engine->Config("Memory\\Max scene objects")) = 2;
    ASSERT_NE(Make("one"), nullptr);
    ASSERT_NE(Make("two"), nullptr);
    // Both slots are taken, so creation fails with a null pointer and an error instead of growing
    // the table.
    EXPECT_EQ(Make("three"), nullptr);
    EXPECT_THAT(TakeErrors(), HasSubstr("Cannot create scene object of class \"CHelperObject\""));
}

}  // namespace
}  // namespace scene_test
