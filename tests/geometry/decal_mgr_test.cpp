// The decal manager: storage in pooled chunks, ageing of unseen sets, the
// frame's render atoms (one per material, ascending material handles) in its
// own buffers on the recording device, the "scene_decals" section read and
// written, and the scene service around it.
#include "../foundation/fs_fixture.h"
#include "../foundation/test_core.h"
#include "support/geometry/lmap_streams.h"
#include "support/geometry/lmap_test_device.h"
#include "support/scene/test_scene.h"

#include "foundation/kernel/output_channels.h"
#include "foundation/strings/crc32.h"
#include "foundation/util/int_hash.h"
#include "geometry/decals/decal_mgr.h"
#include "geometry/decals/decal_render_buffers.h"
#include "geometry/decals/decal_service.h"
#include "mesh/meshes/mesh_sys_mem.h"
#include "mesh/render_atom.h"
#include "render/buffers/vertex_buffer.h"
#include "render/shader/shader_cache.h"
#include "scene/object/helper_object.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using testing::HasSubstr;

// The tests put small triangle fans into a decal manager under (node, mesh) pairs, move its clock
// with Update, draw through Render, and then look at the records, pooled chunks, buffers and
// console lines that result. The fixture builds a fresh core, scene and manager for each test, and
// its helpers pick a pair by two indices, 0 or 1. Drawing depends on earlier calls: Render stamps
// a set with the time of the last Update and gives it out once per frame number. The section tests
// feed text or bytes through Read and Write and compare what the manager holds afterwards.
constexpr const char* kShader = "{ STAGE MTEX BLEND ONE ZERO 0 { } }";
constexpr const char* kMaterialA = "DATA\\SHADERS\\DECALS\\a.shader";
constexpr const char* kMaterialB = "DATA\\SHADERS\\DECALS\\b.shader";

// The light-map tests' files core with its recording device, which can be told to be verbose.
class CDecalTestCore : public CLMapTestCore {
public:
    using CLMapTestCore::CLMapTestCore;
    // The buffer line is logged while a manager is being made, so a test sets this first and then
    // calls MakeManager.
    void SetVerbose(int32_t on) { m_script_vars[CSV_VERBOSE].BindInt("verbose", this, on); }
};

// A triangle fan of n vertices on the plane z = k (u = x, v = y).
struct t_fan {
    std::vector<t_decal_vertex> vertices;
    std::vector<uint16_t> indices;
};
// The vertices zigzag between y = 0 and y = 1, and every triangle starts at vertex 0. A fan of n
// has n - 2 triangles and 3(n - 2) indices: Fan(4) gives 0 1 2, 0 2 3, and Fan(20) gives 54
// indices. Below three vertices there are no indices.
t_fan Fan(int n, float k = 0.0f)
{
    t_fan fan;
    for (int i = 0; i < n; ++i)
        fan.vertices.push_back({float(i), float(i % 2), k, float(i), float(i % 2)});
    for (int i = 1; i + 1 < n; ++i)
        fan.indices.insert(fan.indices.end(), {0, uint16_t(i), uint16_t(i + 1)});
    return fan;
}

class DecalMgrTest : public KernelCoreTest {
protected:
    void SetUp() override
    {
        KernelCoreTest::SetUp();
        // The shader files must be on disk before a test asks GetMaterial for them.
        for (const char* name : {"invalid_shader", "DECALS/a", "DECALS/b"})
            fixture::WriteFile(m_root / (std::string("DATA/SHADERS/") + name + ".shader"), kShader);
        m_core = std::make_unique<CDecalTestCore>(m_root.Path());
        // The manager creates its vertex and index buffers while it is constructed, so the device
        // has to be initialised before MakeManager runs.
        m_core->m_device.Init(640, 480, 0, 0, nullptr, nullptr);
        m_scene = std::make_unique<scene_support::CTestScene>(m_core.get());
        MakeManager();
        // The names have to differ, because a record is found by a key made from the node's and
        // the mesh's names. Two nodes of one name would share their decals.
        for (const char* name : {"wall", "door"}) {
            m_nodes.emplace_back(NewSceneObject<CHelperObject>(m_scene.get()));
            m_nodes.back()->SetName(name);
        }
        for (const char* name : {"front", "back"}) {
            m_meshes.push_back(std::make_unique<CMeshSysMem>());
            m_meshes.back()->SetName(name);
        }
    }
    // The manager goes first because it was given pointers to the scene and the core. The nodes
    // were made in the scene and go before it, and the core outlives them all.
    void TearDown() override
    {
        m_mgr.reset();
        m_nodes.clear();
        m_meshes.clear();
        m_scene.reset();
        m_core.reset();
        KernelCoreTest::TearDown();
    }
    void MakeManager()
    {
        // The old manager is destroyed before the new one is constructed. Assigning straight away
        // would have both alive for a moment, each with its own buffers on the device.
        m_mgr.reset();
        m_mgr = std::make_unique<CDecalMgr>(m_core.get());
        m_mgr->SetScene(m_scene.get());
    }
    // Adds a fan of n vertices under the material to the (node, mesh) pair → AddDecal's answer.
    int Add(int node, int mesh, ShaderHandle material, int n = 4)
    {
        // The fan is gone when Add returns, so the chunks the tests look at later must hold their
        // own copy of it.
        const t_fan fan = Fan(n);
        return m_mgr->AddDecal(m_nodes[node].get(), m_meshes[mesh].get(), material, fan.vertices.data(),
                               int(fan.vertices.size()), fan.indices.data(), int(fan.indices.size()));
    }
    // The visible part of the pair, translated by (dx, 0, 0).
    t_decal_visible_part Part(int node, int mesh, float dx = 0.0f)
    {
        t_decal_visible_part part;
        part.node = m_nodes[node].get();
        part.mesh = m_meshes[mesh].get();
        // Three rows of four, with the translation at the end of each row, so dx is element 3.
        const float world[12] = {1, 0, 0, dx, 0, 1, 0, 0, 0, 0, 1, 0};
        std::copy(world, world + 12, part.world);
        return part;
    }
    // GetRenderDecals over the parts into m_atoms → the atom count (-1 when it answers 0).
    int Render(const std::vector<t_decal_visible_part>& parts, int32_t frame, int capacity = 16)
    {
        int count = 0;
        // The -1 keeps an answer of 0 apart from a successful call that yields no atoms. The
        // capacity must not exceed the 16 elements of m_atoms.
        const int answer = m_mgr->GetRenderDecals(parts.data(), int(parts.size()), m_atoms, &count, capacity, frame);
        return answer ? count : -1;
    }
    uint32_t Key(int node, int mesh) { return CDecalMgr::DecalKey(m_nodes[node].get(), m_meshes[mesh].get()); }
    bool Has(int node, int mesh) { return m_mgr->FindRecord(Key(node, mesh)) != nullptr; }
    // The section body as the manager writes it.
    std::string Written(int binary)
    {
        return lmap_test::WriteBytes([this](COStream* out) { return m_mgr->Write(out); }, binary);
    }
    int Read(const std::string& bytes, int binary)
    {
        return lmap_test::ReadBytes(bytes, binary, [this](CIStream* in) { return m_mgr->Read(in); });
    }
    // Joins the error lines and then empties the whole console record, other colours included, so
    // the next call sees just what was logged in between.
    std::string TakeErrors()
    {
        std::string all;
        for (const auto& [colour, text] : m_console.m_lines)
            if (colour == kColourError)
                all += text + "\n";
        m_console.m_lines.clear();
        return all;
    }

    fixture::TempDir m_root;
    std::unique_ptr<CDecalTestCore> m_core;
    std::unique_ptr<scene_support::CTestScene> m_scene;
    std::unique_ptr<CDecalMgr> m_mgr;
    std::vector<std::unique_ptr<CHelperObject>> m_nodes;
    std::vector<std::unique_ptr<CMeshSysMem>> m_meshes;
    CRenderAtom m_atoms[16];
};

TEST_F(DecalMgrTest, KeysMixTheNodeNameAndXorTheMeshName)
{
    // WangHash32 of the node name's CRC, XOR the mesh name's CRC; a missing name counts 0.
    EXPECT_EQ(CDecalMgr::DecalKey(nullptr, nullptr), WangHash32(0));
    // Both keys hold the same node term, which cancels under XOR: (w ^ front) ^ (w ^ back) = front
    // ^ back.
    EXPECT_EQ(Key(0, 0) ^ Key(0, 1), m_meshes[0]->GetNameCRC() ^ m_meshes[1]->GetNameCRC());
    EXPECT_EQ(m_meshes[0]->GetNameCRC(), Crc32("front"));
    // A mesh without a name adds 0, which leaves the key to the node alone.
    EXPECT_EQ(CMeshSysMem().GetNameCRC(), 0u);
    EXPECT_NE(Key(0, 0), Key(1, 0));
}

TEST_F(DecalMgrTest, MakesItsBuffersAndLogsThemWhenVerbose)
{
    ASSERT_NE(m_mgr->GetRenderVB(), nullptr);
    ASSERT_NE(m_mgr->GetRenderIB(), nullptr);
    EXPECT_EQ(m_mgr->GetRenderVB()->GetCount(), 32768);
    // Five floats: position, u and v. With 32768 vertices that makes 655360 bytes, the 640 kB of
    // the log line below.
    EXPECT_EQ(m_mgr->GetRenderVB()->GetElementSize(), 20);
    EXPECT_EQ(m_mgr->GetRenderIB()->GetCount(), 65536);
    EXPECT_THAT(m_core->m_device.Lines("CreateVertexBuffer"), testing::Contains("CreateVertexBuffer 32768 0x408 0x6"));
    EXPECT_THAT(m_core->m_device.Lines("CreateIndexBuffer"), testing::Contains("CreateIndexBuffer 65536 0x6"));
    m_core->SetVerbose(1);
    // Emptied so that the last line can only come from the manager made next.
    m_console.m_lines.clear();
    MakeManager();
    ASSERT_FALSE(m_console.m_lines.empty());
    EXPECT_THAT(m_console.m_lines.back().second, testing::StartsWith("DecalMgr: initialized render VB : 32768 verts ("));
    EXPECT_THAT(m_console.m_lines.back().second, HasSubstr("), 640 kB"));
}

TEST_F(DecalMgrTest, AppendsBehindTheLastChunkUntilItIsFull)
{
    const ShaderHandle a = m_mgr->GetMaterial(kMaterialA);
    ASSERT_NE(a, 0u);
    ASSERT_EQ(Add(0, 0, a, 20), 1);
    ASSERT_EQ(Add(0, 0, a, 20), 1);
    ASSERT_EQ(Add(0, 0, a, 8), 1);  // 48 vertices, 126 indices: the same chunk
    ASSERT_EQ(Add(0, 0, a, 4), 1);  // 6 indices more do not fit: a new chunk
    // The reference is used again after further AddDecal calls, which lengthen this group's chunk
    // list but leave the group in place.
    const CDecalMgr::t_decal_group& group = m_mgr->FindRecord(Key(0, 0))->set.groups.at(a);
    ASSERT_EQ(group.chunks.size(), 2u);
    EXPECT_EQ(group.chunks[0]->vertex_count, 48);
    EXPECT_EQ(group.chunks[0]->index_count, 126);
    // The first fan has 18 triangles, so its indices fill 0 to 53. Element 54 is the second fan's
    // first index, 0, raised by the 20 vertices already in the chunk.
    EXPECT_EQ(group.chunks[0]->indices[54], 20) << "indices follow the chunk's own vertices";
    EXPECT_EQ(group.chunks[1]->vertex_count, 4);
    EXPECT_EQ(group.chunks[1]->indices[0], 0);
    const t_fan many = Fan(61);  // 65 vertices do not fit either
    // Passing three of the fan's indices leaves the vertex count as the one limit in play: 4 + 61
    // = 65 is over 64, while 6 + 3 = 9 indices would fit.
    ASSERT_EQ(m_mgr->AddDecal(m_nodes[0].get(), m_meshes[0].get(), a, many.vertices.data(), 61, many.indices.data(), 3), 1);
    EXPECT_EQ(group.chunks.size(), 3u);
    // More than a chunk holds, or an index beyond the vertices, is refused whole.
    EXPECT_EQ(Add(0, 0, a, 65), 0);
    const t_fan bad = Fan(3);
    // Three vertices allow the indices 0 to 2, so 3 is the smallest one out of range.
    const uint16_t beyond[3] = {0, 1, 3};
    EXPECT_EQ(m_mgr->AddDecal(m_nodes[0].get(), m_meshes[0].get(), a, bad.vertices.data(), 3, beyond, 3), 0);
    EXPECT_EQ(group.chunks.size(), 3u);
    // The refused triangle's three vertices would just have fitted, 61 + 3 = 64, so an unchanged
    // count shows that nothing was stored before the refusal.
    EXPECT_EQ(group.chunks[2]->vertex_count, 61);
}

TEST_F(DecalMgrTest, SetsUnseenForTheDurationAfterTheyWereDrawnGoAndNeverDrawnOnesStay)
{
    ASSERT_EQ(Add(0, 0, 1), 1);
    ASSERT_EQ(Add(1, 0, 1), 1);
    // Update sets the time that the following Render stamps on the set, so it has to come first.
    m_mgr->Update(100.0f, 0.0f);
    EXPECT_EQ(Render({Part(0, 0)}, 1), 1);
    EXPECT_FLOAT_EQ(m_mgr->FindRecord(Key(0, 0))->last_seen, 100.0f);
    m_mgr->Update(130.0f, 0.0f);
    EXPECT_TRUE(Has(0, 0)) << "30 s unseen is not more than the duration";
    // 130.5 - 100 is 30.5 s, past the limit. The age is compared with a strict "more than", so
    // exactly 30 s still keeps the set.
    m_mgr->Update(130.5f, 0.0f);
    EXPECT_FALSE(Has(0, 0));
    m_mgr->Update(1000.0f, 0.0f);
    EXPECT_TRUE(Has(1, 0)) << "never drawn";
    // One chunk is still out, that of the set never drawn. The removed set's chunk went back to
    // the pool.
    EXPECT_EQ(m_mgr->GetChunkPool().GetFreeCount(), m_mgr->GetChunkPool().GetAllocatedCount() - 1);
}

TEST_F(DecalMgrTest, ASetIsHandedOutOnceAFrame)
{
    const ShaderHandle a = m_mgr->GetMaterial(kMaterialA);
    ASSERT_EQ(Add(0, 0, a), 1);
    // The pair is listed twice and (1, 1) has no decals, so one atom comes out. Its two triangles,
    // not four, show that the second, shifted part added nothing.
    EXPECT_EQ(Render({Part(0, 0), Part(0, 0, 5.0f), Part(1, 1)}, 7), 1);
    EXPECT_EQ(m_mgr->GetRenderList().size(), 1u);
    EXPECT_EQ(m_atoms[0].prim_count, 2);
    // The result is 0 and not -1: the call succeeds and has no atoms to give.
    EXPECT_EQ(Render({Part(0, 0)}, 7), 0) << "already handed out in frame 7";
    EXPECT_EQ(Render({Part(0, 0)}, 8), 1);
}

TEST_F(DecalMgrTest, OneAtomAMaterialInAscendingOrderWithTheDecalsInWorldSpace)
{
    const ShaderHandle a = m_mgr->GetMaterial(kMaterialA);
    const ShaderHandle b = m_mgr->GetMaterial(kMaterialB);
    // The layout checked below needs a's handle to be the lower one.
    ASSERT_LT(a, b);
    // b goes in before a, so the ascending order of the atoms cannot come from the order of
    // adding.
    ASSERT_EQ(Add(0, 0, b, 3), 1);  // groups: (wall, front) b and a, (door, front) b
    ASSERT_EQ(Add(0, 0, a, 4), 1);
    ASSERT_EQ(Add(1, 0, b, 5), 1);
    // Expected layout: a takes vertices 0-3 and indices 0-5, then b takes the wall's vertices 4-6
    // with indices 6-8 and the door's vertices 7-11 with indices 9-17.
    ASSERT_EQ(Render({Part(0, 0, 10.0f), Part(1, 0, 20.0f)}, 1), 2);
    const CRenderAtom& first = m_atoms[0];
    const CRenderAtom& second = m_atoms[1];
    EXPECT_EQ(first.shader_ref, a);
    EXPECT_EQ(first.shader, m_core->m_device.GetShaderCache()->GetShaderObject(a));
    EXPECT_EQ(second.shader_ref, b);
    EXPECT_EQ(first.prim_count, 2);
    EXPECT_EQ(second.prim_count, 1 + 3);
    EXPECT_EQ(second.num_vertices, 3 + 5);
    EXPECT_EQ(second.start_index, 6);
    EXPECT_EQ(second.min_index, 4);
    // One atom can mix sets of several nodes, so it names no node or mesh. Its matrix is the
    // identity because the vertices were already moved into world space; another transform would
    // shift them twice.
    for (const CRenderAtom* atom : {&first, &second}) {
        EXPECT_EQ(atom->node, nullptr);
        EXPECT_EQ(atom->mesh, nullptr);
        EXPECT_EQ(atom->vertex_format, 0x408u);
        EXPECT_EQ(atom->vb, m_mgr->GetRenderVB()->GetDeviceBuffer());
        EXPECT_EQ(atom->ib, m_mgr->GetRenderIB()->GetDeviceBuffer());
        EXPECT_EQ(atom->world[0] + atom->world[5] + atom->world[10], 3.0f);
        EXPECT_EQ(atom->world[3], 0.0f);
    }
    // The buffers: world-space positions, indices as absolute vertex numbers.
    auto* vertices = static_cast<const float*>(m_mgr->GetRenderVB()->Lock(0, 32768, 0));
    ASSERT_NE(vertices, nullptr);
    // A vertex is five floats, so 5 * i + 0 is the x of vertex i and 5 * i + 3 its u. The wall's
    // vertex 1 has x = 1, and 1 + 10 = 11.
    EXPECT_EQ(vertices[5 * 1 + 0], 11.0f) << "wall's vertex 1 moved by 10";
    EXPECT_EQ(vertices[5 * 4 + 0], 10.0f) << "b's first set starts at vertex 4";
    EXPECT_EQ(vertices[5 * 7 + 0], 20.0f) << "door's set follows at vertex 7";
    // Vertex 8 is the door's second one: its x moves to 21 while its u stays 1.
    EXPECT_EQ(vertices[5 * 8 + 3], 1.0f) << "u is copied";
    m_mgr->GetRenderVB()->Unlock();
    auto* indices = static_cast<const uint16_t*>(m_mgr->GetRenderIB()->Lock(0, 65536, 0));
    ASSERT_NE(indices, nullptr);
    // The wall's single triangle 0 1 2 becomes 4 5 6, and the door's first one becomes 7 8 9.
    EXPECT_EQ(std::vector<uint16_t>(indices + 6, indices + 12), (std::vector<uint16_t>{4, 5, 6, 7, 8, 9}));
    m_mgr->GetRenderIB()->Unlock();
    EXPECT_EQ(m_mgr->GetRenderVB()->GetLockCount(), 0);

    // A full atom array drops the rest.
    EXPECT_EQ(Render({Part(0, 0), Part(1, 0)}, 2, 1), 1);
    // With room for one atom the lowest handle wins. The draw uses frame 2 because both sets were
    // already given out in frame 1.
    EXPECT_EQ(m_atoms[0].shader_ref, a);
}

TEST_F(DecalMgrTest, SectionEdgeCases)
{
    // Three vertices (x = 1, then y = 1, then z = 1) and one triangle; raw bytes follow a line break.
    const std::string chunk = "20 2 3 3\n"
                              "00 00 80 3F 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                              "00 00 00 00 00 00 80 3F 00 00 00 00 00 00 00 00 00 00 00 00 "
                              "00 00 00 00 00 00 00 00 00 00 80 3F 00 00 00 00 00 00 00 00 ";
    // Three little-endian 16-bit indices 0, 1, 2. The chunk's header line gives the bytes per
    // vertex, the bytes per index and the two counts, so 60 vertex bytes and 6 index bytes follow.
    const std::string good = chunk + "00 00 01 00 02 00";
    // Two records, the second one's chunk given.
    const auto body = [&](const std::string& head, const std::string& second_chunk) {
        // The first record is good in each text built here. A fault in the second therefore leaves
        // one record behind, whereas a fault in the head leaves none. Where a case uses
        // good.substr(9), it drops the nine characters of the header line and keeps the raw bytes
        // under a header of its own.
        return head + " 2  17 5 1 1 \"DATA\\SHADERS\\DECALS\\a.shader\" 1 " + good +
               "  18 6 1 1 \"DATA\\SHADERS\\DECALS\\b.shader\" 1 " + second_chunk;
    };
    const struct {
        std::string text;
        int answer;
        int records;
        const char* error;
    } kCases[] = {
        {body("1 64 128 1032", good), 1, 2, ""},
        {body("3 32 256 1032", good), 1, 2, ""},  // version and chunk sizes are not compared
        {body("1 64 128 1031", good), 0, 0, "vertex format 1031, 1032 expected"},
        {body("1 64 128 1032", "21 2 3 3\n" + good.substr(9)), 0, 1, "refused"},
        {body("1 64 128 1032", "20 4 3 3\n" + good.substr(9)), 0, 1, "refused"},
        {body("1 64 128 1032", "20 2 65 0"), 0, 1, "refused"},
        {body("1 64 128 1032", "20 2 0 129"), 0, 1, "refused"},
        {body("1 64 128 1032", "20 2 3 -3"), 0, 1, "refused"},
        // Whole triangles only: four indices would take the next chunk's first two.
        {body("1 64 128 1032", "20 2 3 4\n" + good.substr(9) + " 00 00"), 0, 1, "refused"},
        {body("1 64 128 1032", chunk + "00 00 03 00 02 00"), 0, 1, "chunk index 3 beyond its 3 vertices"},
        {body("1 64 128 1032", chunk + "00 00"), 0, 1, "cut short"},
        {body("1 64 128 1032", "20 2 3"), 0, 1, "syntax error"},
        {"1 64 128 1032 -1", 0, 0, "-1 records"},
    };
    for (const auto& c : kCases) {
        // A decal from before the read, under a key the texts do not use. It must be gone
        // afterwards even when the read fails.
        ASSERT_EQ(Add(1, 1, 1), 1);
        TakeErrors();
        EXPECT_EQ(Read(c.text, 0), c.answer) << c.text;
        EXPECT_EQ(m_mgr->GetRecordCount(), c.records) << c.text;
        EXPECT_FALSE(Has(1, 1)) << "reading replaces every decal: " << c.text;
        EXPECT_THAT(TakeErrors(), HasSubstr(c.error)) << c.text;
    }
    // Every chunk the failed reads took is back in the pool.
    m_mgr->Clear();
    EXPECT_EQ(m_mgr->GetChunkPool().GetFreeCount(), m_mgr->GetChunkPool().GetAllocatedCount());
}

TEST_F(DecalMgrTest, TheSectionReadsBackWhatItWroteInBothForms)
{
    const ShaderHandle a = m_mgr->GetMaterial(kMaterialA);
    const ShaderHandle b = m_mgr->GetMaterial(kMaterialB);
    // 40 + 40 vertices exceed a chunk's 64, so this group has two chunks and the section must
    // carry more than one per group.
    ASSERT_EQ(Add(0, 0, b, 40), 1);
    ASSERT_EQ(Add(0, 0, b, 40), 1);
    ASSERT_EQ(Add(0, 0, a, 5), 1);
    ASSERT_EQ(Add(1, 1, b, 3), 1);
    // The value has to survive the trip, while the drawn time has to be dropped, so both get
    // something other than their loaded state.
    m_mgr->FindRecord(Key(1, 1))->value = -9;
    m_mgr->FindRecord(Key(1, 1))->last_seen = 4.0f;
    // The shaders stay loaded through the new managers, so that their handles, which order the
    // groups, stay too.
    CShaderCache* cache = m_core->m_device.GetShaderCache();
    cache->AddRef(a);
    cache->AddRef(b);
    for (int binary : {0, 1}) {
        SCOPED_TRACE(binary);
        // Taken before MakeManager destroys the manager that holds these decals. The second round
        // writes from the manager the first round loaded.
        const std::string bytes = Written(binary);
        ASSERT_FALSE(bytes.empty());
        MakeManager();
        ASSERT_EQ(Read(bytes, binary), 1);
        EXPECT_EQ(Written(binary), bytes);
        EXPECT_EQ(m_mgr->GetRecordCount(), 2);
        const CDecalMgr::t_decal_record* record = m_mgr->FindRecord(Key(1, 1));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->value, -9);
        EXPECT_EQ(record->last_seen, -1.0f) << "loaded sets count as never drawn";
        EXPECT_EQ(m_mgr->FindRecord(Key(0, 0))->set.groups.size(), 2u);
        // The merge skip consumes the same body.
        EXPECT_EQ(lmap_test::ReadBytes(bytes, binary,
                                       [](CIStream* in) { return SkipDecalSection(in) && in->NextToken().kind == TK_EOF; }),
                  1);
    }
    // Materials are stored by name, since a handle means something only within the running shader
    // cache.
    EXPECT_THAT(Written(0), HasSubstr("\"DATA\\SHADERS\\DECALS\\a.shader\""));
    // The manager gives up its references first; the two releases after it return the ones this
    // test took with AddRef.
    m_mgr->Clear();
    cache->Release(a);
    cache->Release(b);
}

TEST_F(DecalMgrTest, TheMaterialTableHoldsOneReferenceAnEntryUntilClear)
{
    CShaderCache* cache = m_core->m_device.GetShaderCache();
    const ShaderHandle a = m_mgr->GetMaterial(kMaterialA);
    EXPECT_EQ(m_mgr->GetMaterial("data\\shaders\\decals\\A.SHADER"), a) << "names compare without case";
    // Two lookups in different case share one table entry, and so one reference.
    EXPECT_EQ(cache->GetEntry(a)->references, 1);
    const ShaderHandle b = cache->GetShader(kMaterialB);
    m_mgr->RegisterMaterial(b);
    m_mgr->RegisterMaterial(b);
    // One reference is the test's own from GetShader and one the table's; registering a second
    // time adds none.
    EXPECT_EQ(cache->GetEntry(b)->references, 2);
    m_mgr->Clear();
    // The table held the last reference to a, so its entry leaves the cache. b lives on through
    // the test's reference until the release below.
    EXPECT_EQ(cache->GetEntry(a), nullptr);
    EXPECT_EQ(cache->GetEntry(b)->references, 1);
    cache->Release(b);
}

TEST_F(DecalMgrTest, TheSceneServiceWritesTheSectionAndAMergeKeepsTheDecals)
{
    auto* made = dynamic_cast<CDecalSystem*>(new CDecalMgr(m_core.get()));
    // The service owns the manager from here on, and mgr is a borrowed pointer into it. Both end
    // with the test body, before TearDown destroys the core.
    CDecalService service{std::unique_ptr<CDecalSystem>(made)};
    auto* mgr = static_cast<CDecalMgr*>(service.GetSystem());
    const t_fan fan = Fan(3);
    ASSERT_EQ(mgr->AddDecal(m_nodes[0].get(), m_meshes[0].get(), 1, fan.vertices.data(), 3, fan.indices.data(), 3), 1);
    const std::string bytes =
        lmap_test::WriteBytes([&](COStream* out) { return service.WriteSection(out); }, 0);
    // The name, then a body the merge consumes to its end without touching the decals.
    EXPECT_EQ(lmap_test::ReadBytes(bytes, 0,
                                   [&](CIStream* in) {
                                       // ReadSection expects the name to be consumed already, so
                                       // the caller takes that token first. It is compared before
                                       // Clear because the comparison reads its text.
                                       CToken name = in->NextToken();
                                       const bool named = name.kind == TK_STRING && std::string(name.text) == "scene_decals";
                                       name.Clear();
                                       return named && service.ReadSection(in, 1) && in->NextToken().kind == TK_EOF;
                                   }),
              1);
    EXPECT_EQ(mgr->GetRecordCount(), 1);
    // Without the merge flag the section replaces what is there, so a body of zero records empties
    // the manager.
    EXPECT_EQ(lmap_test::ReadBytes("1 64 128 1032 0", 0, [&](CIStream* in) { return service.ReadSection(in, 0); }), 1);
    EXPECT_EQ(mgr->GetRecordCount(), 0);
    EXPECT_EQ(service.UpdateDecals(3.0f), 1);
    EXPECT_EQ(mgr->GetLastUpdateTime(), 3.0f);
}

}  // namespace
