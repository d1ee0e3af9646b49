// The world visible set over a built world render subdivision and a
// recording render device: the index buffer through the device events, the
// frame's build from hand-made runs (order, merging, the caster split, the
// buffer's limit, gone models), the render records with their masks and
// request flags, the light-map elements, and the visible-set query of the
// subdivision from a camera.
#include "scene_fixture.h"

#include "support/render/recording_rend_device.h"
#include "support/scene/latent_vis_filter.h"
#include "support/scene/world_node.h"

#include "core/events/core_event.h"
#include "game/camera/camera.h"
#include "render/buffers/index_buffer.h"
#include "render/shader/shader.h"
#include "scene/renderer/world_render_subdiv.h"
#include "scene/renderer/world_visible_set.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

namespace scene_test {
namespace {

using scene_support::CFakeLightMapSet;
using scene_support::CWorldModel;
using scene_support::MakeWorldMesh;
using t_run = CWorldVisibleSetCtxImpl::t_run;

// Counts the locks of index buffers.
class CCountingDevice : public CRecordingRendDevice {
public:
    using CRecordingRendDevice::CRecordingRendDevice;
    void* LockIndexBufferAll(t_ib_record* record, int unused, int read_only) override
    {
        ++m_ib_locks;
        return CRecordingRendDevice::LockIndexBufferAll(record, unused, read_only);
    }
    int m_ib_locks = 0;
};

class CDeviceCore : public CSceneTestCore {
public:
    using CSceneTestCore::CSceneTestCore;
    CRenderDeviceIface* GetRenderDevice() override { return m_device; }
    CRenderDeviceIface* m_device = nullptr;
};

t_run VisibleRun(uint32_t key, int first, int triangles, int min_vertex = 0, int max_vertex = 2)
{
    t_run run;
    run.material = int32_t(key);
    run.first_index = first;
    run.triangle_count = triangles;
    run.min_vertex = uint16_t(min_vertex);
    run.max_vertex = uint16_t(max_vertex);
    return run;
}

class WorldVisibleSetTest : public SceneObjectTest {
protected:
    void SetUp() override
    {
        SceneObjectTest::SetUp();
        m_core = std::make_unique<CDeviceCore>(m_root.Root());
        m_device = std::make_unique<CCountingDevice>(m_core.get());
        ASSERT_EQ(m_device->Init(64, 64, 0, 0, nullptr, nullptr), 1);
        m_core->m_device = m_device.get();
        m_set = std::make_unique<CWorldVisibleSetCtxImpl>(m_core.get());
        Post(CE_DEVICE_READY);
        m_console.m_lines.clear();
    }
    void TearDown() override
    {
        m_set.reset();
        m_subdivision.reset();
        m_device.reset();
        m_core.reset();
        SceneObjectTest::TearDown();
    }
    void Post(ECoreEventId id)
    {
        CCoreEvent event(id);
        m_core->PostEvent(&event);
    }
    // Models "m0", "m1", ... each with one part of the triangles in two materials (the first
    // alpha tested when asked), built into the subdivision.
    void BuildWorld(const std::vector<int>& triangles)
    {
        for (size_t i = 0; i < triangles.size(); ++i) {
            CWorldModel* model = Make<CWorldModel>("m" + std::to_string(i));
            m_meshes.push_back(MakeWorldMesh(triangles[i], Vec3(0, 0, 10.0f + 4.0f * float(i)), 2, &m_shader));
            model->AddPart(m_meshes.back().get(), "part");
            m_models.push_back(model);
        }
        m_subdivision = std::make_unique<CWorldRenderSubdivImpl>();
        ASSERT_EQ(m_subdivision->Build(m_scene.get(), 2, Vec3(1, 1, 1)), 1);
    }
    // The draw mesh's indices of the run range.
    std::vector<uint16_t> SourceIndices(int first, int count)
    {
        CMeshDrawSubdivIndices* indices = m_subdivision->GetDrawMesh()->GetIndices();
        indices->Lock();
        std::vector<uint16_t> out;
        for (int i = first; i < first + count; ++i)
            out.push_back(uint16_t(indices->GetIndex(i)));
        indices->Unlock();
        return out;
    }
    int Build(const std::vector<t_run>& runs, int split = 1) { return m_set->Build(runs, m_subdivision.get(), split); }
    std::vector<CRenderAtom> Records(uint32_t flags, uint32_t required = 0, uint32_t excluded = 0,
                                     bool lightmapped = false)
    {
        std::vector<CRenderAtom> atoms(16);
        CWorldVisibleSetCtxImpl::t_render_request request;
        request.flags = flags;
        request.out = atoms.data();
        request.capacity = int(atoms.size());
        if (lightmapped)
            m_set->GetLightmappedRenderRecords(request, required, excluded);
        else
            m_set->GetRenderRecords(request, required, excluded);
        atoms.resize(size_t(request.count));
        return atoms;
    }

    std::unique_ptr<CDeviceCore> m_core;
    std::unique_ptr<CCountingDevice> m_device;
    std::unique_ptr<CWorldVisibleSetCtxImpl> m_set;
    std::unique_ptr<CWorldRenderSubdivImpl> m_subdivision;
    std::vector<std::unique_ptr<CMeshSysMem>> m_meshes;
    std::vector<CWorldModel*> m_models;
    CShader m_shader;
};

TEST_F(WorldVisibleSetTest, TheIndexBufferFollowsTheDeviceEvents)
{
    ASSERT_NE(m_set->GetIndexBuffer(), nullptr);
    EXPECT_EQ(m_set->GetIndexBuffer()->GetCount(), 768000);
    Post(CE_DEVICE_LOST);
    EXPECT_EQ(m_set->GetIndexBuffer(), nullptr);
    BuildWorld({4});
    EXPECT_EQ(Build({VisibleRun(0x0, 0, 2)}), 1);
    EXPECT_TRUE(m_set->GetDrawItems().empty());
    Post(CE_DEVICE_RESET);
    ASSERT_NE(m_set->GetIndexBuffer(), nullptr);
    Build({VisibleRun(0x0, 0, 2)});
    EXPECT_EQ(m_set->GetDrawItems().size(), 1u);
}

TEST_F(WorldVisibleSetTest, AnEmptyListBuildsNothingAndLeavesTheBufferUnlocked)
{
    BuildWorld({4});
    Build({VisibleRun(0x0, 0, 2)});
    const int locks = m_device->m_ib_locks;
    Build({});
    EXPECT_TRUE(m_set->GetDrawItems().empty());
    EXPECT_EQ(m_set->GetLightmappedCount(), 0);
    EXPECT_EQ(m_set->GetOtherCount(), 0);
    EXPECT_EQ(m_set->GetModelCount(), 0);
    EXPECT_EQ(m_device->m_ib_locks, locks);
}

TEST_F(WorldVisibleSetTest, RunsOfOneElementMergeUnlessTheCasterSplitKeepsThemApart)
{
    BuildWorld({8, 8});
    // Entry 0 element 0 twice (one run a caster), entry 0 element 1, entry 1 element 0.
    const std::vector<t_run> runs = {VisibleRun(0x0, 0, 2, 4, 9), VisibleRun(0x8000, 6, 1, 1, 3), VisibleRun(0x1, 9, 1),
                                     VisibleRun(0x10000, 12, 3)};
    for (int split : {1, 0}) {
        SCOPED_TRACE(split);
        Build(runs, split);
        const auto& items = m_set->GetDrawItems();
        ASSERT_EQ(items.size(), split ? 4u : 3u);
        EXPECT_EQ(items[0].entry, 0);
        EXPECT_EQ(items[0].start, 0);
        EXPECT_EQ(items[0].triangles, split ? 2 : 3);
        EXPECT_EQ(items[0].min_vertex, split ? 4 : 1);
        EXPECT_EQ(items[0].max_vertex, 9);
        EXPECT_EQ(items.back().entry, 1);
        EXPECT_EQ(items.back().model, m_models[1]);
        EXPECT_EQ(m_set->GetOtherCount(), int(items.size()));
        EXPECT_EQ(m_set->GetModelCount(), 2);
        for (int m = 0; m < 2; ++m)
            EXPECT_EQ(m_set->GetModel(m)->GetSysFlags() & 0x1u, 0u) << "the per-frame tag is cleared";
        EXPECT_EQ(m_set->GetIndexTotal(), 21);
        // The buffer holds the runs' indices in walk order.
        std::vector<uint16_t> expected;
        for (const t_run& run : runs) {
            const std::vector<uint16_t> part = SourceIndices(run.first_index, 3 * run.triangle_count);
            expected.insert(expected.end(), part.begin(), part.end());
        }
        EXPECT_EQ(m_set->ReadIndices(), expected);
    }
}

TEST_F(WorldVisibleSetTest, RunOrderIsEntryTagElementCasterFirstIndex)
{
    std::vector<t_run> runs = {VisibleRun(0x10000, 0, 1), VisibleRun(0x8002, 3, 1), VisibleRun(0x2, 9, 1), VisibleRun(0x2, 6, 1),
                               VisibleRun(0x1, 12, 1)};
    runs[4].zero = 1;  // element 1 is alpha tested: after the untagged elements
    CWorldVisibleSetCtxImpl::SortRuns(runs);
    std::vector<std::pair<uint32_t, int>> order;
    for (const t_run& run : runs)
        order.emplace_back(uint32_t(run.material), run.first_index);
    EXPECT_EQ(order, (std::vector<std::pair<uint32_t, int>>{
                         {0x2u, 6}, {0x2u, 9}, {0x8002u, 3}, {0x1u, 12}, {0x10000u, 0}}));
}

TEST_F(WorldVisibleSetTest, TheBufferTakesIndicesUpTo767999AndTheFrameEndsThere)
{
    BuildWorld({1000});
    std::vector<t_run> runs(255, VisibleRun(0x0, 0, 1000));
    runs.push_back(VisibleRun(0x0, 0, 999));  // 255,999 triangles: 767,997 indices
    Build(runs);
    EXPECT_EQ(m_set->GetIndexTotal(), 767997);
    ASSERT_EQ(m_set->GetDrawItems().size(), 1u);
    EXPECT_EQ(m_set->GetDrawItems()[0].triangles, 255999);
    EXPECT_EQ(TakeErrors(), "");
    runs.push_back(VisibleRun(0x1, 0, 1));  // one more triangle ends the set
    Build(runs);
    EXPECT_EQ(m_set->GetIndexTotal(), 767997);
    EXPECT_EQ(m_set->GetDrawItems().size(), 1u);
    Build(runs);
    int logged = 0;
    for (const auto& line : m_console.m_lines)
        logged += line.second.find("world set is full") != std::string::npos;
    EXPECT_EQ(logged, 1) << "logged once";
}

TEST_F(WorldVisibleSetTest, RunsOfGoneModelsAreSkipped)
{
    BuildWorld({4, 4});
    Destroy(m_models[0]);
    Build({VisibleRun(0x0, 0, 1), VisibleRun(0x10000, 6, 1), VisibleRun(0x50000, 0, 1)});
    ASSERT_EQ(m_set->GetDrawItems().size(), 1u);
    EXPECT_EQ(m_set->GetDrawItems()[0].entry, 1);
}

TEST_F(WorldVisibleSetTest, RecordsFollowMasksAndMergeOrSkipOnRequest)
{
    BuildWorld({8, 8});
    m_models[1]->SetSysFlags(m_models[1]->GetSysFlags() | SCENE_OBJECT_CAST_PROJECTED_SHADOWS);
    // Element 1 of entry 0 has no shader: unusable.
    CMesh* mesh = m_meshes[0].get();
    std::vector<CMesh::t_material> materials = {mesh->GetMaterial(0), mesh->GetMaterial(1)};
    materials[1].shader = nullptr;
    mesh->SetMaterials(materials);
    // Two items of entry 0 element 0 (split by the caster bit, contiguous), element 1, entry 1.
    Build({VisibleRun(0x0, 0, 2, 0, 5), VisibleRun(0x8000, 6, 1, 6, 8), VisibleRun(0x1, 12, 1), VisibleRun(0x10000, 0, 2)});
    ASSERT_EQ(m_set->GetDrawItems().size(), 4u);

    const struct {
        uint32_t flags, required, excluded;
        std::vector<int> triangles;  // per record
        std::vector<int> groups;
    } cases[] = {
        {0, 0, 0, {2, 1, 1, 2}, {1, 1, 1, 2}},
        {0x100, 0, 0, {3, 1, 2}, {1, 1, 2}},
        {0x200, 0, 0, {2, 1, 2}, {1, 1, 2}},
        {0x300, 0, 0, {3, 2}, {1, 2}},
        {0, SCENE_OBJECT_CAST_PROJECTED_SHADOWS, 0, {2}, {1}},
        {0, 0, SCENE_OBJECT_CAST_PROJECTED_SHADOWS, {2, 1, 1}, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << " " << c.required << " " << c.excluded);
        const std::vector<CRenderAtom> atoms = Records(c.flags, c.required, c.excluded);
        std::vector<int> triangles, groups;
        for (const CRenderAtom& atom : atoms) {
            triangles.push_back(atom.prim_count);
            groups.push_back(atom.serial);
        }
        EXPECT_EQ(triangles, c.triangles);
        EXPECT_EQ(groups, c.groups);
    }
    const std::vector<CRenderAtom> merged = Records(0x100);
    EXPECT_EQ(merged[0].node, m_models[0]);
    EXPECT_EQ(merged[0].mesh, mesh);
    EXPECT_EQ(merged[0].shader, &m_shader);
    EXPECT_EQ(merged[0].ib, m_set->GetIndexBuffer()->GetRecord());
    EXPECT_EQ(merged[0].start_index, 0);
    EXPECT_EQ(merged[0].min_index, 0);
    EXPECT_EQ(merged[0].num_vertices, 9);
    EXPECT_EQ(merged[1].part, 1);
    EXPECT_EQ(merged[1].shader, nullptr);
    EXPECT_TRUE(Records(0, 0, 0, true).empty()) << "no light-mapped items";
}

TEST_F(WorldVisibleSetTest, LightMappedItemsGiveRecordsAndMergedElements)
{
    CWorldModel* model = Make<CWorldModel>("lit");
    m_meshes.push_back(MakeWorldMesh(6, Vec3(0, 0, 10)));
    model->AddPart(m_meshes.back().get(), "part");
    CFakeLightMapSet set;
    set.AddProxy("part", MakeWorldMesh(6, Vec3(0, 0, 10)));
    CMesh::t_material lit;
    lit.shader = &m_shader;
    set.m_proxies[0].materials = {lit};
    model->m_lmap = &set;
    m_subdivision = std::make_unique<CWorldRenderSubdivImpl>();
    ASSERT_EQ(m_subdivision->Build(m_scene.get(), 2, Vec3(1, 1, 1)), 1);

    Build({VisibleRun(0x0, 0, 2), VisibleRun(0x8000, 6, 1), VisibleRun(0x1, 9, 1)});
    EXPECT_EQ(m_set->GetLightmappedCount(), 3);
    EXPECT_EQ(m_set->GetOtherCount(), 0);
    ASSERT_EQ(m_set->GetLightmapSetCount(), 1);
    EXPECT_EQ(m_set->GetLightmapSet(0), &set);
    EXPECT_EQ(set.m_flags, 0u) << "the frame's tag is cleared";
    EXPECT_EQ(Records(0, 0, 0, true).size(), 3u);
    EXPECT_TRUE(Records(0).empty());

    std::vector<CRElement> elements;
    CWorldVisibleSetCtxImpl::t_element_request merging;
    merging.limit = 8;
    EXPECT_EQ(m_set->GetRenderElements(&elements, merging), 2);
    EXPECT_EQ(elements[0].triangle_count, 3);
    EXPECT_EQ(elements[0].tag, 6);
    EXPECT_EQ(elements[1].tag, 3) << "element 1 has no material";
    EXPECT_EQ(elements[0].vertex_decl, 0u);
    elements.clear();
    CWorldVisibleSetCtxImpl::t_element_request pages;
    pages.pages = 1;
    pages.limit = 2;
    EXPECT_EQ(m_set->GetRenderElements(&elements, pages), 2);
    EXPECT_NE(elements[0].lmap_textures[0], nullptr);

    // A proxy that no longer resolves drops its runs.
    set.m_proxies[0].valid = false;
    Build({VisibleRun(0x0, 0, 2)});
    EXPECT_TRUE(m_set->GetDrawItems().empty());
}

TEST_F(WorldVisibleSetTest, TheQueryGathersWhatTheCameraSees)
{
    BuildWorld({40, 40});
    CCamera camera;
    camera.SetLookAt(Vec3(40, 10, -100), Vec3(40, 0, 12), 0.0f, nullptr);
    camera.SetNear(1.0f);
    camera.SetFar(1000.0f);
    CWorldRenderSubdivImpl::t_vis_query query;
    query.camera = &camera;
    query.set = m_set.get();
    query.use_sun_casters = 1;
    ASSERT_EQ(m_subdivision->CalcVisibleSet(query), 1);
    int triangles = 0;
    for (const auto& item : m_set->GetDrawItems())
        triangles += item.triangles;
    EXPECT_EQ(triangles, 80);
    EXPECT_EQ(m_set->GetModelCount(), 2);
    Vec3 min, max;
    m_set->GetBox(&min, &max);
    EXPECT_LE(min.z, 10.0f);
    EXPECT_GE(max.z, 14.5f);

    // The hardware-filtered walks, with and without leaf de-duplication, find the same while the
    // filter has no answers yet.
    scene_support::CLatentVisFilter filter;
    query.filter = &filter;
    for (int use_obbs : {0, 1}) {
        query.use_obbs = use_obbs;
        ASSERT_EQ(m_subdivision->CalcVisibleSetHWOccl(query), 1);
        int filtered = 0;
        for (const auto& item : m_set->GetDrawItems())
            filtered += item.triangles;
        EXPECT_EQ(filtered, 80) << use_obbs;
        EXPECT_FALSE(filter.m_queued.empty());
    }

    camera.SetLookAt(Vec3(40, 10, -100), Vec3(40, 0, -200), 0.0f, nullptr);  // looking away
    m_subdivision->CalcVisibleSet(query);
    EXPECT_TRUE(m_set->GetDrawItems().empty());
}

}  // namespace
}  // namespace scene_test
