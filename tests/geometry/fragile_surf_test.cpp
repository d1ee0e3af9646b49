// The fragile surfaces on the recording device: the index-buffer pool's blocks, the container
// build (chunks of connected runs, no container without a fragile material or beyond a block)
// and the container's dump.
#include "foundation/strings/crc32.h"
#include "geometry/fragile/fragile_surf_mgr.h"
#include "geometry/model/sub_mat_table.h"
#include "mesh/meshes/mesh_sys_mem.h"
#include "model_scene_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace geometry_test {
namespace {

constexpr const char* kGlassShader = "{ AI_MATERIAL glass STAGE MTEX BLEND ONE ZERO 0 { } }";
constexpr const char* kStoneShader = "{ AI_MATERIAL stone STAGE MTEX BLEND ONE ZERO 0 { } }";
constexpr uint32_t kPositionsOnly = 0x002;

// A run of triangles sharing edges: triangle j over vertices first + j .. first + j + 2, every
// other one reversed so that neighbours share an edge in opposite directions.
std::vector<uint16_t> Strip(int first, int count)
{
    // Strip(0, 2) gives 0,1,2 and 2,1,3: the shared edge runs from 1 to 2 in the first triangle
    // and from 2 to 1 in the second. A run of count triangles touches count + 2 vertices, so two
    // strips stay unconnected while their vertex ranges do not overlap.
    std::vector<uint16_t> indices;
    for (int j = 0; j < count; ++j) {
        const int a = first + j, b = first + j + 1;
        indices.insert(indices.end(), {uint16_t(j % 2 ? b : a), uint16_t(j % 2 ? a : b), uint16_t(first + j + 2)});
    }
    return indices;
}

class FragileSurfTest : public ModelSceneTest {
protected:
    struct t_part {
        const char* shader;
        std::vector<uint16_t> indices;
    };

    void SetUp() override
    {
        // The base class goes first, because the shaders and the device used below come from it.
        // The material file must be written before LoadMaterials; it makes glass fragile and
        // leaves stone plain.
        ModelSceneTest::SetUp();
        WriteModel("DATA\\MATERIALS\\test.mdef", "glass { is_fragile 1 \"\" }\nstone { }\n");
        m_shaders->LoadMaterials();
        m_mgr = std::make_unique<CFragileSurfMgr>(m_device.get());
    }
    void TearDown() override
    {
        // The manager goes before the meshes it built containers from, and both go before the base
        // class's own teardown, whose device the manager was made on.
        m_mgr.reset();
        m_meshes.clear();
        ModelSceneTest::TearDown();
    }

    // A system-memory mesh of the name whose materials are the parts, in order.
    CMesh* MeshOf(const char* name, const std::vector<t_part>& parts)
    {
        // The parts lie end to end in one index buffer. first_index counts indices, not triangles:
        // with three parts of ten triangles the second starts at index 30, which is triangle 10 of
        // the mesh.
        std::vector<uint16_t> all;
        std::vector<CMesh::t_material> materials;
        for (const t_part& part : parts) {
            CMesh::t_material material;
            material.shader_handle = m_shaders->AddShader(part.shader);
            material.shader = m_shaders->GetShader(material.shader_handle);
            material.first_index = int32_t(all.size());
            material.triangle_count = int32_t(part.indices.size() / 3);
            materials.push_back(material);
            all.insert(all.end(), part.indices.begin(), part.indices.end());
        }
        auto mesh = std::make_unique<CMeshSysMem>();
        // 65536 vertices cover each value a 16-bit index can take, so a part may use any vertex
        // numbers. Positions are never written here; only the indices are filled in.
        EXPECT_EQ(mesh->Create(65536, int(all.size() / 3), kPositionsOnly), 1);
        void* vertices = nullptr;
        uint16_t* indices = nullptr;
        int vertex_count = 0, index_count = 0, stride = 0;
        uint32_t format = 0;
        EXPECT_EQ(mesh->Lock(&vertices, &vertex_count, &indices, &index_count, &stride, &format, 0), 1);
        std::memcpy(indices, all.data(), all.size() * 2);
        mesh->Unlock(0);
        mesh->SetMaterials(materials);
        mesh->SetName(name);
        // The fixture keeps ownership. The plain pointer returned stays valid until TearDown even
        // when the vector grows, since only the owning pointers move.
        m_meshes.push_back(std::move(mesh));
        return m_meshes.back().get();
    }
    CAnimModel* NodeNamed(const char* name)
    {
        CAnimModel* node = NewModel();
        node->SetName(name);
        return node;
    }

    std::unique_ptr<CFragileSurfMgr> m_mgr;
    std::vector<std::unique_ptr<CMesh>> m_meshes;
};

TEST_F(FragileSurfTest, StripBetweenPlainPartsIsOneChunkWithTheStripsIndices)
{
    CMesh* mesh = MeshOf("window", {{kStoneShader, Strip(0, 10)}, {kGlassShader, Strip(20, 10)},
                                    {kStoneShader, Strip(40, 10)}});
    CAnimModel* node = NodeNamed("house");
    TakeLines();
    ASSERT_EQ(m_mgr->GetOrBuild(node, mesh), 1);
    EXPECT_EQ(TakeErrors(), "");
    CFragileSurf* surf = m_mgr->Find(node, mesh);
    ASSERT_NE(surf, nullptr);
    ASSERT_EQ(surf->GetChunks().size(), 1u);
    const CFragileSurf::t_chunk& chunk = surf->GetChunks()[0];
    // Triangle numbers count through the whole mesh: the stone part takes 0 to 9, so the glass
    // strip is 10 to 19, both ends included. Offsets count only the indices copied for the
    // container, so the chunk starts at 0 although the strip starts at index 30 of the mesh.
    EXPECT_EQ(chunk.tri_min, 10);
    EXPECT_EQ(chunk.tri_max, 19);
    EXPECT_EQ(chunk.mat_idx, 1);
    EXPECT_EQ(chunk.ib_offs, 0);
    EXPECT_EQ(chunk.n_indices, 30);

    // The range holds the strip's indices in triangle order.
    int index_size = 0;
    auto* copied = static_cast<const uint16_t*>(m_mgr->GetPool()->LockIB(surf->GetIBBlock(), surf->GetIBFirst(),
                                                                          surf->GetIBLast(), &index_size));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(index_size, 2);
    EXPECT_EQ(std::vector<uint16_t>(copied, copied + 30), Strip(20, 10));
    m_mgr->GetPool()->UnlockIB(surf->GetIBBlock());

    // Only the fragile sub-mesh is flagged in the node's table, which the build made.
    CSubMatTable* table = node->GetSubMatTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Count(), 1);
    // An entry is looked up by sub-mesh index and the mesh's name checksum together; 1 is the
    // glass part's place in the mesh.
    const int entry = table->Find(1, mesh->GetNameCRC());
    ASSERT_GE(entry, 0);
    EXPECT_EQ(table->At(entry).flags, CSubMatTable::ENTRY_FRAGILE);

    // A second ask finds the container and builds nothing.
    EXPECT_EQ(m_mgr->GetOrBuild(node, mesh), 1);
    EXPECT_EQ(TakeLines().find("Build fragile surf container"), std::string::npos);
    EXPECT_EQ(m_mgr->GetContainerCount(), 1);
    // The key comes from the two names alone, so another node and mesh with the same names would
    // share it.
    EXPECT_EQ(CFragileSurfMgr::ContainerKey(node, mesh), Crc32("house") ^ Crc32("window"));
}

TEST_F(FragileSurfTest, SeparatePanesOfOneSubMeshAreSeparateChunksOrderedTwice)
{
    std::vector<uint16_t> panes = Strip(0, 2);
    const std::vector<uint16_t> second = Strip(10, 3);
    panes.insert(panes.end(), second.begin(), second.end());
    // The panes use vertices 0 to 3 and 10 to 14, so no edge joins them although they lie in one
    // sub-mesh. The mesh has 4 + 2 + 3 = 9 triangles.
    CMesh* mesh = MeshOf("panes", {{kGlassShader, Strip(30, 4)}, {kGlassShader, panes}});
    CAnimModel* node = NodeNamed("shop");
    ASSERT_EQ(m_mgr->GetOrBuild(node, mesh), 1);
    CFragileSurf* surf = m_mgr->Find(node, mesh);
    ASSERT_NE(surf, nullptr);
    const auto& chunks = surf->GetChunks();
    ASSERT_GE(chunks.size(), 3u);  // the first sub-mesh's strip and at least one per pane
    int indices = 0;
    // Chunks lie back to back in the container's range, so each offset is the sum of the counts
    // before it. With exactly three chunks of 4, 2 and 3 triangles the offsets would be 0, 12 and
    // 18 and the total 27.
    for (const CFragileSurf::t_chunk& chunk : chunks) {
        EXPECT_EQ(chunk.ib_offs, indices);
        EXPECT_EQ(chunk.n_indices, 3 * (chunk.tri_max - chunk.tri_min + 1));
        indices += chunk.n_indices;
    }
    EXPECT_EQ(indices, 3 * 9);
    EXPECT_EQ(surf->GetIBLast() - surf->GetIBFirst() + 1, indices);
    // Each ordering is a list of chunk numbers: entry i names the chunk that comes i-th by
    // material or by last triangle. Equal neighbours are allowed, as both panes have material 1.
    for (size_t i = 1; i < chunks.size(); ++i) {
        EXPECT_LE(chunks[size_t(surf->GetMatOrder()[i - 1])].mat_idx, chunks[size_t(surf->GetMatOrder()[i])].mat_idx);
        EXPECT_LE(chunks[size_t(surf->GetTriOrder()[i - 1])].tri_max, chunks[size_t(surf->GetTriOrder()[i])].tri_max);
    }
    EXPECT_EQ(node->GetSubMatTable()->Count(), 2);
}

TEST_F(FragileSurfTest, NoContainerWithoutFragileMaterialOrBeyondOneBlock)
{
    CMesh* plain = MeshOf("wall", {{kStoneShader, Strip(0, 4)}});
    // 21846 triangles: 65538 indices, two more than a block holds.
    CMesh* huge = MeshOf("facade", {{kGlassShader, Strip(0, 21846)}});
    CAnimModel* node = NodeNamed("block");
    TakeLines();
    for (int ask = 0; ask < 2; ++ask) {
        EXPECT_EQ(m_mgr->GetOrBuild(node, plain), 0);
        EXPECT_EQ(m_mgr->Find(node, plain), nullptr);
    }
    EXPECT_EQ(node->GetSubMatTable(), nullptr);
    EXPECT_EQ(m_mgr->GetOrBuild(node, huge), 0);
    EXPECT_EQ(m_mgr->Find(node, huge), nullptr);
    EXPECT_EQ(m_mgr->GetContainerCount(), 0);
    EXPECT_EQ(m_mgr->GetPool()->GetBlockCount(), 0);
    const std::string lines = TakeLines();
    // The split into chunks comes before the allocation, so its line is there while the later one
    // is not. Finding no room is not reported as an error.
    EXPECT_EQ(lines.find("Num chunks"), std::string::npos) << lines;  // failed at the allocation
    EXPECT_NE(lines.find("SpatialSplitChunks: 1 chunk(s)"), std::string::npos) << lines;
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(FragileSurfTest, DumpListsChunksAndBothOrderings)
{
    // The pane with the higher vertex numbers comes first in the sub-mesh. Chunks follow the order
    // of triangles, not of vertices, so it becomes triangles 1 and 2 and the lone triangle becomes
    // 3.
    std::vector<uint16_t> panes = Strip(10, 2);
    const std::vector<uint16_t> first = Strip(0, 1);
    panes.insert(panes.end(), first.begin(), first.end());
    CMesh* mesh = MeshOf("glass", {{kGlassShader, Strip(20, 1)}, {kGlassShader, panes}});
    CAnimModel* node = NodeNamed("frame");
    ASSERT_EQ(m_mgr->GetOrBuild(node, mesh), 1);
    CBaseObject out;
    // Drops what the build printed, so that the comparison sees the dump alone.
    TakeLines();
    m_mgr->Find(node, mesh)->Dump(&out);
    EXPECT_EQ(TakeLines(), "3 chunk(s)\n"
                           "mat_idx 0, tri_min 0, tri_max 0, ib_offs 0, n_indices 3\n"
                           "mat_idx 1, tri_min 1, tri_max 2, ib_offs 3, n_indices 6\n"
                           "mat_idx 1, tri_min 3, tri_max 3, ib_offs 9, n_indices 3\n"
                           "mat-idx ordering\n"
                           "0 [mat_idx#0]\n"
                           "1 [mat_idx#1]\n"
                           "2 [mat_idx#1]\n"
                           "tri-idx ordering\n"
                           "0 [tri_range <0,0>]\n"
                           "1 [tri_range <1,2>]\n"
                           "2 [tri_range <3,3>]\n");
}

// The pool on the device: allocations within a block, at most four blocks, and a block that goes
// with its last range (also when a container is destroyed).
TEST_F(FragileSurfTest, PoolBlocksComeAndGoWithTheirRanges)
{
    CFragileIBPool* pool = m_mgr->GetPool();
    int first = -1, last = -1;
    EXPECT_EQ(pool->AllocIB(65537, &first, &last), 0);
    EXPECT_EQ(pool->CanHold(1 << 20), 1);
    int blocks[4] = {};
    for (int& block : blocks) {
        // A whole block is asked for each time, so no range fits beside an earlier one and each
        // call has to open a new block.
        block = pool->AllocIB(65536, &first, &last);
        EXPECT_NE(block, 0);
        EXPECT_EQ(first, 0);
        EXPECT_EQ(last, 65535);
    }
    EXPECT_EQ(pool->GetBlockCount(), 4);
    EXPECT_EQ(pool->AllocIB(3, &first, &last), 0);
    for (int block : blocks)
        EXPECT_EQ(pool->ReleaseIB(block, 0, 65535), 1);
    EXPECT_EQ(pool->GetBlockCount(), 0);
    EXPECT_EQ(pool->ReleaseIB(blocks[0], 0, 2), 0);

    auto one = std::make_unique<CFragileSurf>(pool);
    auto two = std::make_unique<CFragileSurf>(pool);
    // Each surface holds one chunk of three indices. Both fit one block, so the second range
    // starts at 3, right behind 0 to 2.
    ASSERT_EQ(one->Fill({{0, 0, 0, 0, 3}}, {0, 1, 2}), 1);
    ASSERT_EQ(two->Fill({{0, 0, 0, 0, 3}}, {3, 4, 5}), 1);
    EXPECT_EQ(one->GetIBBlock(), two->GetIBBlock());
    EXPECT_EQ(two->GetIBFirst(), 3);
    // Destroying a surface gives its range back to the pool it was made with, so the pool must
    // outlive it. The block stays while the other surface's range is in it.
    one.reset();
    EXPECT_EQ(pool->GetBlockCount(), 1);
    two.reset();
    EXPECT_EQ(pool->GetBlockCount(), 0);
}

}  // namespace
}  // namespace geometry_test
