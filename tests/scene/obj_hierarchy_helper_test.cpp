// The object hierarchy helper: its record and the names it binds, the
// queries over its own tree (node tests for sphere, box and oriented box,
// entry tests for planes), members that moved or went, and callbacks that
// end a walk.
#include "scene_fixture.h"

#include "scene/object/obj_hierarchy_helper.h"
#include "support/scene/box_node.h"

#include <string>
#include <vector>

namespace scene_test {
namespace {

using scene_support::CBoxNode;

// Notes the names of the hits; answers 0 once it holds the limit.
class CHits : public CObjHierarchyHelper::IHitCallback {
public:
    explicit CHits(size_t limit = 1000) : m_limit(limit) {}
    int OnHit(CSceneObject* object, void* value) override
    {
        EXPECT_EQ(value, this);
        m_names.emplace_back(object->GetName());
        return m_names.size() < m_limit;
    }
    bool Has(const std::string& name) const
    {
        for (const std::string& hit : m_names) {
            if (hit == name)
                return true;
        }
        return false;
    }
    size_t m_limit;
    std::vector<std::string> m_names;
};

class ObjHierarchyTest : public SceneObjectTest {
protected:
    void SetUp() override
    {
        SceneObjectTest::SetUp();
        ASSERT_EQ(DefineExtensions(""), 1);
        // Twelve unit boxes along x, ten apart: n0 at 0..1, n1 at 10..11, ...
        for (int i = 0; i < 12; ++i) {
            CBoxNode* node = Make<CBoxNode>("n" + std::to_string(i));
            node->SetBox(Vec3(10.0f * i, 0, 0), Vec3(10.0f * i + 1, 1, 1));
            m_nodes.push_back(node);
        }
        m_helper = Make<CObjHierarchyHelper>("hierarchy");
    }
    // The helper's record with the names, read and bound as a scene load does.
    int Load(CObjHierarchyHelper* helper, const std::vector<std::string>& names)
    {
        CObjHierarchyHelper source(m_scene.get());
        source.SetName(helper->GetName());
        std::string record = WriteRecord(&source);
        std::string listed = std::to_string(names.size()) + "\n";
        for (const std::string& name : names)
            listed += name + "\n";  // identifiers
        record.replace(record.rfind("0\n}"), 3, listed + "}");
        const int read = ReadRecord(helper, record);
        helper->PostSceneLoad();
        return read;
    }
    std::vector<CBoxNode*> m_nodes;
    CObjHierarchyHelper* m_helper = nullptr;
};

TEST_F(ObjHierarchyTest, AnEmptySetAnswersEveryQueryWithNothing)
{
    ASSERT_EQ(Load(m_helper, {}), 1) << TakeErrors();
    CHits hits;
    const float plane[1][4] = {{1, 0, 0, 0}};
    ObbRecord box;
    EXPECT_EQ(m_helper->QueryAll(&hits, &hits), 1);
    EXPECT_EQ(m_helper->QuerySphere(&hits, &hits, Vec3(), 100.0f), 1);
    EXPECT_EQ(m_helper->QueryAABB(&hits, &hits, Vec3(-100, -100, -100), Vec3(100, 100, 100)), 1);
    EXPECT_EQ(m_helper->QueryOBB(&hits, &hits, box), 1);
    EXPECT_EQ(m_helper->QueryPlanes(&hits, &hits, plane, 1), 1);
    EXPECT_TRUE(hits.m_names.empty());
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(ObjHierarchyTest, NamesBindAfterLoadingAndDeletedMembersAreNeitherFoundNorWritten)
{
    ASSERT_EQ(Load(m_helper, {"n0", "ghost", "n3", "n7"}), 1);
    EXPECT_EQ(TakeErrors(), "CHelperObject: undefined object \"ghost\"\n");
    EXPECT_EQ(m_helper->GetObjectCount(), 3);
    Destroy(m_nodes[3]);
    CHits hits;
    m_helper->QueryAll(&hits, &hits);
    EXPECT_EQ(hits.m_names, (std::vector<std::string>{"n0", "n7"}));
    for (int binary : {0, 1}) {
        CObjHierarchyHelper* copy = Make<CObjHierarchyHelper>("copy");
        ASSERT_EQ(ReadRecord(copy, WriteRecord(m_helper, binary), binary), 1) << TakeErrors();
        copy->PostSceneLoad();
        EXPECT_EQ(copy->GetObjectCount(), 2);
    }
    EXPECT_EQ(ReadRecord(Make<CObjHierarchyHelper>("broken"), "{\n1\n"), 0);
}

TEST_F(ObjHierarchyTest, ShapesTestTheTreesNodesAndPlanesEveryEntrysOwnBox)
{
    std::vector<CSceneObject*> members(m_nodes.begin(), m_nodes.end());
    ASSERT_EQ(m_helper->SetObjects(members), 1);
    EXPECT_EQ(TakeErrors(), "");
    EXPECT_EQ(m_helper->GetObjectCount(), 12);

    CHits sphere;
    m_helper->QuerySphere(&sphere, &sphere, Vec3(0.5f, 0.5f, 0.5f), 0.1f);
    EXPECT_TRUE(sphere.Has("n0"));
    EXPECT_LT(sphere.m_names.size(), 12u) << "only the nodes the sphere touches";

    CHits box;
    m_helper->QueryAABB(&box, &box, Vec3(50.2f, 0.2f, 0.2f), Vec3(50.8f, 0.8f, 0.8f));
    EXPECT_TRUE(box.Has("n5"));
    CHits oriented;
    ObbRecord obb;
    const float rows[16] = {1, 0, 0, 70.5f, 0, 1, 0, 0.5f, 0, 0, 1, 0.5f, 0.2f, 0.2f, 0.2f, 0};
    std::copy(rows, rows + 16, obb.m);
    m_helper->QueryOBB(&oriented, &oriented, obb);
    EXPECT_TRUE(oriented.Has("n7"));

    // Between x = 9.8 and x = 21.2: n1 and n2 only, although their neighbours share nodes.
    const float planes[2][4] = {{1, 0, 0, -9.8f}, {-1, 0, 0, 21.2f}};
    CHits inside;
    m_helper->QueryPlanes(&inside, &inside, planes, 2);
    EXPECT_EQ(inside.m_names, (std::vector<std::string>{"n1", "n2"}));

    // A member that moved is found at the box it had when the set was built.
    m_nodes[5]->SetBox(Vec3(500, 0, 0), Vec3(501, 1, 1));
    CHits moved;
    m_helper->QueryAABB(&moved, &moved, Vec3(499, -1, -1), Vec3(502, 2, 2));
    EXPECT_FALSE(moved.Has("n5"));
    CHits old;
    const float around_n5[2][4] = {{1, 0, 0, -49.5f}, {-1, 0, 0, 51.5f}};
    m_helper->QueryPlanes(&old, &old, around_n5, 2);
    EXPECT_EQ(old.m_names, (std::vector<std::string>{"n5"}));

    // A callback that answers 0 ends the walk.
    for (int query = 0; query < 3; ++query) {
        CHits first(1);
        EXPECT_EQ(query == 0   ? m_helper->QueryAll(&first, &first)
                  : query == 1 ? m_helper->QuerySphere(&first, &first, Vec3(50, 0, 0), 1000.0f)
                               : m_helper->QueryPlanes(&first, &first, planes, 2),
                  1);
        EXPECT_EQ(first.m_names.size(), 1u) << query;
    }
}

}  // namespace
}  // namespace scene_test
