// The group object: members through handles (deleted, renamed and replaced
// ones), its record, name checksums and paths that reach every member.
#include "scene_fixture.h"

#include "core/lists/obj_list.h"
#include "foundation/strings/crc32.h"
#include "scene/object/group_obj.h"

#include <string>
#include <vector>

namespace scene_test {
namespace {

// Exercises the group object through the scene-object fixture. Each test makes named objects, adds
// them to a group and checks what comes back through listing, collecting, checksums, records or
// variable paths. SetUp defines an empty set of data extensions before a test touches a record.
// Listed turns the group's pooled member list into one string, so order and content are compared
// together.
class GroupObjTest : public SceneObjectTest {
protected:
    void SetUp() override
    {
        SceneObjectTest::SetUp();
        ASSERT_EQ(DefineExtensions(""), 1);
    }
    // The names of the live members as ListMembers hands them out.
    static std::string Listed(CGroupObj* group)
    {
        std::string names;
        CObjList* list = group->ListMembers();
        for (CBaseObject* member = list->First(); member; member = list->Next())
            names += std::string(static_cast<CSceneObject*>(member)->GetName()) + " ";
        // The list is borrowed from a pool; it goes back only after the names have been copied
        // out.
        list->GetPool()->FreeList(list);
        return names;
    }
};

TEST_F(GroupObjTest, DeletedMembersDropOutAndRenamedOnesAreWrittenUnderTheirNewNames)
{
    CSceneObject* a = Make("a");
    CSceneObject* b = Make("b");
    CSceneObject* c = Make("c");
    CGroupObj* group = Make<CGroupObj>("obstructions");
    // Members are added as c, b, a and come back as a, c: the newest member stands first.
    for (CSceneObject* member : {c, b, a})
        ASSERT_EQ(group->AddMember(member), 1);
    // Deleting b leaves its slot in the group: the count below stays 3, while listing and
    // collecting pass over it.
    Destroy(b);
    c->SetName("c2");
    EXPECT_EQ(Listed(group), "a c2 ");
    std::vector<CSceneObject*> collected;
    group->CollectMembers(&collected);
    EXPECT_EQ(collected, (std::vector<CSceneObject*>{a, c}));
    EXPECT_EQ(group->GetMemberCount(), 3);
    EXPECT_TRUE(group->HasMemberChecksum(0)) << "the stale member counts as 0";
    EXPECT_TRUE(group->HasMemberChecksum(NameCrc("C2")));
    EXPECT_FALSE(group->HasMemberChecksum(NameCrc("c")));

    const std::string record = WriteRecord(group);
    // The count 3 includes the stale slot, which is written as an empty name to keep the two in
    // step.
    EXPECT_NE(record.find("\n3\n\"a\"\n\"\"\n\"c2\"\n}"), std::string::npos) << record;
    for (int binary : {0, 1}) {
        CGroupObj* copy = Make<CGroupObj>("copy");
        ASSERT_EQ(ReadRecord(copy, WriteRecord(group, binary), binary), 1) << TakeErrors();
        EXPECT_EQ(copy->GetMemberCount(), 0) << "names are bound once the scene is loaded";
        // Reading only keeps the names; OnLoaded looks them up. The empty one binds to nothing, so
        // three written names become two members.
        EXPECT_EQ(copy->OnLoaded(), 1);
        EXPECT_EQ(Listed(copy), "a c2 ");
        EXPECT_EQ(copy->GetMemberCount(), 2);
    }
    CGroupObj* broken = Make<CGroupObj>("broken");
    // Cutting the text just before its last closing brace leaves the record unfinished, and the
    // read must answer 0.
    EXPECT_EQ(ReadRecord(broken, record.substr(0, record.rfind('}'))), 0);
    EXPECT_EQ(broken->Clone(m_scene.get()), nullptr);
}

TEST_F(GroupObjTest, AMemberOfATakenNameReplacesTheEarlierOne)
{
    CSceneObject* first = Make("twin");
    CSceneObject* second = Make("twin");
    CGroupObj* group = Make<CGroupObj>("twins");
    group->AddMember(first);
    group->AddMember(second);
    std::vector<CSceneObject*> collected;
    group->CollectMembers(&collected);
    EXPECT_EQ(collected, (std::vector<CSceneObject*>{second}));
}

TEST_F(GroupObjTest, PathsBeginningWithAllWriteEveryMemberButReadsAreTheGroupsOwn)
{
    CGroupObj* empty = Make<CGroupObj>("empty");
    CGroupObj* group = Make<CGroupObj>("lamps");
    CSceneObject* lamps[] = {Make("lamp1"), Make("lamp2")};
    for (CSceneObject* lamp : lamps)
        group->AddMember(lamp);
    t_value value;
    // Writing false to "visible" shows up as the hidden flag on an object.
    value.tuple.SetBool(0, 0);
    // A group without members still accepts the path, since no member is there to refuse it.
    EXPECT_TRUE(empty->WriteCVar(*CPath("all.visible"), value.tuple));
    EXPECT_TRUE(group->WriteCVar(*CPath("all.visible"), value.tuple));
    for (CSceneObject* lamp : lamps)
        EXPECT_NE(lamp->GetSysFlags() & SCENE_OBJECT_HIDDEN, 0u) << lamp->GetName();
    EXPECT_EQ(group->GetSysFlags() & SCENE_OBJECT_HIDDEN, 0u);
    EXPECT_FALSE(group->WriteCVar(*CPath("ALL.visible"), value.tuple)) << "\"all\" exactly";
    EXPECT_FALSE(group->ReadCVar(*CPath("all.visible"), value.tuple));
    EXPECT_TRUE(group->ReadCVar(*CPath("visible"), value.tuple));
}

}  // namespace
}  // namespace scene_test
