// The light-map manager's render elements of a light-mapped model: one a
// subset, merged over consecutive opaque subsets of one page, split by a
// translucent subset, a gap or another page, and never more than asked for.
#include "../foundation/fs_fixture.h"
#include "foundation/test_core.h"
#include "support/geometry/lmap_model.h"
#include "support/geometry/lmap_test_device.h"
#include "support/geometry/lmap_streams.h"
#include "support/scene/box_node.h"

#include "foundation/perf/perf_monitor.h"
#include "game/camera/camera.h"
#include "geometry/lightmap/lmap_mgr.h"
#include "render/shader/shader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A shader with the flag word given (by default: alpha blended).
class CBlendedShader : public CShader {
public:
    // Flag 0x2 makes a subset translucent for GetRElements, while the atom path goes by 0x1, so
    // each test picks the word that suits its path.
    explicit CBlendedShader(uint32_t flags = 0x2) { AddFlags(flags); }
};

// A box node that keeps what its last request carried and draws with a translucent shader.
class CRecordingBox : public scene_support::CBoxNode {
public:
    explicit CRecordingBox(CScene* scene, int atoms) : CBoxNode(scene) { m_atom_count = atoms; }
    int GetRenderAtoms(CRenderAtomRequest* request) override
    {
        // The request is copied before it is changed, so m_seen shows what the manager passed. The
        // reference 91 comes back as the element's shader key, but only when a shader is set.
        m_seen = *request;
        request->override_shader = m_shader;
        request->override_shader_ref = 91;
        return CBoxNode::GetRenderAtoms(request);
    }
    CRenderAtomRequest m_seen;
    CShader* m_shader = nullptr;
};

class LMapElementsTest : public KernelCoreTest {
protected:
    void SetUp() override
    {
        KernelCoreTest::SetUp();
        m_model = std::make_unique<lmap_test::CLMapModel>();
        ASSERT_NE(m_model->m_owner.m_object, nullptr);
        // Materials 0 and 1 are opaque, 2 draws with a blended shader.
        std::vector<CMesh::t_material> materials(3);
        // Materials 0 and 1 have no shader at all and still count as opaque. The handle 77 is what
        // the tests expect as the translucent element's shader key.
        materials[2].shader = &m_blended;
        materials[2].shader_handle = 77;
        m_model->m_owner.m_object->FindPartByName("Body")->mesh->SetMaterials(materials);
        // The manager belongs to a scene on a render device; the model's scene has none.
        m_core = std::make_unique<CLMapTestCore>(m_root.Path());
        m_scene = std::make_unique<scene_support::CTestScene>(m_core.get());
        m_mgr = std::make_unique<CLMapMgr>(m_scene.get());
    }
    void TearDown() override
    {
        // Each goes before what it was built on: the manager before its scene, the scene before
        // its core.
        m_mgr.reset();
        m_scene.reset();
        m_core.reset();
        m_model.reset();
        KernelCoreTest::TearDown();
    }

    // The elements of the node whose one part "Body" has the subsets (page, first index, triangles,
    // lowest and highest vertex, material each) in a proxy starting at index 30.
    std::vector<CRElement> Elements(const std::vector<std::vector<int>>& subsets, int max, int merge, int merge_pages,
                                    int* answer = nullptr)
    {
        // Each subset takes eight numbers in the record, the six given and two zeros. The closing
        // 30 is the proxy's start, which is added to each subset's first index, so 9 becomes 39.
        std::string record = "2 1 5 \"Body\" 4 " + std::to_string(subsets.size());
        for (const std::vector<int>& s : subsets)
            for (int field : {s[0], s[1], s[2], s[3], s[4], s[5], 0, 0})
                record += " " + std::to_string(field);
        record += " 40 0 0 90 0 30";
        std::vector<CRElement> elements;
        // The same node is read again on each call, so a test can go through many layouts with one
        // model.
        EXPECT_EQ(lmap_test::ReadBytes(record, 0, [&](CIStream* in) { return m_model->m_node.Read(in); }), 1);
        const int got = m_mgr->GetRElements(&elements, {&m_model->m_node}, max, merge, merge_pages);
        if (answer)
            *answer = got;
        return elements;
    }

    CBlendedShader m_blended;
    std::unique_ptr<lmap_test::CLMapModel> m_model;
    fixture::TempDir m_root;
    std::unique_ptr<CLMapTestCore> m_core;
    std::unique_ptr<scene_support::CTestScene> m_scene;
    std::unique_ptr<CLMapMgr> m_mgr;
};

TEST_F(LMapElementsTest, MergesConsecutiveOpaqueSubsetsOfOnePage)
{
    // Three opaque subsets with contiguous ranges on page 0.
    const std::vector<std::vector<int>> runs = {{0, 0, 2, 4, 9, 0}, {0, 6, 1, 2, 5, 1}, {0, 9, 3, 10, 12, 0}};
    // Each range ends where the next begins: 2 triangles from index 0 reach 6, and 1 more reaches
    // 9. The one element sums the triangles, 2 + 1 + 3 = 6, and spans the vertices from the
    // lowest, 2, to the highest, 12. Opaque materials may differ within a run.
    std::vector<CRElement> merged = Elements(runs, 16, 1, 0);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].first_index, 30);
    EXPECT_EQ(merged[0].triangle_count, 6);
    EXPECT_EQ(merged[0].min_vertex, 2);
    EXPECT_EQ(merged[0].max_vertex, 12);
    EXPECT_EQ(merged[0].ordinal, 1);
    EXPECT_EQ(merged[0].technique, -1);
    EXPECT_EQ(merged[0].node, &m_model->m_owner);
    EXPECT_NE(merged[0].material, nullptr) << "a material without shader is still a material";
    EXPECT_EQ(Elements(runs, 16, 0, 0).size(), 3u) << "merge off";
    const CPerfMonitor* monitor = GetPerfMonitorMgr()->Find("CLMapMgr_GetRElements", "Render");
    ASSERT_NE(monitor, nullptr);
    EXPECT_GT(monitor->m_samples, 0u);

    // In the gap case the first subset ends at index 6 and the next starts at 9. Material 9 lies
    // past the table of three; such a subset still gets an element, but is not joined to the run
    // before it.
    const struct {
        const char* what;
        std::vector<std::vector<int>> subsets;
        int merge_pages;
        std::vector<int> triangles;  // of each element
    } kCases[] = {
        {"a translucent subset between", {{0, 0, 2, 4, 9, 0}, {0, 6, 1, 2, 5, 2}, {0, 9, 3, 10, 12, 0}}, 0, {2, 1, 3}},
        {"a gap in the indices", {{0, 0, 2, 4, 9, 0}, {0, 9, 3, 10, 12, 0}}, 0, {2, 3}},
        {"another page", {{0, 0, 2, 4, 9, 0}, {1, 6, 1, 2, 5, 1}}, 0, {2, 1}},
        {"another page, pages merged", {{0, 0, 2, 4, 9, 0}, {1, 6, 1, 2, 5, 1}}, 1, {3}},
        {"a material past the table ends a run", {{0, 0, 2, 4, 9, 0}, {0, 6, 1, 2, 5, 9}}, 0, {2, 1}},
    };
    for (const auto& c : kCases) {
        const std::vector<CRElement> elements = Elements(c.subsets, 16, 1, c.merge_pages);
        std::vector<int> triangles;
        for (const CRElement& element : elements)
            triangles.push_back(element.triangle_count);
        EXPECT_EQ(triangles, c.triangles) << c.what;
    }
    const std::vector<CRElement> split = Elements(kCases[0].subsets, 16, 1, 0);
    ASSERT_EQ(split.size(), 3u);
    EXPECT_EQ(split[1].translucent, 1);
    EXPECT_EQ(split[1].translucent_copy, 1);
    EXPECT_EQ(split[1].shader_key, 77u);
    EXPECT_EQ(split[2].first_index, 39);
}

TEST_F(LMapElementsTest, ListNeverGrowsBeyondMax)
{
    // Starts at 1 so that the 0 checked below must come from the call.
    int answer = 1;
    // The translucent subset in the middle keeps the outer two apart, so three elements are
    // needed. With room for two the call answers 0 but leaves those two in the list; room for
    // exactly three is enough.
    const std::vector<std::vector<int>> subsets = {{0, 0, 1, 0, 2, 0}, {0, 3, 1, 0, 2, 2}, {0, 6, 1, 0, 2, 0}};
    EXPECT_EQ(Elements(subsets, 2, 1, 0, &answer).size(), 2u);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(Elements(subsets, 0, 1, 0, &answer).size(), 0u);
    EXPECT_EQ(Elements(subsets, 3, 1, 0, &answer).size(), 3u);
    EXPECT_EQ(answer, 1);
}

TEST_F(LMapElementsTest, MeshElementsComeFromOneAtomRequest)
{
    CBlendedShader opaque_key;  // flag bit 1 only: not translucent for atoms
    CBlendedShader translucent(0x1);
    CRecordingBox first(m_scene.get(), 2), second(m_scene.get(), 3);
    first.m_shader = &opaque_key;
    second.m_shader = &translucent;
    second.m_view_distance = 42.0f;
    CCamera camera;
    std::vector<CRElement> elements(1);  // the call appends
    // The null node is passed over. The one element already there plus two and three atoms make
    // six.
    ASSERT_EQ(m_mgr->GetRElementsFromMeshes(&elements, {&first, nullptr, &second}, 1, &camera, 7), 1);

    ASSERT_EQ(elements.size(), 6u);
    const CRenderAtomRequest& seen = second.m_seen;
    EXPECT_EQ(seen.frame, 7);
    EXPECT_EQ(seen.camera, &camera);
    // The argument after the nodes adds the collapsing of materials, and the camera brings the six
    // planes; the later call with neither shows both absent.
    EXPECT_EQ(seen.flags, uint32_t(RATOM_ANIMATIONS_FROZEN | RATOM_COLLAPSE_MATERIALS));
    EXPECT_EQ(seen.num_planes, 6);
    EXPECT_NE(seen.planes, nullptr);
    EXPECT_EQ(seen.capacity, CLMapMgr::kAtomCapacity - 2) << "the second node gets the room left";
    EXPECT_EQ(seen.view_dist, 42.0f);
    EXPECT_EQ(first.m_seen.capacity, CLMapMgr::kAtomCapacity);
    // Starts at 1 to pass over the element that was there before the call. The null node uses up
    // no ordinal, so the second box gets 2.
    for (size_t i = 1; i < elements.size(); ++i) {
        const CRElement& element = elements[i];
        const bool from_first = i < 3;
        EXPECT_EQ(element.node, from_first ? static_cast<CBaseObject*>(&first) : &second) << i;
        EXPECT_EQ(element.ordinal, from_first ? 1 : 2) << "the atom's transform serial";
        EXPECT_EQ(element.translucent, from_first ? 0 : 1) << i;
        EXPECT_EQ(element.translucent_copy, element.translucent);
        EXPECT_EQ(element.shader_key, 91u);
        EXPECT_NE(element.material, nullptr);
        EXPECT_EQ(element.lmap_textures[0], nullptr);
        EXPECT_EQ(element.lmap_textures[1], nullptr);
        EXPECT_EQ(element.page, 0);
        EXPECT_EQ(element.technique, -1);
        EXPECT_EQ(element.max_vertex, element.min_vertex - 1) << "atoms of no vertices";
    }

    std::vector<CRElement> plain;
    // Without a shader the reference 91, which the box still sets, does not reach the element.
    first.m_shader = nullptr;
    ASSERT_EQ(m_mgr->GetRElementsFromMeshes(&plain, {&first}, 0, nullptr, 0), 1);
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(first.m_seen.flags, uint32_t(RATOM_ANIMATIONS_FROZEN));
    EXPECT_EQ(first.m_seen.num_planes, 0) << "no view, no planes";
    EXPECT_EQ(plain[0].shader_key, 0u) << "no shader, no key";
    const CPerfMonitor* monitor = GetPerfMonitorMgr()->Find("CLMapMgr_GetRElementsFromMeshes", "Render");
    ASSERT_NE(monitor, nullptr);
    EXPECT_GT(monitor->m_samples, 0u);
}

TEST_F(LMapElementsTest, MeshGatheringStopsAtTheFirstRefusingNode)
{
    // The second node does not fit the room the first one leaves; the third is never asked.
    CRecordingBox large(m_scene.get(), CLMapMgr::kAtomCapacity - 3), refused(m_scene.get(), 4),
        never(m_scene.get(), 1);
    // A mark that a request would overwrite with frame 5, so finding it intact proves that this
    // node got none.
    never.m_seen.frame = -1;
    std::vector<CRElement> elements;
    // Running out of room is not a failure: the call answers 1 and keeps the atoms gathered so
    // far. The refusing node was still asked, with the 3 places left.
    ASSERT_EQ(m_mgr->GetRElementsFromMeshes(&elements, {&large, &refused, &never}, 0, nullptr, 5), 1);
    EXPECT_EQ(elements.size(), size_t(CLMapMgr::kAtomCapacity - 3));
    EXPECT_EQ(refused.m_seen.capacity, 3);
    EXPECT_EQ(never.m_seen.frame, -1);
}

}  // namespace
