// The debug drawing of a waypoint set on a recording device with the camera at
// the origin: which markers are drawn in which colour, the sight lines of
// marked waypoints in ground and helicopter sets, the edges near the camera,
// the labels shrinking with distance, the groups, and that nothing is drawn
// with flag 1 while the core render settings lack the label values.
#include "waypoint_fixture.h"

#include "core/core_imports.h"
#include "navigation/waypoint_vis_table.h"
#include "render/gfx2d/gfx2d.h"
#include "support/render/recording_rend_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace navigation_test {
namespace {

// A core render object that only hands out the settings.
class CLabelSettingsRender : public CCoreRenderIface {
public:
    CLabelSettingsRender()
    {
        m_settings.color_identifiers = &m_colour;
        m_settings.identifiers_max_dist = &m_distance;
    }
    int Init(CEngineCore*) override { return 1; }
    CBaseObject* GetRenderDevice() override { return nullptr; }
    void SetRenderDevice(CBaseObject*) override {}
    int IsReady() override { return 1; }
    const t_core_render_settings* GetSettings() override { return &m_settings; }
    float GetFovX() override { return 90.0f; }
    float GetFovY() override { return 90.0f; }

    t_core_render_settings m_settings;
    uint32_t m_colour = 0x112233;
    float m_distance = 100.0f;
};

// The recording device with the core render object above (when with_render), a 2-D layer, the
// identity view (the camera at the origin), and per draw call the colour that the debug states'
// light 1 gives its ambient term.
class CDrawDevice : public CRecordingRendDevice {
public:
    explicit CDrawDevice(bool with_render) : m_with_render(with_render)
    {
        Matrix44 identity;
        identity.SetIdentity();
        SetTransform(TRANSFORM_VIEW, identity);
        SetTransform(TRANSFORM_WORLD, identity);
        m_layer = std::make_unique<CGFX2D>(this);
        m_world_transforms.clear();
    }
    CCoreRenderIface* GetCoreRender() override { return m_with_render ? &m_render : nullptr; }
    CGFX2D* GetGFX2D() override { return m_layer.get(); }
    int DrawPrimitiveUP(int kind, uint32_t fvf, const void* vertices, int count) override
    {
        NoteAmbient();
        return CRecordingRendDevice::DrawPrimitiveUP(kind, fvf, vertices, count);
    }
    int DrawIndexedPrimitiveUP(int kind, uint32_t fvf, const void* vertices, int vertex_count, const void* indices,
                               int index_count, int indices_32bit) override
    {
        NoteAmbient();
        return CRecordingRendDevice::DrawIndexedPrimitiveUP(kind, fvf, vertices, vertex_count, indices, index_count,
                                                            indices_32bit);
    }
    int SetTransform(int kind, const Matrix44& matrix) override
    {
        if (kind == TRANSFORM_WORLD)
            m_world_transforms.push_back(matrix);
        return CRecordingRendDevice::SetTransform(kind, matrix);
    }
    // The lines of the colour as (from, to) pairs.
    std::vector<std::pair<Vec3, Vec3>> LinesOf(uint32_t colour) const
    {
        std::vector<std::pair<Vec3, Vec3>> found;
        for (const t_line& line : m_lines) {
            if ((line.colour & 0xffffff) == colour)
                found.emplace_back(line.from, line.to);
        }
        return found;
    }

    CLabelSettingsRender m_render;
    std::vector<uint32_t> m_draw_ambient;  // 0xRRGGBB, parallel to m_draws
    std::vector<Matrix44> m_world_transforms;

private:
    void NoteAmbient()
    {
        t_light light;
        uint32_t rgb = 0;
        if (GetLight(1, &light)) {
            for (int i = 0; i < 3; ++i)
                rgb |= uint32_t(light.ambient[i] * 256.0f) << (16 - 8 * i);
        }
        m_draw_ambient.push_back(rgb);
    }

    bool m_with_render;
    std::unique_ptr<CGFX2D> m_layer;
};

using WaypointDraw = WaypointTest;

Vec3 At(const Matrix44& m) { return m.GetTranslation(); }

TEST_F(WaypointDraw, NearWaypointsAreDrawnMarkedOnesInTheirColourAndNothingWithoutTheLabelSettings)
{
    CWaypointData* set = MakeGraph(MakePlainSet(), {Vec3(10, 0, 0), Vec3(0, 0, 20), Vec3(600, 0, 0), Vec3(0, 0, -700)},
                                   {{0, 1}});
    set->SetWaypointMark(1, 1);
    set->SetWaypointMark(3, 1);
    CDrawDevice device(true);
    set->DebugDraw(&device, 1);
    ASSERT_EQ(device.m_draws.size(), 2u) << "the waypoints beyond node_visibility (500) are left out";
    EXPECT_EQ(At(device.m_draws[0].world), Vec3(10, 0, 0));
    EXPECT_EQ(device.m_draw_ambient[0], 0xffff00u) << "node_color";
    EXPECT_EQ(At(device.m_draws[1].world), Vec3(0, 0, 20));
    EXPECT_EQ(device.m_draw_ambient[1], 0xff0000u) << "node_selcolor";
    EXPECT_EQ(device.m_draws[0].world.m[0], 2.0f) << "the marker is scaled by 2";
    EXPECT_EQ(device.m_draws[0].world.m[5], 2.0f);
    EXPECT_TRUE(device.m_lines.empty()) << "no sight lines without flag 4";

    // Without the core render object flag 1 ends the drawing before any part, groups included.
    CDrawDevice bare(false);
    set->DebugDraw(&bare, 0x3f);
    EXPECT_TRUE(bare.m_draws.empty());
    EXPECT_TRUE(bare.m_lines.empty());
    // Unbound label values count as none.
    device.m_render.m_settings.identifiers_max_dist = nullptr;
    device.m_draws.clear();
    set->DebugDraw(&device, 1);
    EXPECT_TRUE(device.m_draws.empty());
}

TEST_F(WaypointDraw, MarkedGroundWaypointsDrawTheirSightLinesAtTheHeightsSeen)
{
    // A (index 0) at level0 sees B (index 1) at level1, and nothing else; C is unmarked.
    CWaypointData* set = MakePlainSet();
    AddWaypoints(set, {Vec3(0, 0, 10), Vec3(0, 0, 30), Vec3(0, 0, 50)});
    set->SetType(CWaypointData::SET_GROUND);
    uint8_t* bytes = set->AllocVisTable(CWaypointBitTable::ByteLengthFor(CWaypointVisTable1::BitCountFor(3, 3)), 3, 3);
    ASSERT_NE(bytes, nullptr);
    bytes[0] = uint8_t(1 << 4);  // pair (0, 1) from bit 3: bit 1 = A at height 0, B at height 1
    ASSERT_NE(set->GetVisibilityAt(0, 0, 1, 1), 0);
    ASSERT_EQ(set->GetVisibilityAt(0, 0, 1, 0), 0);
    set->SetWaypointMark(0, 1);
    set->SetWaypointMark(1, 1);
    const float level0 = set->GetHeight(0), level1 = set->GetHeight(1);
    const Vec3 b(0, 0, 30), b_seen(0, level1, 30);

    CDrawDevice device(true);
    set->DebugDraw(&device, 5);
    const auto yellow = device.LinesOf(0xffff00), orange = device.LinesOf(0xff8000);
    EXPECT_EQ(std::count(yellow.begin(), yellow.end(), std::make_pair(Vec3(0, level0, 10), b_seen)), 1);
    // The orange line of A's sight, and the same one of B seeing itself at level1.
    EXPECT_EQ(std::count(orange.begin(), orange.end(), std::make_pair(b, b_seen)), 2);
    // Each marked waypoint sees itself at both heights: 2 + 2 lines of each colour, and the one pair.
    EXPECT_EQ(yellow.size(), 5u);
    EXPECT_EQ(orange.size(), 5u);
    for (const auto& line : yellow)
        EXPECT_NE(line.second.z, 50.0f) << "the unmarked waypoint is no target";
    EXPECT_EQ(std::count(yellow.begin(), yellow.end(), std::make_pair(Vec3(0, level0, 30), Vec3(0, level0, 10))), 0)
        << "B does not see A at level0";
}

TEST_F(WaypointDraw, AHelicopterSetDrawsSightLinesOnlyTowardsAResolvedTarget)
{
    CWaypointData* ground = MakePlainSet("ground");
    AddWaypoints(ground, {Vec3(0, 0, 40), Vec3(0, 0, 80)});
    CWaypointData* helis = MakePlainSet("ai_helicopters");
    AddWaypoints(helis, {Vec3(0, 30, 0)});
    helis->SetType(CWaypointData::SET_HELICOPTER);
    helis->SetWaypointMark(0, 1);
    helis->SetVisibilityTargetName("ground");
    uint8_t* bytes = helis->AllocVisTable(1, 1, 2);
    ASSERT_NE(bytes, nullptr);
    bytes[0] = 0b01;  // the helicopter waypoint sees the first ground waypoint only

    CDrawDevice unresolved(true);
    helis->DebugDraw(&unresolved, 5);
    EXPECT_EQ(unresolved.m_draws.size(), 1u) << "the marker";
    EXPECT_TRUE(unresolved.m_lines.empty());

    ASSERT_EQ(helis->ResolveVisibilityTarget(), 1);
    CDrawDevice resolved(true);
    helis->DebugDraw(&resolved, 5);
    const float level0 = helis->GetHeight(0), level1 = helis->GetHeight(1);
    EXPECT_EQ(resolved.LinesOf(0xffff00), (std::vector<std::pair<Vec3, Vec3>>{
                                               {Vec3(0, 30 + level0, 0), Vec3(0, level1, 40)}}));
    EXPECT_EQ(resolved.LinesOf(0xff8000),
              (std::vector<std::pair<Vec3, Vec3>>{{Vec3(0, 0, 40), Vec3(0, level1, 40)}}));
    const auto cross = resolved.LinesOf(0x00ff00);
    ASSERT_EQ(cross.size(), 3u) << "the unseen ground waypoint gets a cross";
    EXPECT_EQ(cross[0].first, Vec3(-1, level1, 80));
    EXPECT_EQ(cross[0].second, Vec3(1, level1, 80));
}

TEST_F(WaypointDraw, EdgesNearTheCameraAreThickLinesOfTheLayer)
{
    CWaypointData* set = MakePlainSet();
    AddWaypoints(set, {Vec3(10, 0, 0), Vec3(20, 0, 0), Vec3(300, 0, 0), Vec3(400, 0, 0), Vec3(50, 0, 0)});
    set->AddEdge(0, 1);  // both ends near
    set->AddEdge(2, 3);  // both beyond
    set->AddEdge(4, 2);  // one end near
    set->SetNodeVisibility(100.0f);
    CDrawDevice device(true);
    set->DebugDraw(&device, 2);
    ASSERT_EQ(device.m_draws.size(), 2u);
    for (const auto& draw : device.m_draws) {
        ASSERT_EQ(draw.vertex_bytes.size(), 4 * sizeof(CGFX2D::t_quad_vertex));
        CGFX2D::t_quad_vertex v[4];
        std::memcpy(v, draw.vertex_bytes.data(), sizeof v);
        for (const auto& corner : v)
            EXPECT_EQ(corner.colour, 0xff2020ffu) << "edge_color at both ends";
        EXPECT_NEAR(std::fabs(v[1].y - v[0].y), 2.0f / 3.0f, 3e-3f) << "width 2/3 across the line (a fast normalisation)";
        EXPECT_TRUE(v[0].x == 10.0f || v[0].x == 50.0f) << v[0].x;
    }
    CDrawDevice bare(false);
    set->DebugDraw(&bare, 2);
    EXPECT_TRUE(bare.m_draws.empty()) << "no edges without the label settings";
}

TEST_F(WaypointDraw, LabelsNameIdAndIndexAndShrinkToNothingAtTheLabelDistance)
{
    CWaypointData* set = MakePlainSet();
    AddWaypoints(set, {Vec3(0, 0, 50), Vec3(0, 0, 150), Vec3(0, 0, 100)}, 7);
    CDrawDevice device(true);
    set->DebugDraw(&device, 8);
    EXPECT_EQ(device.Lines("DrawText3D"),
              (std::vector<std::string>{"DrawText3D 0xFF112233 Wp:7(0)", "DrawText3D 0xFF112233 Wp:9(2)"}));
    ASSERT_EQ(device.m_world_transforms.size(), 3u) << "two labels, then the world transform back";
    const Matrix44& half = device.m_world_transforms[0];
    EXPECT_FLOAT_EQ(half.m[0], 0.8f * 0.25f) << "horizontally by 0.8 f^2 at f = 1/2";
    EXPECT_FLOAT_EQ(half.m[5], 0.8f * 0.5f) << "vertically by 0.8 f";
    EXPECT_EQ(At(half), Vec3(0, 0, 50));
    EXPECT_EQ(device.m_world_transforms[1].m[0], 0.0f) << "nothing left at the label distance";
    EXPECT_EQ(device.m_world_transforms[2].m[0], 1.0f);
}

TEST_F(WaypointDraw, GroupsShowTheirMembersNumbersAndNeighbours)
{
    // Two groups of radius 50 along a line: {0, 1} seeded at 0 and {2} seeded at 2, adjacent.
    CWaypointData* set = MakeGraph(MakePlainSet(), {Vec3(0, 0, 0), Vec3(30, 0, 0), Vec3(90, 0, 0)}, {{0, 1}, {1, 2}});
    ASSERT_EQ(set->GetGroupCount(), 2);
    CDrawDevice members(false);
    set->DebugDraw(&members, 0x10);
    EXPECT_EQ(members.LinesOf(0xff00ff),
              (std::vector<std::pair<Vec3, Vec3>>{
                  {Vec3(0, 5, 0), Vec3(0, 0, 0)}, {Vec3(0, 5, 0), Vec3(30, 0, 0)}, {Vec3(90, 5, 0), Vec3(90, 0, 0)}}));
    EXPECT_TRUE(members.LinesOf(0xffa000).empty());

    CDrawDevice links(false);
    set->DebugDraw(&links, 0x20);
    const auto orange = links.LinesOf(0xffa000);
    EXPECT_EQ(orange.size(), 2u * 3u + 2u) << "a cross at each group and a line to each neighbour";
    EXPECT_EQ(std::count(orange.begin(), orange.end(), std::make_pair(Vec3(0, 7, 0), Vec3(90, 5, 0))), 1);
    EXPECT_EQ(std::count(orange.begin(), orange.end(), std::make_pair(Vec3(90, 7, 0), Vec3(0, 5, 0))), 1);
    EXPECT_TRUE(links.LinesOf(0xff00ff).empty());
}

}  // namespace
}  // namespace navigation_test
