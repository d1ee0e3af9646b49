// Light-map nodes and their proxy meshes over a small proxy-mesh manager: the
// node and proxy records of every version, part binding by name, locking
// through the world subdivision's view, and binds that fail.
#include "geometry/lightmap/lmap_proxy_mesh.h"
#include "geometry/lightmap/mesh_lmap.h"
#include "lmap_fixture.h"

#include "anim/anim_engine.h"
#include "anim/anim_object.h"
#include "core/refobj/ref_obj_server.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/test_core.h"
#include "mesh/meshes/mesh_sys_mem.h"
#include "scene/object/geometry_node.h"
#include "support/anim/test_manim_server.h"
#include "support/render/recording_rend_device.h"
#include "support/scene/test_scene.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using lmap_test::kIndices;
using lmap_test::kVertices;

// The model that owns the node: its animated object has the one part "Body".
class CLMapOwner : public CGeometryNode {
public:
    explicit CLMapOwner(CScene* scene) : CGeometryNode(scene) {}
    int GetLocalBounds(Vec3*, Vec3*) override { return 0; }
    int RayPick(t_trace_query&) override { return 0; }
    int CollideShape(t_collide_query&) override { return 1; }
    int GetRenderAtoms(CRenderAtomRequest*) override { return 1; }
    CAnimObject* GetAnimObject() override { return m_object.get(); }

    // Owned here and lent out by GetAnimObject, so it has to be set before a node reads a record
    // that names a part.
    std::unique_ptr<CAnimObject> m_object;
};

// Counts the chunk unlocks that reach the device.
class CCountingDevice : public CRecordingRendDevice {
public:
    int UnlockVertexBuffer(t_vb_record* record) override
    {
        // Counted first, then passed on, so that the recording device's own bookkeeping goes on as
        // usual.
        ++m_vb_unlocks;
        return CRecordingRendDevice::UnlockVertexBuffer(record);
    }
    int UnlockIndexBuffer(t_ib_record* record) override
    {
        ++m_ib_unlocks;
        return CRecordingRendDevice::UnlockIndexBuffer(record);
    }
    int m_vb_unlocks = 0, m_ib_unlocks = 0;
};

// A version 4 proxy record: the subsets' fields, then the ranges.
std::string Proxy(const std::string& subsets, int subset_count, const std::string& ranges)
{
    // The ranges are the vertex count, vertex chunk and first vertex, then the index count, index
    // chunk and first index. The space at the end keeps the record apart from whatever a caller
    // appends.
    return "4 " + std::to_string(subset_count) + " " + subsets + " " + ranges + " ";
}

// Two subsets (triangles 0-1 on page 0, triangle 2 on page 1) over 6 vertices from vertex 4 and 9
// indices from index 3 of chunks 0.
const std::string kGoodProxy = Proxy("0 0 2 4 9 1 0 0   1 6 1 4 6 0 0 0", 2, "6 0 4 9 0 3");

// Fixture with a node whose owner has the part Body, and a manager loaded with one vertex and one
// index chunk. Read runs a text record through the node; tests that need vertex data then bind the
// node to the manager. Lines hands over the logged text and empties the log.
class MeshLMapTest : public KernelCoreTest {
protected:
    void SetUp() override
    {
        KernelCoreTest::SetUp();
        // The animated object below is made through this core, so its engine is set first.
        m_core_anim.m_anim = &m_engine;
        auto* mesh = new CMeshSysMem(&m_meshes);
        std::vector<CMesh::t_material> materials(2);
        // Material 1 alone gets a count, so the 7 tells which material a look-up returned.
        materials[1].triangle_count = 7;
        mesh->SetMaterials(materials);
        m_owner.m_object.reset(CAnimObject::CreateFromMeshes(&m_core_anim, {mesh}, "Body"));
        ASSERT_NE(m_owner.m_object, nullptr);
        ASSERT_EQ(lmap_test::ReadBytes(lmap_test::t_geometry_body().Bytes(), 1,
                                       [&](CIStream* in) { return m_mgr.Load(in); }),
                  1);
        // Messages from the set-up are dropped, so that a test finds its own.
        m_console.m_lines.clear();
    }

    int Read(const std::string& text)
    {
        return lmap_test::ReadBytes(text, 0, [&](CIStream* in) { return m_node.Read(in); });
    }
    std::string Lines()
    {
        std::string all;
        for (const auto& line : m_console.m_lines)
            all += line.second + "\n";
        m_console.m_lines.clear();
        return all;
    }

    // Members that are given another's address stand below it: the manager below the device, the
    // owner below the scene, the node below the owner. They are then destroyed in the reverse
    // order, users first.
    CMultiFileSystem m_files{nullptr};
    CAnimEngine m_engine{&m_files};
    CTestAnimCore m_core_anim;
    CRefObjServer m_meshes;
    CCountingDevice m_device;
    CLMapProxyMeshMgr m_mgr{&m_device, kVertices, kIndices, CLMapProxyMeshMgr::kVertexFormat};
    scene_support::CTestScene m_scene;
    CLMapOwner m_owner{&m_scene};
    CMeshLMap m_node{&m_owner};
};

TEST_F(MeshLMapTest, NodeVersionOneKeepsTheSettingAndWritesVersionTwo)
{
    // Version 1 has no setting field: after the version come the entry count and the part name,
    // and the setting reads as 2.
    ASSERT_EQ(Read("1 1 \"Body\" " + kGoodProxy), 1);
    EXPECT_EQ(m_node.GetSetting(), 2);
    // In version 2 the setting is the third number, here 9.
    ASSERT_EQ(Read("2 1 9 \"Body\" " + kGoodProxy), 1);
    EXPECT_EQ(m_node.GetSetting(), 9);

    // 9 differs from the 2 that version 1 gives, so finding it again proves that the setting is in
    // the written record.
    const std::string written = lmap_test::WriteBytes([&](COStream* out) { return m_node.Write(out); }, 0);
    CMeshLMap again(&m_owner);
    ASSERT_EQ(lmap_test::ReadBytes(written, 0, [&](CIStream* in) { return again.Read(in); }), 1);
    EXPECT_EQ(again.GetSetting(), 9);
    ASSERT_EQ(again.GetEntries().size(), 1u);
    const CLMapProxyMesh& proxy = *again.GetEntries()[0]->proxy;
    ASSERT_EQ(proxy.GetSubsets().size(), 2u);
    // Subset 1 starts at index 6, because the two triangles of subset 0 take indices 0 to 5.
    EXPECT_EQ(proxy.GetSubsets()[1].first_index, 6);
    EXPECT_EQ(proxy.GetSubsets()[1].page, 1);
    EXPECT_EQ(std::vector<int>({proxy.GetVertexCount(), proxy.GetVertexChunk(), proxy.GetFirstVertex(),
                                proxy.GetIndexCount(), proxy.GetIndexChunk(), proxy.GetFirstIndex()}),
              std::vector<int>({6, 0, 4, 9, 0, 3}));
}

TEST_F(MeshLMapTest, OlderProxyVersionsDefaultTheirFields)
{
    // From version 2 on, each version adds one field to the subset: the material, then the tag,
    // then the flag. A field that the version lacks reads as 0.
    struct t_case {
        int version;
        const char* subset;  // page, first index, triangles, lowest, highest, then by version
        int material, tag, flag;
    } cases[] = {
        {1, "3 6 1 4 6", 0, 0, 0},
        {2, "3 6 1 4 6 7", 7, 0, 0},
        {3, "3 6 1 4 6 7 8", 7, 8, 0},
        {4, "3 6 1 4 6 7 8 9", 7, 8, 9},
    };
    for (const t_case& c : cases) {
        const std::string record = "2 1 0 \"Body\" " + std::to_string(c.version) + " 1 " + c.subset + " 6 0 4 9 0 3";
        ASSERT_EQ(Read(record), 1) << c.version;
        const CLMapProxyMesh::t_subset& subset = m_node.GetEntries()[0]->proxy->GetSubsets()[0];
        EXPECT_EQ(std::vector<int>({subset.page, subset.first_index, subset.triangle_count, subset.min_vertex,
                                    subset.max_vertex, subset.material, subset.tag, subset.flag}),
                  std::vector<int>({3, 6, 1, 4, 6, c.material, c.tag, c.flag}))
            << c.version;
    }
    // Values wider than a field are truncated to its width.
    ASSERT_EQ(Read("2 1 0 \"Body\" 4 1 65537 6 1 4 6 7 8 257 6 0 4 9 0 3"), 1);
    // 65537 is 0x10001 and 257 is 0x101: with the upper bits dropped, both leave 1.
    EXPECT_EQ(m_node.GetEntries()[0]->proxy->GetSubsets()[0].page, 1);
    EXPECT_EQ(m_node.GetEntries()[0]->proxy->GetSubsets()[0].flag, 1);
}

TEST_F(MeshLMapTest, BrokenRecordsFail)
{
    // The fifth record ends where the first index should stand. The fourth announces two billion
    // subsets with three numbers behind it.
    const char* records[] = {
        "2 1",                                 // the setting is missing
        "2 1 0 Body 4 0 6 0 4 9 0 3",          // the part name is not a STRING
        "2 1 0 \"Body\" 4 -1 6 0 4 9 0 3",    // a negative subset count
        "2 1 0 \"Body\" 4 2000000000 0 0 1",  // more subsets than the record holds
        "2 1 0 \"Body\" 4 0 6 0 4 9 0",        // a range is missing
        "2 -1 0",                              // a negative entry count
    };
    for (const char* record : records)
        EXPECT_EQ(Read(record), 0) << record;
    // Empties the log, so the message found below comes from the next record.
    Lines();
    // This record is complete; it fails because the owner has no part called Leg.
    EXPECT_EQ(Read("2 1 0 \"Leg\" " + kGoodProxy), 0);
    EXPECT_NE(Lines().find("Cannot bound subnode \"Leg\""), std::string::npos);
}

TEST_F(MeshLMapTest, PartsBindWithoutRegardToCaseButAreFoundExactly)
{
    ASSERT_EQ(Read("2 1 0 \"BODY\" " + kGoodProxy), 1);
    // The entry goes by the part's name, not by the record's spelling: read as BODY, it is found
    // as Body.
    EXPECT_NE(m_node.FindSubnodeProxy("Body"), nullptr);
    EXPECT_EQ(m_node.FindSubnodeProxy("BODY"), nullptr);
    // FindProxy gives the entry's index, or -1 when no name matches.
    EXPECT_EQ(m_node.FindProxy("body"), -1);
    EXPECT_EQ(m_node.FindProxy("Body"), 0);
    // The proxy points at the part's own mesh, not at a copy.
    EXPECT_EQ(m_node.GetEntries()[0]->proxy->GetMesh(), m_owner.m_object->GetParts()[0]->mesh);
}

TEST_F(MeshLMapTest, SubsetsAndElementsOfTriangles)
{
    ASSERT_EQ(Read("2 1 0 \"Body\" " + kGoodProxy), 1);
    CLMapProxyMesh& proxy = *m_node.GetEntries()[0]->proxy;
    EXPECT_EQ(proxy.GetTriangleCount(), 3);
    // Triangles 0 and 1 fall in subset 0 and triangle 2 in subset 1; 3 is past the end and, like
    // -1, gives -1.
    EXPECT_EQ(std::vector<int>({proxy.FindSubset(0), proxy.FindSubset(1), proxy.FindSubset(2), proxy.FindSubset(3),
                                proxy.FindSubset(-1)}),
              std::vector<int>({0, 0, 1, -1, -1}));
    // An element is the subset's number within its proxy, so triangle 2 of proxy 0 gives 1.
    EXPECT_EQ(m_node.GetTriangleElement(0, 2), 1);
    // Subset 0 names material 1 of the part mesh; a proxy index outside the set finds nothing.
    ASSERT_NE(m_node.GetElementMaterial(0, 0), nullptr);
    EXPECT_EQ(m_node.GetElementMaterial(0, 0)->triangle_count, 7);
    // The proxy has two subsets, so 2 is the first element past them.
    EXPECT_EQ(m_node.GetElementMaterial(0, 2), nullptr);
    EXPECT_EQ(m_node.GetElementMaterial(1, 0), nullptr);
    EXPECT_EQ(m_node.IsProxyValid(1), 0);
}

TEST_F(MeshLMapTest, NestedLocksShareAddressesAndOnlyTheLastUnlockReleases)
{
    ASSERT_EQ(Read("2 1 0 \"Body\" " + kGoodProxy), 1);
    ILightMapNodeSet::t_geometry view;
    EXPECT_EQ(m_node.AcquireGeometry(0, &view), 0);  // not bound yet
    // Reading stores chunk numbers; binding looks up their handles in the manager, and the
    // geometry can be locked from then on.
    m_node.BindProxies(&m_mgr);
    ASSERT_EQ(m_node.GetEntries().size(), 1u);
    CLMapProxyMesh& proxy = *m_node.GetEntries()[0]->proxy;
    EXPECT_EQ(proxy.GetVB(), m_mgr.GetVBHandle(0));

    ILightMapNodeSet::t_geometry second;
    ASSERT_EQ(m_node.AcquireGeometry(0, &view), 1);
    ASSERT_EQ(m_node.AcquireGeometry(0, &second), 1);
    const uint8_t* chunk = m_device.GetBufferMemory(m_mgr.GetVBHandle(0));
    // The view starts at the chunk's first vertex, not at the proxy's first vertex 4, because the
    // indices count from the start of the chunk.
    EXPECT_EQ(view.vertices, chunk);
    EXPECT_EQ(second.vertices, view.vertices);
    EXPECT_EQ(second.indices, view.indices);
    // The indices, in contrast, start at the proxy's own first index, three 16-bit entries into
    // the chunk.
    EXPECT_EQ(view.indices, reinterpret_cast<const uint16_t*>(m_device.GetBufferMemory(m_mgr.GetIBHandle(0))) + 3);
    // The vertex count covers the vertices before the proxy's as well: 4 + 6 = 10.
    EXPECT_EQ(std::vector<int>({view.vertex_count, view.index_count, view.stride, int(view.format)}),
              std::vector<int>({10, 9, 32, 0xC09}));
    EXPECT_EQ(view.indices[0], 3);  // index 3 of the chunk

    // The set-up may have unlocked buffers already, so the counts are compared with this starting
    // point and not with 0.
    const int vb_unlocks = m_device.m_vb_unlocks, ib_unlocks = m_device.m_ib_unlocks;
    // One of the two locks is still held, so this release succeeds without reaching the device.
    EXPECT_EQ(m_node.ReleaseGeometry(0), 1);
    EXPECT_EQ(std::vector<int>({m_device.m_vb_unlocks, m_device.m_ib_unlocks}),
              std::vector<int>({vb_unlocks, ib_unlocks}));
    EXPECT_EQ(m_node.ReleaseGeometry(0), 1);
    EXPECT_EQ(std::vector<int>({m_device.m_vb_unlocks, m_device.m_ib_unlocks}),
              std::vector<int>({vb_unlocks + 1, ib_unlocks + 1}));
    // No lock is left, so a third release answers 0.
    EXPECT_EQ(m_node.ReleaseGeometry(0), 0);
}

TEST_F(MeshLMapTest, OneFailedBindDropsEveryEntry)
{
    // The chunks hold 64 vertices and 192 indices. 8 vertices from 60 would need 68, and 9 indices
    // from 190 would need 199. A subset of 2 triangles from index 6 ends at 6 + 2 x 3 = 12, past
    // the proxy's 9 indices. Vertex 64 is one past the last, 63.
    struct t_case {
        const char* what;
        std::string proxy;
        const char* error;
    } cases[] = {
        {"missing vertex chunk", Proxy("", 0, "6 3 4 9 0 3"), "Cannot get VB handle #3"},
        {"missing index chunk", Proxy("", 0, "6 0 4 9 2 3"), "Cannot get IB handle #2"},
        {"vertices past the chunk", Proxy("", 0, "8 0 60 9 0 3"), "outside"},
        {"negative first vertex", Proxy("", 0, "6 0 -1 9 0 3"), "outside"},
        {"indices past the chunk", Proxy("", 0, "6 0 4 9 0 190"), "outside"},
        {"subset past the indices", Proxy("0 6 2 4 9 0 0 0", 1, "6 0 4 9 0 3"), "outside"},
        {"subset vertex past the chunk", Proxy("0 0 1 4 64 0 0 0", 1, "6 0 4 9 0 3"), "outside"},
        {"subset vertices reversed", Proxy("0 0 1 9 4 0 0 0", 1, "6 0 4 9 0 3"), "outside"},
    };
    for (const t_case& c : cases) {
        // The good entry comes first, so an empty list afterwards shows that it was dropped along
        // with the broken one. Read still answers 1, as the ranges are held against the chunks
        // when binding.
        ASSERT_EQ(Read("2 2 0 \"Body\" " + kGoodProxy + "\"Body\" " + c.proxy), 1) << c.what;
        // The answer is 1 even when a bind fails; the empty list and the log tell of the failure.
        EXPECT_EQ(m_node.BindProxies(&m_mgr), 1);
        EXPECT_TRUE(m_node.GetEntries().empty()) << c.what;
        EXPECT_NE(Lines().find(c.error), std::string::npos) << c.what;
    }
    // Binding again only repeats the look-ups.
    ASSERT_EQ(Read("2 2 0 \"Body\" " + kGoodProxy + "\"Body\" " + kGoodProxy), 1);
    m_node.BindProxies(&m_mgr);
    // The second call meets proxies that are bound already: both entries stay and nothing is
    // logged.
    m_node.BindProxies(&m_mgr);
    EXPECT_EQ(m_node.GetEntries().size(), 2u);
    EXPECT_EQ(Lines(), "");
}

}  // namespace
