// The light-map manager's render elements of a light-mapped model: one a
// subset, merged over consecutive opaque subsets of one page, split by a
// translucent subset, a gap or another page, and never more than asked for.
#include "../foundation/fs_fixture.h"
#include "foundation/test_core.h"
#include "support/geometry/lmap_model.h"
#include "support/geometry/lmap_test_device.h"
#include "support/geometry/lmap_streams.h"

#include "geometry/lightmap/lmap_mgr.h"
#include "render/shader/shader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A shader whose flag word says alpha blended.
class CBlendedShader : public CShader {
public:
    CBlendedShader() { AddFlags(0x2); }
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
        std::string record = "2 1 5 \"Body\" 4 " + std::to_string(subsets.size());
        for (const std::vector<int>& s : subsets)
            for (int field : {s[0], s[1], s[2], s[3], s[4], s[5], 0, 0})
                record += " " + std::to_string(field);
        record += " 40 0 0 90 0 30";
        std::vector<CRElement> elements;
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
    int answer = 1;
    const std::vector<std::vector<int>> subsets = {{0, 0, 1, 0, 2, 0}, {0, 3, 1, 0, 2, 2}, {0, 6, 1, 0, 2, 0}};
    EXPECT_EQ(Elements(subsets, 2, 1, 0, &answer).size(), 2u);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(Elements(subsets, 0, 1, 0, &answer).size(), 0u);
    EXPECT_EQ(Elements(subsets, 3, 1, 0, &answer).size(), 3u);
    EXPECT_EQ(answer, 1);
}

}  // namespace
