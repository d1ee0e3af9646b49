// The scene's static occluders over a recording render device: the compact
// mesh welds the occluder parts of occluder models under their transforms,
// draws in one call, keeps the 16-bit limit, writes and reads its block and
// refuses blocks that do not fit their counts; the occluder tree answers the
// occluders in view nearest subtree first, skips deleted ones and stops at
// 2048.
#include "device_scene_fixture.h"

#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "game/camera/camera.h"
#include "render/buffers/index_buffer.h"
#include "render/buffers/vertex_buffer.h"
#include "scene/helper/static_occluders.h"
#include "scene/helper/static_occluders_mesh.h"
#include "scene/helper/vis_helper.h"
#include "foundation/rtti/link_lists.h"
#include "mesh/subdiv/cache_table.h"
#include "scene/graph/scene_factory.h"
#include "scene/helper/zone.h"

#include <gmock/gmock.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace scene_test {
namespace {

using testing::HasSubstr;

using scene_support::COccluderMesh;
using scene_support::COccluderNode;

// Drives the occluder classes with small nodes and checks counts, buffer bytes, recorded device
// calls and logged errors. Two separate marks steer the outcome: a node's occluder model decides
// whether its parts go into the compact mesh, while the SCENE_OBJECT_STATIC_OCCLUDER flag decides
// whether it gets a record in the tree. Nodes must be in the world before Init, Build or
// RebuildStaticOccluders runs, since the results are a snapshot of that moment. The block tests
// pass written text or binary bytes back through ReadBlock, and the last tests repeat the round
// trip through the record of a visibility helper that holds the occluders.
class StaticOccludersTest : public DeviceSceneTest {
protected:
    COccluderNode* Occluder(const char* name, const Vec3& offset)
    {
        // The node is made without parts, so it enters the tree by its flag but adds no triangles
        // to the compact mesh unless a test gives it some.
        COccluderNode* node = Node(name, offset);
        node->SetSysFlags(node->GetSysFlags() | SCENE_OBJECT_STATIC_OCCLUDER);
        return node;
    }
    static std::vector<float> Positions(CSceneStaticOccludersMeshImpl& mesh)
    {
        // A vertex is three packed floats, so the result holds x, y, z in turn, 12 bytes per
        // vertex.
        std::vector<uint8_t> bytes;
        EXPECT_EQ(mesh.GetVertexBuffer()->CopyOut(&bytes), 1);
        std::vector<float> floats(bytes.size() / 4);
        std::memcpy(floats.data(), bytes.data(), bytes.size());
        return floats;
    }
    static std::vector<uint8_t> Bytes(CSceneStaticOccludersMeshImpl& mesh)
    {
        // Vertex bytes come first, then index bytes. A missing buffer adds nothing, so a mesh
        // without buffers gives an empty vector.
        std::vector<uint8_t> all, part;
        if (mesh.GetVertexBuffer() && mesh.GetVertexBuffer()->CopyOut(&part))
            all = part;
        if (mesh.GetIndexBuffer() && mesh.GetIndexBuffer()->CopyOut(&part))
            all.insert(all.end(), part.begin(), part.end());
        return all;
    }
    // Reads the bytes (binary 1: binarized) into the mesh → ReadObject's answer.
    static bool ReadBlock(CSceneStaticOccludersMeshImpl& mesh, const std::string& bytes, int binary)
    {
        // Declared before the stream that is handed its address, so that it is destroyed after the
        // stream.
        CSourceMem source;
        source.SetData(bytes.data(), bytes.size());
        CIStream stream;
        stream.OpenSource("block", &source, nullptr, binary);
        return mesh.ReadObject(&stream, nullptr);
    }
};

TEST_F(StaticOccludersTest, CompactMeshWeldsTheOccluderPartsOfOccluderModelsAndDrawsThemOnce)
{
    Node("left", {0, 0, 0}, {Square()});
    // Shares its left edge with the first square's right edge.
    COccluderNode* right = Node("right", {0, 0, 0}, {Square()});
    // The two transforms must both apply: 0.5 + 0.5 moves the square to x 1..2. With one of them
    // left out its left edge would lie at x 0.5, nothing would weld and there would be 8 vertices.
    right->m_placement = Translation({0.5f, 0, 0});
    right->m_local = Translation({0.5f, 0, 0});
    // This node and the next must leave no trace: the first has a usable part but no occluder
    // model, the second is an occluder model whose parts are one that is no occluder and one null
    // pointer.
    Node("not an occluder model", {5, 0, 0}, {Square()}, 0);
    Node("no occluder part", {9, 0, 0}, {Square(0), nullptr});
    CSceneStaticOccludersMeshImpl mesh(m_core.get());
    ASSERT_TRUE(mesh.Init(m_world.get())) << TakeErrors();
    // Two squares of two triangles each; their 8 corners less the 2 on the shared edge x = 1 leave
    // 6 vertices.
    EXPECT_EQ(mesh.GetNumTriangles(), 4);
    EXPECT_EQ(mesh.GetNumVertices(), 6);
    // Three 16-bit indices make 6 bytes for each of 4 triangles, and 12 bytes go to each of 6
    // vertices: 24 + 72 + 32 = 128 bytes, which the log line shows as 0 kB.
    EXPECT_EQ(mesh.GetMemorySize(), 6 * 4 + 12 * 6 + 32);
    EXPECT_THAT(LogLines(), testing::Contains(testing::MatchesRegex(
                                "Compact occlusion mesh: built in [0-9.]+ second\\(s\\), 4 tris, 6 verts, 0 kB")));
    // A set makes the check independent of the order in which the weld emits vertices. It would
    // hide duplicates, but the vertex count of 6 above already rules them out.
    std::set<std::tuple<float, float, float>> corners;
    const std::vector<float> positions = Positions(mesh);
    for (size_t i = 0; i + 2 < positions.size(); i += 3)
        corners.insert({positions[i], positions[i + 1], positions[i + 2]});
    EXPECT_EQ(corners, (std::set<std::tuple<float, float, float>>{
                           {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}}));

    // Drops what was recorded while the mesh was built, so that the lines below come from Draw
    // alone.
    m_device->ClearJournal();
    ASSERT_TRUE(mesh.Draw(m_device.get()));
    EXPECT_EQ(m_device->Lines("SetStreamSource"), std::vector<std::string>{"SetStreamSource 0 buffer"});
    EXPECT_EQ(m_device->Lines("SetIndices"), std::vector<std::string>{"SetIndices buffer"});
    ASSERT_EQ(m_device->m_draws.size(), 1u);
    EXPECT_EQ(m_device->m_draws[0].call, "DrawIndexedPrimitive");
    EXPECT_EQ(m_device->m_draws[0].kind, int(PRIMITIVE_TRIANGLELIST));
    EXPECT_EQ(m_device->m_draws[0].primitives, 4);
    EXPECT_EQ(m_device->m_draws[0].vertices, 6);

    // After Clear, Draw answers false without touching the device: the draw count stays at the 1
    // from before.
    mesh.Clear();
    EXPECT_FALSE(mesh.Draw(m_device.get())) << "nothing to draw without buffers";
    EXPECT_EQ(m_device->m_draws.size(), 1u);
}

TEST_F(StaticOccludersTest, WithoutOccluderModelsTheMeshIsEmptyAndItsBlockHasNoData)
{
    // The square is a valid occluder part, but the last argument 0 makes the node no occluder
    // model. Init still succeeds, because an empty mesh is a valid result and not an error.
    Node("plain", {0, 0, 0}, {Square()}, 0);
    CSceneStaticOccludersMeshImpl mesh(m_core.get());
    ASSERT_TRUE(mesh.Init(m_world.get()));
    EXPECT_EQ(mesh.GetNumTriangles(), 0);
    EXPECT_EQ(mesh.GetNumVertices(), 0);
    // After the leading 1 and the vertex format 8 come the vertex count, the triangle count and
    // the two marks that say whether vertex and index data follow, here all 0.
    EXPECT_EQ(WrittenBytes(0, [&](COStream& out) { return mesh.WriteObject(&out, nullptr) ? 1 : 0; }),
              "{\n1\n8\n0\n0\n0\n0\n}\n");
}

TEST_F(StaticOccludersTest, SixteenBitIndicesHoldAtMost65535WeldedVertices)
{
    // 65535 distinct corners in 21845 triangles.
    std::vector<Vec3> corners;
    // Column i % 256 and row i / 256 together are unique for each i, so the weld cannot merge any
    // corners and the count stays at exactly 65535.
    for (int i = 0; i < 65535; ++i)
        corners.emplace_back(float(i % 256), float(i / 256), 0.0f);
    CMesh* full = Mesh(corners);
    // One triangle with two corners of the first mesh and one new.
    CMesh* one_more = Mesh({{0, 0, 0}, {1, 0, 0}, {1000, 1000, 0}});
    for (const bool overflow : {false, true}) {
        // Without this the second pass would also see the first pass's node.
        m_world->m_objects.clear();
        Node("big", {0, 0, 0}, overflow ? std::vector<CMesh*>{full, one_more} : std::vector<CMesh*>{full});
        CSceneStaticOccludersMeshImpl mesh(m_core.get());
        // Two of the extra triangle's corners weld onto (0, 0, 0) and (1, 0, 0), so the second
        // pass reaches 65535 + 1 = 65536 vertices, the first count refused. A refused build leaves
        // no vertices behind.
        EXPECT_EQ(mesh.Init(m_world.get()), !overflow);
        EXPECT_EQ(mesh.GetNumVertices(), overflow ? 0 : 65535);
        if (overflow)
            EXPECT_THAT(TakeErrors(), HasSubstr("Compact occlusion mesh: 16bit mesh overflow: 65536 verts, 21846 tris"));
        else
            EXPECT_EQ(TakeErrors(), "");
    }
}

TEST_F(StaticOccludersTest, AWrittenBlockReadsBackToTheSameBuffers)
{
    Node("left", {0, 0, 0}, {Square()});
    // Same x and y as the first square, z 7 apart: the weld has to compare z too, so nothing
    // merges and there are 2 x 4 = 8 vertices and 4 x 3 = 12 indices.
    Node("far", {0, 0, 7}, {Square()});
    CSceneStaticOccludersMeshImpl mesh(m_core.get());
    ASSERT_TRUE(mesh.Init(m_world.get()));
    for (const int binary : {0, 1}) {
        const std::string block = WrittenBytes(binary, [&](COStream& out) { return mesh.WriteObject(&out, nullptr) ? 1 : 0; });
        CSceneStaticOccludersMeshImpl copy(m_core.get());
        ASSERT_TRUE(ReadBlock(copy, block, binary)) << TakeErrors();
        EXPECT_EQ(copy.GetNumTriangles(), 4);
        EXPECT_EQ(copy.GetNumVertices(), 8);
        EXPECT_EQ(Bytes(copy), Bytes(mesh)) << "binary " << binary;
        EXPECT_EQ(copy.GetVertexBuffer()->GetCount(), 8);
        EXPECT_EQ(copy.GetIndexBuffer()->GetCount(), 12);
    }
}

// A mesh block as the writer puts it, with fields a case may spoil.
struct t_block {
    int format = 8;
    int vertices = 3;
    int triangles = 1;
    std::vector<float> positions{0, 0, 1, 0, 1, 0, 1, 0, 0};
    std::vector<uint16_t> indices{0, 1, 2};
    // The announced byte sizes are kept apart from the vectors, so a case can change a size, the
    // data or both. The defaults agree: 3 vertices x 12 bytes = 36, 3 indices x 2 bytes = 6.
    int position_bytes = 36;
    int index_bytes = 6;
    bool indices_follow = true;
    bool cut = false;  // the index block stops after two bytes, without "}"
    bool name_for_count = false;

    std::string Text() const
    {
        return WrittenBytes(0, [&](COStream& out) {
            out.Printf("{\n");
            out.WriteInt(1);
            out.WriteInt(format);
            if (name_for_count) {
                // A string stands where the vertex count belongs, and the text ends there, without
                // a closing brace.
                out.WriteString("three");
                return 1;
            }
            out.WriteInt(vertices);
            out.WriteInt(triangles);
            // Marks that the vertex block follows; the same kind of mark precedes the index block
            // below.
            out.WriteInt(1);
            out.WriteInt(position_bytes);
            out.WriteBytes(positions.data(), int(positions.size() * 4));
            out.WriteInt(indices_follow ? 1 : 0);
            if (indices_follow) {
                out.WriteInt(index_bytes);
                // A cut block still announces index_bytes but delivers one index, so the reader
                // runs out of data inside the block.
                out.WriteBytes(indices.data(), cut ? 2 : int(indices.size() * 2));
            }
            if (!cut)
                out.Printf("}\n");
            return 1;
        });
    }
};

TEST_F(StaticOccludersTest, ABlockThatDoesNotFitItsCountsFailsTheReadAndLeavesNoMesh)
{
    // The unspoiled block must read first; otherwise the failures below could have another cause
    // than the spoiled field.
    CSceneStaticOccludersMeshImpl good(m_core.get());
    ASSERT_TRUE(ReadBlock(good, t_block().Text(), 0)) << TakeErrors();
    EXPECT_EQ(good.GetNumTriangles(), 1);
    EXPECT_EQ(good.GetNumVertices(), 3);
    // In the two byte-count cases size and data agree with each other (8 bytes for 4 indices, 24
    // bytes for 6 floats) and contradict just the counts. With 65536 vertices the 36 bytes are
    // wrong as well, yet the range error is expected, so the counts are tested before the sizes.
    // Index 3 is the first one past vertices 0 to 2.
    const struct {
        const char* what;
        void (*spoil)(t_block&);
        const char* reason;
    } cases[] = {
        {"wrong index byte count", [](t_block& b) { b.index_bytes = 8; b.indices.push_back(0); }, "wrong byte count"},
        {"wrong vertex byte count", [](t_block& b) { b.position_bytes = 24; b.positions.resize(6); }, "wrong byte count"},
        {"another vertex format", [](t_block& b) { b.format = 9; }, "vertex format is not 8"},
        {"an index past the vertices", [](t_block& b) { b.indices[2] = 3; }, "an index past the vertices"},
        {"a block cut short", [](t_block& b) { b.cut = true; }, "block cut short"},
        {"more vertices than 16 bits", [](t_block& b) { b.vertices = 65536; }, "counts out of range"},
        {"indices missing", [](t_block& b) { b.indices_follow = false; }, "a block is missing"},
        {"a name for a count", [](t_block& b) { b.name_for_count = true; }, "syntax error"},
    };
    for (const auto& c : cases) {
        // A fresh block for each case, so that the spoiled fields do not add up.
        t_block block;
        c.spoil(block);
        CSceneStaticOccludersMeshImpl mesh(m_core.get());
        EXPECT_FALSE(ReadBlock(mesh, block.Text(), 0)) << c.what;
        EXPECT_THAT(TakeErrors(), HasSubstr(std::string("Compact occlusion mesh: ") + c.reason)) << c.what;
        EXPECT_EQ(mesh.GetNumTriangles(), 0) << c.what;
        EXPECT_EQ(mesh.GetVertexBuffer(), nullptr) << c.what;
    }
}

TEST_F(StaticOccludersTest, WithoutStaticOccludersThereIsNeitherTreeNorMesh)
{
    // An occluder model with a part but without the static occluder flag. Build succeeds and makes
    // no compact mesh either, although the mesh's own Init would take this node.
    Node("plain", {0, 0, 3}, {Square()});
    CSceneStaticOccludersDAABB occluders(m_core.get());
    EXPECT_EQ(occluders.Build(m_world.get()), 1);
    EXPECT_EQ(occluders.GetTree(), nullptr);
    EXPECT_EQ(occluders.GetCompactMesh(), nullptr);
    CCamera camera;
    const float planes[1][4] = {{0, 0, 1, 0}};
    CSceneStaticOccluders::t_pairs pairs;
    EXPECT_EQ(occluders.GetVisibleOccluders(&camera, planes, 1, &pairs), 1);
    EXPECT_TRUE(pairs.empty());
    // The list starts without storage here, so the query itself reserves room for the full limit,
    // even when it finds nothing.
    EXPECT_GE(pairs.capacity(), size_t(CSceneStaticOccludersDAABB::kMaxVisible));
}

TEST_F(StaticOccludersTest, OccludersInViewComeNearestFirstAndDeletedOnesAreSkipped)
{
    // Created out of distance order, so that the expected answer cannot be the creation order by
    // chance.
    COccluderNode* far = Occluder("far", {0, 0, 30});
    COccluderNode* near = Occluder("near", {0, 0, 2});
    COccluderNode* middle = Occluder("middle", {0, 0, 12});
    Occluder("behind", {0, 0, -10});
    middle->m_parts = {Square()};
    middle->m_occluder_model = 1;
    CSceneStaticOccludersDAABB occluders(m_core.get());
    ASSERT_EQ(occluders.Build(m_world.get()), 1);
    ASSERT_NE(occluders.GetTree(), nullptr);
    ASSERT_NE(occluders.GetCompactMesh(), nullptr);
    // Only the middle node has a part, so the mesh holds one square, while the tree holds nodes
    // without geometry as well.
    EXPECT_EQ(occluders.GetCompactMesh()->GetNumTriangles(), 2);
    CCamera camera;
    camera.SetLookAt(Vec3(0, 0, 0), Vec3(0, 0, 1), 0.0f, nullptr);
    // Normal +z and distance 0 keep what lies at z above 0, which drops the node at z -10 and
    // leaves three.
    const float planes[1][4] = {{0, 0, 1, 0}};  // in front of the eye
    CSceneStaticOccluders::t_pairs pairs;
    occluders.GetVisibleOccluders(&camera, planes, 1, &pairs);
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].first, near);
    EXPECT_EQ(pairs[1].first, middle);
    EXPECT_EQ(pairs[2].first, far);
    EXPECT_LT(pairs[0].second, pairs[1].second);

    // Deleted after the build: skipped, its record keeps the box it had.
    const float middle_min_z = middle->m_min.z;
    // The node leaves the world's list before the fixture lets go of it, so the world keeps no
    // pointer to a freed object.
    m_world->RemoveObject(middle);
    for (auto at = m_objects.begin(); at != m_objects.end(); ++at) {
        if (at->get() == middle) {
            // Erasing invalidates the iterator, so the loop must end right here.
            m_objects.erase(at);
            break;
        }
    }
    pairs.clear();
    occluders.GetVisibleOccluders(&camera, planes, 1, &pairs);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].first, near);
    EXPECT_EQ(pairs[1].first, far);
    // The tree is not rebuilt: the record stays, its object reference reads null and its box is
    // unchanged. The four nodes lie at different z, so the saved minimum picks out one record.
    int stale = 0;
    for (const auto& record : occluders.GetRecords())
        stale += record.object.Get() == nullptr && record.min.z == middle_min_z;
    EXPECT_EQ(stale, 1);
}

TEST_F(StaticOccludersTest, AtMost2048OccludersAreAnswered)
{
    // 2100 occluders in rows of 64, all at z 5 in front of the plane, so the 52 missing from the
    // answer are cut by the limit and not by the view.
    for (int i = 0; i < CSceneStaticOccludersDAABB::kMaxVisible + 52; ++i)
        Occluder("o", {float(i % 64) * 2.0f, float(i / 64) * 2.0f, 5.0f});
    CSceneStaticOccludersDAABB occluders(m_core.get());
    ASSERT_EQ(occluders.Build(m_world.get()), 1);
    CCamera camera;
    const float planes[1][4] = {{0, 0, 1, 0}};
    CSceneStaticOccluders::t_pairs pairs;
    occluders.GetVisibleOccluders(&camera, planes, 1, &pairs);
    EXPECT_EQ(pairs.size(), size_t(CSceneStaticOccludersDAABB::kMaxVisible));
}

// ---- the visibility helper ----

TEST_F(StaticOccludersTest, EveryScenesFactoriesMakeVisibilityHelpersAndZones)
{
    ASSERT_EQ(GetSceneLinkList().Walk(m_world.get()), 0);
    for (const auto& [factory, kind] : {std::pair<const char*, int>{"vis_helper", 6}, {"zone", 11}}) {
        // The pointer owns the created object for one pass; helper below is just a view of it.
        std::unique_ptr<CBaseObject> made(m_world->CreateByFactory(factory));
        auto* helper = dynamic_cast<CHelperObject*>(made.get());
        ASSERT_NE(helper, nullptr) << factory;
        EXPECT_EQ(helper->GetHelperType(), kind) << factory;
        EXPECT_STREQ(helper->GetFactoryName(), factory);
        EXPECT_EQ(helper->GetSceneObjectType(), 7);
    }
}

TEST_F(StaticOccludersTest, AVisHelperRecordWithoutOccludersHasThemBuiltAfterTheLoad)
{
    // An occluder model flagged as a static occluder; the test scene's core has no device, so its
    // compact mesh cannot be made.
    auto* wall = Make<COccluderNode>("wall");
    wall->SetSysFlags(wall->GetSysFlags() | SCENE_OBJECT_STATIC_OCCLUDER);
    wall->m_parts = {Square()};
    // The scene-object record of a visibility helper alone.
    CVisHelper* plain = Make<CVisHelper>("plain");
    // The qualified call bypasses the visibility helper's own WriteRecord, which gives the base
    // part alone. Wrapped by hand in braces after a 1, it forms the older record.
    const std::string object_record =
        WrittenBytes(0, [&](COStream& out) { return plain->CSceneObject::WriteRecord(&out); });
    auto* helper = Make<CVisHelper>("reader");
    ASSERT_EQ(ReadRecord(helper, "{\n1\n" + object_record + "}\n"), 1) << TakeErrors();
    EXPECT_EQ(helper->GetStaticOccluders(), nullptr) << "version 1 keeps no occluders";
    helper->PostSceneLoad();
    auto* occluders = dynamic_cast<CSceneStaticOccludersDAABB*>(helper->GetStaticOccluders());
    ASSERT_NE(occluders, nullptr);
    // The failed compact mesh does not undo the build: the wall's record is there, the mesh
    // pointer is null and the error is logged.
    EXPECT_EQ(occluders->GetRecords().size(), 1u);
    EXPECT_EQ(helper->GetCompactOccluderMesh(), nullptr);
    EXPECT_THAT(TakeErrors(), HasSubstr("Cannot init compact occlusion mesh"));

    // Puts an entry into the cache so that clearing it has something to remove.
    const uint32_t payload[3] = {1, 2, 3};
    helper->GetVisCache()->GetTable().Store(7, 8, payload);
    helper->ClearVisCache();
    EXPECT_EQ(helper->GetVisCache()->GetTable().GetUsedCount(), 0);
    EXPECT_EQ(helper->GetStaticOccluders(), occluders) << "the cache goes, the occluders stay";

    for (const int binary : {0, 1}) {
        const std::string written = WriteRecord(helper, binary);
        auto* copy = Make<CVisHelper>("copy");
        ASSERT_EQ(ReadRecord(copy, written, binary), 1) << TakeErrors();
        ASSERT_NE(copy->GetStaticOccluders(), nullptr) << "the occluders' block was written";
        EXPECT_EQ(copy->GetCompactOccluderMesh(), nullptr);
        EXPECT_TRUE(dynamic_cast<CSceneStaticOccludersDAABB*>(copy->GetStaticOccluders())->GetRecords().empty())
            << "records and tree are built, not read";
        // The occluders object already exists after the read, so PostSceneLoad leaves it as it is,
        // unlike the version 1 case above, where it was null.
        copy->PostSceneLoad();
        EXPECT_TRUE(dynamic_cast<CSceneStaticOccludersDAABB*>(copy->GetStaticOccluders())->GetRecords().empty())
            << "stored occluders are not rebuilt";
    }
    EXPECT_THAT(WriteRecord(helper), testing::StartsWith("{\n2\n"));
    EXPECT_THAT(WriteRecord(helper), testing::EndsWith("1\n{\n1\n0\n}\n}\n"));
    // The string takes the place of the number that precedes the occluders' block, so the read
    // must fail.
    EXPECT_EQ(ReadRecord(Make<CVisHelper>("bad"), "{\n2\n" + object_record + "\"one\"\n}\n"), 0);
}

TEST_F(StaticOccludersTest, AStoredCompactMeshLoadsWithTheVisHelper)
{
    // Supplies the geometry but is not flagged; the wall below is flagged but has no parts. Both
    // are needed, since without a flagged node no compact mesh is built.
    Node("left", {0, 0, 0}, {Square()});
    auto* helper = NewSceneObject<CVisHelper>(m_world.get());
    helper->SetName(CVisHelper::kName);
    m_objects.emplace_back(helper);
    m_world->Store(helper);
    Occluder("wall", {0, 0, 4});
    ASSERT_EQ(helper->RebuildStaticOccluders(), 1);
    ASSERT_NE(helper->GetCompactOccluderMesh(), nullptr);
    for (const int binary : {0, 1}) {
        auto* copy = NewSceneObject<CVisHelper>(m_world.get());
        m_objects.emplace_back(copy);
        ASSERT_EQ(ReadRecord(copy, WriteRecord(helper, binary), binary), 1) << TakeErrors();
        // PostSceneLoad is not called here, so the mesh can come only from the record that was
        // read.
        ASSERT_NE(copy->GetCompactOccluderMesh(), nullptr);
        EXPECT_EQ(Bytes(*copy->GetCompactOccluderMesh()), Bytes(*helper->GetCompactOccluderMesh()));
    }
}

}  // namespace
}  // namespace scene_test
