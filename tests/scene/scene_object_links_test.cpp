// Parent links and reference targets: cycles and self links refused, world
// placement kept across linking and unlinking, node bindings recomputed on
// every ask, targets compared without regard to case, dead targets pruned by
// writers and iterators, and targets bound by name after a load.
#include "scene_fixture.h"

#include "core/lists/obj_list.h"
#include "foundation/platform_services.h"
#include "scene/object/node_binding.h"
#include "scene/object/ref_targets.h"

#include <gmock/gmock.h>

namespace scene_test {
namespace {

using testing::HasSubstr;
using testing::Not;

// A node whose matrix the test moves.
class CTestBinding : public INodeBinding {
public:
    // Keeps both pointers and copies nothing, so GetMatrix shows the matrix as it is at the time
    // of asking. The name and the matrix must outlive the binding.
    CTestBinding(const char* name, const Matrix44* matrix) : m_name(name), m_matrix(matrix) {}
    const char* GetName() override { return m_name; }
    const Matrix44& GetMatrix() override { return *m_matrix; }

private:
    const char* m_name;
    const Matrix44* m_matrix;
};

// A model with one node, "hand".
class CTestModel : public CHelperObject {
public:
    using CHelperObject::CHelperObject;
    std::unique_ptr<INodeBinding> CreateNodeBinding(const char* node) override
    {
        // An unknown node gives a null binding, on which AddChild refuses the link. node must not
        // be null, since a std::string is built from it.
        return std::string(node) == "hand" ? std::make_unique<CTestBinding>("hand", &m_hand) : nullptr;
    }
    // Tests change this directly, and no object is told of it.
    Matrix44 m_hand = Translation(0.0f, 1.0f, 0.0f);

    static Matrix44 Translation(float x, float y, float z)
    {
        Matrix44 m;
        m.SetIdentity();
        m.SetTranslation(Vec3(x, y, z));
        return m;
    }
};

// A navigation node of a graph.
class CTestNavigNode : public CHelperObject {
public:
    using CHelperObject::CHelperObject;
    int GetSceneObjectType() override { return 5; }
    const char* GetNavigGraphName() override { return "patrol"; }
};

TEST_F(SceneObjectTest, CyclesAndSelfLinksAreRefused)
{
    CHelperObject* a = Make("a");
    CHelperObject* b = Make("b");
    ASSERT_EQ(b->AddChild(a, nullptr), 1);
    // b is already the parent of a, so this link would close a cycle. The refusal leaves the
    // existing link as it was.
    EXPECT_EQ(a->AddChild(b, nullptr), 0);
    EXPECT_EQ(a->GetParent(), b);
    EXPECT_EQ(b->GetParent(), nullptr);
    EXPECT_EQ(a->AddChild(a, nullptr), 0);
    EXPECT_EQ(a->GetChildCount(), 0);
    // IsLinkedUnder asks from the child's side and HasDescendant from the parent's; both must
    // agree on the one link there is.
    EXPECT_EQ(b->IsLinkedUnder(a), 0);
    EXPECT_EQ(a->IsLinkedUnder(b), 1);
    EXPECT_EQ(b->HasDescendant(a), 1);
}

TEST_F(SceneObjectTest, LinkingAndUnlinkingKeepTheWorldPlacement)
{
    CHelperObject* parent = Make("parent");
    CHelperObject* child = Make("child");
    Matrix44 turned = CTestModel::Translation(5.0f, 0.0f, 2.0f);
    // Turns the parent a quarter about z, so that keeping the child's placement takes an inverse
    // rotation and not just a subtraction.
    turned.m[0] = 0.0f, turned.m[1] = -1.0f, turned.m[4] = 1.0f, turned.m[5] = 0.0f;
    parent->SetLocalTM(turned, 1);
    child->SetLocalTM(CTestModel::Translation(1.0f, 2.0f, 3.0f), 1);
    // The child keeps its world position (1, 2, 3) by getting a new local transform: relative to
    // the parent at (5, 0, 2) it is at (-4, 2, 1), which turned back becomes the local position
    // (2, 4, 1).
    ASSERT_EQ(parent->AddChild(child, nullptr), 1);
    EXPECT_EQ(RowText(child->GetWorldTM(), 0), "1 0 0 1");
    EXPECT_EQ(RowText(child->GetWorldTM(), 1), "0 1 0 2");
    EXPECT_EQ(RowText(child->GetWorldTM(), 2), "0 0 1 3");
    EXPECT_NE(RowText(child->GetLocalTM(), 0), "1 0 0 1");

    parent->SetLocalTM(CTestModel::Translation(0.0f, 10.0f, 0.0f), 1);
    // The parent is no longer turned and stands at y 10, so the child's local y of 4 now gives a
    // world y of 14, and unlinking has to preserve that.
    const std::string moved = RowText(child->GetWorldTM(), 1);
    ASSERT_EQ(parent->RemoveChild(child), 1);
    EXPECT_EQ(RowText(child->GetWorldTM(), 1), moved);
    EXPECT_EQ(child->GetParentName(), nullptr);
    EXPECT_EQ(parent->GetChildCount(), 0) << "the last child took the list with it";
    // The list is borrowed from the scene's pool and has to go back there. Copying from a parent
    // without a child list must give an empty list.
    CObjList* list = m_scene->GetListPool().AllocList();
    parent->CopyChildList(list);
    EXPECT_EQ(list->GetCount(), 0);
    m_scene->GetListPool().FreeList(list);
}

TEST_F(SceneObjectTest, ANodeBindingIsRecomputedOnEveryAsk)
{
    auto* model = Make<CTestModel>("model");
    CHelperObject* sword = Make("sword");
    // The node stands at y 1 and the sword at y 0, so linking gives the sword a local y of -1.
    ASSERT_EQ(model->AddChild(sword, "hand"), 1);
    EXPECT_STREQ(sword->GetParentNodeName(), "hand");
    EXPECT_EQ(RowText(sword->GetWorldTM(), 1), "0 1 0 0") << "kept in place: its local undoes the node";
    model->m_hand = CTestModel::Translation(0.0f, 3.0f, 0.0f);  // the node moves without telling anyone
    // Node y 3 plus local y -1 gives 2. A world matrix cached when the link was made would still
    // say 0.
    EXPECT_EQ(RowText(sword->GetWorldTM(), 1), "0 1 0 2");
    model->m_hand = CTestModel::Translation(4.0f, 3.0f, 0.0f);
    EXPECT_EQ(RowText(sword->GetWorldTM(), 0), "1 0 0 4");

    CHelperObject* shield = Make("shield");
    // CTestModel has no binding for "elbow", and AddChild does not fall back to a plain link to
    // the model.
    EXPECT_EQ(model->AddChild(shield, "elbow"), 0) << "no such node";
    EXPECT_EQ(shield->GetParent(), nullptr);
}

TEST_F(SceneObjectTest, AfterALoadAnObjectIsLinkedToItsNodeAgain)
{
    ASSERT_EQ(DefineExtensions(""), 1);
    auto* model = Make<CTestModel>("model");
    model->SetLocalTM(CTestModel::Translation(5.0f, 0.0f, 0.0f), 1);
    CHelperObject* sword = Make("sword");
    sword->SetLocalTM(CTestModel::Translation(5.0f, 2.0f, 0.0f), 1);
    // The hand is at (5, 1, 0) in the world, so the sword at (5, 2, 0) gets a local y of 1.
    ASSERT_EQ(model->AddChild(sword, "hand"), 1);
    model->m_hand = CTestModel::Translation(0.0f, 3.0f, 0.0f);
    // With the hand at y 3 the sword's world y is 3 + 1 = 4.
    const std::string placed = RowText(sword->GetWorldTM(), 1);

    CHelperObject* read = Make("read");
    // Reading stores only the names of parent and node; until AddChild runs, the world placement
    // stands in the local transform.
    ASSERT_EQ(ReadRecord(read, WriteRecord(sword)), 1) << TakeErrors();
    EXPECT_STREQ(read->GetParentNodeName(), "hand");
    EXPECT_EQ(RowText(read->GetLocalTM(), 1), placed) << "written with its world placement";
    // What the scene does once every object is read.
    ASSERT_EQ(m_scene->ObjectForName(read->GetParentName())->AddChild(read, read->GetParentNodeName()), 1);
    EXPECT_EQ(RowText(read->GetWorldTM(), 1), placed);
    model->m_hand = CTestModel::Translation(0.0f, 4.0f, 0.0f);
    // Both swords have a local y of 1 under the hand, so with the hand at y 4 both must be at 5.
    EXPECT_EQ(RowText(read->GetWorldTM(), 1), RowText(sword->GetWorldTM(), 1)) << "bound to the node again";
}

TEST_F(SceneObjectTest, TargetsAreEqualWithoutRegardToCaseAndDeadOnesArePruned)
{
    CHelperObject* guard = Make("guard");
    CHelperObject* post = Make("post");
    CHelperObject* gate = Make("gate");
    ASSERT_EQ(guard->AddRefTarget(post, "Patrol", "first"), 1);
    // Reported as a success but adds no entry, as it equals the first one when case is ignored.
    // That is why two entries are counted below, not three.
    ASSERT_EQ(guard->AddRefTarget(post, "PATROL", "FIRST"), 1);
    ASSERT_EQ(guard->AddRefTarget(gate, "patrol", ""), 1);
    EXPECT_EQ(guard->GetRefTargets()->size(), 2u);
    // A null text matches the empty one the entry was added with.
    EXPECT_EQ(guard->HasRefTarget(gate, "Patrol", nullptr), 1);
    // All three parts have to match; "x" is not the entry's empty text.
    EXPECT_EQ(guard->RemoveRefTarget(gate, "patrol", "x"), 0);

    // The guard is not told: its entry for the post stays in the set as a dead one until something
    // prunes it.
    Destroy(post);
    ASSERT_EQ(DefineExtensions(""), 1);
    EXPECT_THAT(WriteRecord(guard), Not(HasSubstr("\"post\"")));
    EXPECT_EQ(guard->GetRefTargets()->size(), 2u) << "writing leaves the entries";
    {
        // Building the iterator prunes the guard's set, so only the gate is left to list.
        CRefTargetIterator iterator(guard);
        CRefTargetList* list = iterator.GetList();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->GetCount(), 1);
        const char* first = nullptr;
        EXPECT_EQ(list->First(&first), gate);
        EXPECT_STREQ(first, "patrol");
        EXPECT_EQ(list->Next(), nullptr);
        EXPECT_EQ(guard->GetRefTargets()->size(), 1u) << "the iterator removed the dead entry";
    }
    EXPECT_EQ(guard->RemoveRefTarget(gate, "PATROL", ""), 1);
    // Removing the last entry leaves null and not an empty set, so callers must check before they
    // use it.
    EXPECT_EQ(guard->GetRefTargets(), nullptr);
}

TEST_F(SceneObjectTest, QueuedTargetsBindToNavigationNodesAndObjectsByName)
{
    auto* node = Make<CTestNavigNode>("n3");
    // The scene finds navigation nodes by graph and node name, the two parts that follow "ngraph"
    // in a queued name.
    m_scene->m_navig_nodes[{"patrol", "n3"}] = node;
    CHelperObject* lamp = Make("lamp");
    CHelperObject* guard = Make("guard");
    guard->AddRefTargetByName("ngraph$patrol$n3", "route", nullptr);
    guard->AddRefTargetByName("ngraph$patrol$n9", "route", nullptr);  // no such node: dropped silently
    guard->AddRefTargetByName("LAMP", nullptr, nullptr);
    guard->AddRefTargetByName("ngraph$patrol", "", "");  // no second dollar: an object name
    // Names that lead nowhere do not make the call fail. They are dropped from the queue as well,
    // so they are not tried again.
    ASSERT_EQ(guard->ResolveRefTargets(), 1);
    EXPECT_EQ(guard->GetQueuedTargets(), nullptr);
    EXPECT_EQ(guard->HasRefTarget(node, "route", ""), 1);
    // "LAMP" found "lamp", and its null texts count as empty ones.
    EXPECT_EQ(guard->HasRefTarget(lamp, "", ""), 1);
    // Of four queued names only "n3" and "LAMP" were bound.
    EXPECT_EQ(guard->GetRefTargets()->size(), 2u);
    const std::string message = "Object \"guard\" cannot bound to ref-parent \"ngraph$patrol\"";
    EXPECT_THAT(TakeErrors(), HasSubstr(message));
    ASSERT_EQ(GetHeadlessPlatformServices().m_shown.size(), 1u) << "shown without blocking";
    EXPECT_EQ(GetHeadlessPlatformServices().m_shown[0], message);

    ASSERT_EQ(DefineExtensions(""), 1);
    EXPECT_THAT(WriteRecord(guard), HasSubstr("\"ngraph$patrol$n3\"")) << "navigation nodes by graph and name";
}

}  // namespace
}  // namespace scene_test
