// The world render subdivision over fake world-node models and light-map
// node sets: which parts become entries, the element keys and sun-caster
// bits, the keys refused at Build, the record through the helper with its
// binding by name, and the helper dropping a subdivision that cannot bind.
#include "scene_fixture.h"

#include "support/scene/world_node.h"

#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "render/vertex/fvf_vertex.h"
#include "scene/helper/sun_caster_tester.h"
#include "scene/helper/wrld_subdiv_helper.h"
#include "scene/renderer/world_render_subdiv.h"

#include <gmock/gmock.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace scene_test {
namespace {

using scene_support::CFakeLightMapSet;
using scene_support::CWorldModel;
using scene_support::MakeWorldMesh;
using testing::HasSubstr;
using testing::Not;

// Accepts the listed triangles (by the x of their first corner, which MakeWorldMesh makes unique
// within a row) as sun casters.
class CListedCasters : public ISunCasterTest {
public:
    int IsSunCaster(CScene*, const Vec3 corners[3]) override
    {
        ++m_calls;
        // Each triangle starts two units further along x, so a first corner at x 66 gives index
        // 33.
        return m_accepted.count(int(corners[0].x / 2.0f)) ? 1 : 0;
    }
    std::set<int> m_accepted;
    int m_calls = 0;
};

class WorldRenderSubdivTest : public SceneObjectTest {
protected:
    void SetUp() override
    {
        SceneObjectTest::SetUp();
        // The extensions are defined before any test builds, and the console is emptied after it
        // so that TakeLines returns only what the test itself caused.
        ASSERT_EQ(DefineExtensions(""), 1);
        m_console.m_lines.clear();
    }
    void TearDown() override
    {
        // The entries refer to models and meshes, so the subdivision goes before the base fixture
        // removes the scene.
        m_subdivision.reset();
        SceneObjectTest::TearDown();
    }
    // A world model of the name with one part per triangle count (parts "p0", "p1", ...).
    CWorldModel* AddModel(const std::string& name, const std::vector<int>& parts)
    {
        CWorldModel* model = Make<CWorldModel>(name);
        for (size_t i = 0; i < parts.size(); ++i) {
            // The fixture owns the mesh and the part only points to it. The size is read before
            // the push, so successive meshes lie at z 0, 10, 20. The last argument splits the
            // triangles over two elements, for example 40 into 0..19 and 20..39.
            m_meshes.push_back(MakeWorldMesh(parts[i], Vec3(0, 0, float(10 * m_meshes.size())), 2));
            model->AddPart(m_meshes.back().get(), "p" + std::to_string(i));
        }
        return model;
    }
    int Build(ISunCasterTest* tester = nullptr)
    {
        // Each call replaces the former subdivision, even when the new build fails, so entries
        // taken from the old one must not be used afterwards.
        m_subdivision = std::make_unique<CWorldRenderSubdivImpl>();
        return m_subdivision->Build(m_scene.get(), 4, Vec3(1, 1, 1), tester);
    }
    // The element keys the draw mesh keeps, in element order.
    std::set<uint32_t> Keys() const
    {
        // The set merges elements with equal keys. A draw mesh must exist, so this cannot be
        // called after a build that produced none.
        std::set<uint32_t> keys;
        for (const auto& element : m_subdivision->GetDrawMesh()->GetElements())
            keys.insert(uint32_t(element.material));
        return keys;
    }
    std::string WriteSubdivision(CWorldRenderSubdivImpl& subdivision, int binary)
    {
        return WrittenBytes(binary, [&](COStream& out) { return subdivision.Write(&out); });
    }
    static int ReadSubdivision(CWorldRenderSubdivImpl& subdivision, const std::string& bytes, int binary)
    {
        CSourceMem source;
        source.SetData(bytes.data(), bytes.size());
        CIStream stream;
        stream.OpenSource("test.scn", &source, nullptr, binary);
        // The result is handed back unchecked so that tests can feed broken records. Reading alone
        // does not connect the entries to the scene; that takes Bind or the helper's
        // PostSceneLoad.
        return subdivision.Read(&stream);
    }
    // A helper record holding a copy of the built subdivision, read into a new stored helper.
    CWrldSubdivHelper* LoadHelper(int binary)
    {
        auto* source = Make<CWrldSubdivHelper>(CWrldSubdivHelper::kName);
        // The subdivision moves into the helper, so m_subdivision is null from here on and tests
        // must use the returned helper instead.
        source->SetSubdivision(std::move(m_subdivision));
        const std::string bytes = WriteRecord(source, binary);
        // The source goes before the second helper is made, so two helpers of the same name never
        // exist side by side.
        Destroy(source);
        auto* helper = Make<CWrldSubdivHelper>(CWrldSubdivHelper::kName);
        EXPECT_EQ(ReadRecord(helper, bytes, binary), 1);
        return helper;
    }

    // Models and entries keep plain pointers to these meshes, so a mesh stays here until the
    // fixture ends, even after a test has replaced it in its part.
    std::vector<std::unique_ptr<CMeshSysMem>> m_meshes;
    std::unique_ptr<CWorldRenderSubdivImpl> m_subdivision;
};

TEST_F(WorldRenderSubdivTest, WithoutWorldNodesNothingIsBuiltOrLogged)
{
    CWorldModel* model = AddModel("plain", {8});
    // Only the world-node flag is taken away; the model still has a usable part, so the flag alone
    // decides that it is left out.
    model->SetSysFlags(model->GetSysFlags() & ~uint32_t(SCENE_OBJECT_WORLD_NODE));
    EXPECT_EQ(Build(), 1);
    EXPECT_TRUE(m_subdivision->GetEntries().empty());
    EXPECT_EQ(m_subdivision->GetDrawMesh(), nullptr);
    EXPECT_EQ(TakeLines(), "");
}

TEST_F(WorldRenderSubdivTest, PrefabsAndDeformablePartsStayOutAndTheRestBuilds)
{
    CWorldModel* prefab = AddModel("prefab", {8});
    // The prefab has a part that would otherwise qualify, so its absence from the entries comes
    // from this flag. The refusal is logged but does not fail the build.
    prefab->SetFlags(prefab->GetFlags() | SO_PREFAB_INSTANCE);
    CWorldModel* model = AddModel("house", {6, 10});
    scene_support::CDeformableWorldMesh deformable;
    ASSERT_EQ(deformable.Create(3, 1, FVF_XYZ), 1);
    model->AddPart(&deformable, "skin");
    model->AddPart(nullptr, "empty");

    ASSERT_EQ(Build(), 1);
    const std::string lines = TakeLines();
    EXPECT_THAT(lines, HasSubstr("Prefab objects cannot be added to world rendering subdivision \"prefab\""));
    EXPECT_THAT(lines, HasSubstr("Sun SSC build took "));
    EXPECT_THAT(lines, HasSubstr("% tris rejected"));
    EXPECT_THAT(lines, HasSubstr("World subdiv built in "));
    ASSERT_EQ(m_subdivision->GetEntries().size(), 2u);
    EXPECT_STREQ(m_subdivision->GetEntries()[1].node_name.GetText(), "p1");
    // The parts of 6 and 10 triangles add up to 16, and with three vertices of its own per
    // triangle that makes 48.
    EXPECT_EQ(m_subdivision->GetTriangleCount(), 16);
    EXPECT_EQ(m_subdivision->GetVertexCount(), 48);
    ASSERT_EQ(m_subdivision->GetTriangleMap().size(), 2u);
    // The map gives each entry's start in the joined triangle list; the second part begins after
    // the 6 triangles of the first.
    EXPECT_EQ(m_subdivision->GetTriangleMap()[1].first_triangle, 6);
    EXPECT_EQ(m_subdivision->GetDrawMesh()->GetTriangleCount(), 16);
}

TEST_F(WorldRenderSubdivTest, CasterBitsAndElementKeysFollowTheTriangles)
{
    AddModel("house", {40});
    CListedCasters casters;
    // One caster lies in each element, so each element splits into a casting and a non-casting key
    // and four keys come out.
    casters.m_accepted = {0, 33};
    ASSERT_EQ(Build(&casters), 1);
    EXPECT_EQ(casters.m_calls, 40);
    for (int t = 0; t < 40; ++t)
        EXPECT_EQ(m_subdivision->IsSunCaster(t), (t == 0 || t == 33) ? 1 : 0) << t;
    // Triangles 0..19 are element 0, 20..39 element 1; casters carry 0x8000.
    EXPECT_EQ(Keys(), (std::set<uint32_t>{0x0u, 0x8000u, 0x1u, 0x8001u}));
    // Two of 40 triangles cast, so 38 / 40 = 95 % are rejected.
    EXPECT_THAT(TakeLines(), HasSubstr("95.0 % tris rejected"));

    // Without a tester every triangle casts.
    ASSERT_EQ(Build(), 1);
    // The plain keys 0 and 1 vanish because no triangle is left without the caster bit.
    EXPECT_EQ(Keys(), (std::set<uint32_t>{0x8000u, 0x8001u}));
}

TEST_F(WorldRenderSubdivTest, CasterWordsHoldTriangleZeroAtBit31AndThirtyThreeAtBit30)
{
    // With 34 triangles the bits run over one 32-bit word into a second. Triangle 33 is the second
    // of that word, hence bit 31 - 1 = 30.
    AddModel("house", {34});
    CListedCasters casters;
    casters.m_accepted = {0, 33};
    ASSERT_EQ(Build(&casters), 1);
    // The bits are read back through IsSunCaster; a wrong word or bit order shows on neighbours.
    EXPECT_EQ(m_subdivision->IsSunCaster(0), 1);
    // Triangle 31 is the last bit of the first word and 32 the top bit of the second, so an index
    // off by one at the word border would show here.
    EXPECT_EQ(m_subdivision->IsSunCaster(31), 0);
    EXPECT_EQ(m_subdivision->IsSunCaster(32), 0);
    EXPECT_EQ(m_subdivision->IsSunCaster(33), 1);
    // Index 34 is one past the last triangle and answers 0.
    EXPECT_EQ(m_subdivision->IsSunCaster(34), 0);
}

TEST_F(WorldRenderSubdivTest, LightMappedPartsUseTheirProxyGeometryAndElements)
{
    CWorldModel* model = AddModel("house", {4, 6});
    CFakeLightMapSet set;
    const int proxy = set.AddProxy("p1", MakeWorldMesh(8, Vec3(0, 5, 0)));
    // One element number per proxy triangle. These replace the mesh's own elements 0 and 1 for the
    // part p1.
    set.m_proxies[size_t(proxy)].elements = {3, 3, 3, 3, 5, 5, 5, 5};
    model->m_lmap = &set;
    ASSERT_EQ(Build(), 1);
    const auto& entries = m_subdivision->GetEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].flags, 0u);
    EXPECT_EQ(entries[1].flags, uint32_t(CWorldRenderSubdivImpl::ENTRY_LIGHTMAPPED));
    // The proxy's 8 triangles count in place of the 6 in the mesh, so the total is 4 + 8 = 12.
    EXPECT_EQ(m_subdivision->GetTriangleCount(), 12);
    // Without a tester all triangles carry 0x8000. The light-mapped part adds 0x10000, so element
    // 3 becomes 0x10000 + 0x8000 + 3 = 0x18003.
    EXPECT_EQ(Keys(), (std::set<uint32_t>{0x8000u, 0x8001u, 0x18003u, 0x18005u}));
    EXPECT_GT(set.m_acquired, 0);
    // Each acquire must be matched by a release. Together with view_filled being false below, this
    // shows that the build keeps no view of the proxy's geometry.
    EXPECT_EQ(set.m_acquired, set.m_released);
    for (const auto& entry : entries)
        EXPECT_FALSE(entry.view_filled);

    // A proxy that refuses its geometry fails the build with an Error.
    set.m_refuse = 1;
    EXPECT_EQ(Build(), 0);
    EXPECT_THAT(TakeErrors(), HasSubstr("cannot acquire the geometry of \"house\"::\"p1\""));
    // A failed build leaves no entries at all, not even that of p0, which needed no proxy.
    EXPECT_TRUE(m_subdivision->GetEntries().empty());
}

TEST_F(WorldRenderSubdivTest, ElementsOutsideTheKeyBitsAreRefusedWithAnError)
{
    CWorldModel* model = AddModel("house", {4});
    CFakeLightMapSet set;
    set.AddProxy("p0", MakeWorldMesh(4, Vec3(0, 0, 0)));
    // 0x8000 is the caster bit itself, so an element with that number could not be told from a
    // casting element 0. It stands third, after two valid ones, so the check must cover more than
    // the first triangle.
    set.m_proxies[0].elements = {0, 1, 0x8000, 2};
    model->m_lmap = &set;
    EXPECT_EQ(Build(), 0);
    EXPECT_THAT(TakeErrors(), HasSubstr("element 32768 of \"house\"::\"p0\" is outside the element keys"));
    EXPECT_EQ(m_subdivision->GetDrawMesh(), nullptr);
    // The balance has to hold on the error path as well, where the build stops after it has
    // acquired the geometry.
    EXPECT_EQ(set.m_acquired, set.m_released);
}

TEST_F(WorldRenderSubdivTest, TheRecordRoundTripsAndBindsBackToTheSameEntries)
{
    CWorldModel* model = AddModel("house", {12, 7});
    CFakeLightMapSet set;
    set.AddProxy("p1", MakeWorldMesh(7, Vec3(0, 5, 0)));
    model->m_lmap = &set;
    // With a second model in the scene the binding has to choose by name, and the entries are
    // compared across models.
    AddModel("shed", {5});
    ASSERT_EQ(Build(), 1);
    for (int binary : {0, 1}) {
        const std::string written = WriteSubdivision(*m_subdivision, binary);
        CWorldRenderSubdivImpl read;
        ASSERT_EQ(ReadSubdivision(read, written, binary), 1) << binary;
        // Bind turns the names from the record back into pointers, which is why mesh, proxy and
        // model can be compared directly below.
        ASSERT_EQ(read.Bind(m_scene.get()), 1);
        ASSERT_EQ(read.GetEntries().size(), m_subdivision->GetEntries().size());
        for (size_t i = 0; i < read.GetEntries().size(); ++i) {
            const auto& a = read.GetEntries()[i];
            const auto& b = m_subdivision->GetEntries()[i];
            EXPECT_EQ(a.mesh, b.mesh);
            EXPECT_EQ(a.lmap_proxy, b.lmap_proxy);
            EXPECT_EQ(a.flags, b.flags);
            EXPECT_EQ(a.model.Get(), b.model.Get());
        }
        // Writing the bound copy again must give the same bytes, which covers the parts of the
        // record that the entry comparison leaves out.
        EXPECT_EQ(WriteSubdivision(read, binary), written);
    }
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(WorldRenderSubdivTest, TheHelperBindsAfterTheLoadOrDropsWhatCannotBind)
{
    const struct {
        const char* what;
        int binary;
        std::string error;  // empty: binds
    } cases[] = {
        {"unchanged", 0, ""},
        {"unchanged binarized", 1, ""},
        {"renamed model", 0, "World r-subdiv: cannot find model \"house\""},
        {"part gone", 1, "World r-subdiv: cannot bound \"house\"::\"p1\""},
        {"proxy gone", 0, "World r-subdiv: cannot bound lmap-proxy \"house\"::\"p1\""},
        {"part shrunk", 1, "World r-subdiv: \"house\"::\"p0\" has 9 vertices, an element uses vertex"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The loop runs over a copy because Destroy changes the scene's own list. It removes the
        // model and helper of the previous case, so each case finds a single "house".
        for (CSceneObject* object : std::vector<CSceneObject*>(m_scene->m_objects))
            Destroy(object);
        CWorldModel* model = AddModel("house", {12, 7});
        CFakeLightMapSet set;
        set.AddProxy("p1", MakeWorldMesh(7, Vec3(0, 5, 0)));
        model->m_lmap = &set;
        ASSERT_EQ(Build(), 1);
        // The record is saved and read while the model is whole; the damage below comes
        // afterwards, so the names in the record no longer fit the scene at bind time.
        CWrldSubdivHelper* helper = LoadHelper(c.binary);
        const std::string what = c.what;
        if (what == "renamed model")
            model->SetName("manor");
        if (what == "part gone")
            model->m_parts.pop_back();
        if (what == "proxy gone")
            set.m_proxies[0].valid = false;
        if (what == "part shrunk") {
            // Three triangles have 9 vertices, while the saved elements were built for 12
            // triangles and use vertices up to index 35.
            m_meshes.push_back(MakeWorldMesh(3, Vec3(0, 0, 0)));
            model->m_parts[0].mesh = m_meshes.back().get();
        }
        // Earlier messages are thrown away so that the check below sees only those of the bind.
        TakeErrors();
        helper->PostSceneLoad();
        const std::string errors = TakeErrors();
        if (c.error.empty()) {
            EXPECT_EQ(errors, "");
            ASSERT_NE(helper->GetSubdivision(), nullptr);
            EXPECT_EQ(FindWorldRenderSubdiv(m_scene.get()), helper->GetSubdivision());
            EXPECT_EQ(helper->GetSubdivision()->GetEntries().size(), 2u);
        } else {
            EXPECT_THAT(errors, HasSubstr(c.error));
            EXPECT_THAT(errors,
                        HasSubstr("World rendering subdiv: error linking subdivision - structure must be rebuilded"));
            // After a failed bind the helper holds nothing, so callers of GetSubdivision must
            // expect null.
            EXPECT_EQ(helper->GetSubdivision(), nullptr);
        }
    }
}

TEST_F(WorldRenderSubdivTest, AnEmptyModelNameFailsTheBindSilentlyAndTheHelperDropsIt)
{
    AddModel("house", {6});
    ASSERT_EQ(Build(), 1);
    std::string text = WriteSubdivision(*m_subdivision, 0);
    // The one entry written without its model: the reader skips its node name and flags.
    const size_t at = text.rfind("\"house\"");
    ASSERT_NE(at, std::string::npos);
    // Everything from the last mention of the model is cut and replaced by an empty name and the
    // closing brace, so the text still reads as a complete record.
    text = text.substr(0, at) + "\"\"\n}\n";
    CWorldRenderSubdivImpl read;
    ASSERT_EQ(ReadSubdivision(read, text, 0), 1);
    ASSERT_EQ(read.GetEntries().size(), 1u);
    TakeErrors();
    // The read succeeds and only the bind fails, without a message, unlike a name that is given
    // but not found.
    EXPECT_EQ(read.Bind(m_scene.get()), 0);
    EXPECT_EQ(TakeErrors(), "");

    auto* helper = Make<CWrldSubdivHelper>(CWrldSubdivHelper::kName);
    helper->SetSubdivision(std::make_unique<CWorldRenderSubdivImpl>());
    // The record goes straight into the helper's own subdivision, leaving PostSceneLoad as the
    // step that binds and drops it.
    ASSERT_EQ(ReadSubdivision(*helper->GetSubdivision(), text, 0), 1);
    helper->PostSceneLoad();
    EXPECT_EQ(helper->GetSubdivision(), nullptr);
    EXPECT_THAT(TakeErrors(), Not(HasSubstr("cannot find model")));
}

TEST_F(WorldRenderSubdivTest, RecordsWithTokensOfTheWrongKindFailTheRead)
{
    AddModel("house", {6});
    ASSERT_EQ(Build(), 1);
    const std::string good = WriteSubdivision(*m_subdivision, 0);
    // The bad records hold a letter in place of a number, a string in place of a number, a
    // negative number, and a good record with its last three characters cut off.
    for (const std::string& bad : {std::string("{ 1 0 x }"), std::string("{ 1 0 1 \"house\" \"p0\" }"),
                                   std::string("{ 1 0 -1 }"), good.substr(0, good.size() - 3)}) {
        CWorldRenderSubdivImpl read;
        EXPECT_EQ(ReadSubdivision(read, bad, 0), 0) << bad;
        // A failed read must leave the subdivision empty; the cut record fails only near its end,
        // so whatever was read before that has to be discarded.
        EXPECT_TRUE(read.GetEntries().empty());
        EXPECT_EQ(read.GetDrawMesh(), nullptr);
    }
}

}  // namespace
}  // namespace scene_test
