// The debug drawing of a waypoint set: markers at the waypoints near the
// camera (marked ones in their own colour, with the lines of sight the
// visibility table records), the edges as thick lines of the 2-D layer,
// labels with the waypoints' IDs that shrink with distance, and the groups
// with their members and adjacency.
#include "core/core_imports.h"
#include "navigation/waypoint_data.h"
#include "render/debugdraw.h"
#include "render/gfx2d/gfx2d.h"
#include "render/rend_device.h"

#include <algorithm>
#include <string>

namespace {

constexpr uint32_t kSightLineColour = 0xffff00;   // from the waypoint to the point it sees
constexpr uint32_t kSightBaseColour = 0xff8000;   // from that point down to its waypoint
constexpr uint32_t kUnseenColour = 0x00ff00;      // a target waypoint the waypoint does not see
constexpr uint32_t kGroupMemberColour = 0xff00ff;
constexpr uint32_t kGroupLinkColour = 0xffa000;
constexpr uint32_t kGroupNumberColour = 0xff0000;
constexpr float kMarkerScale = 2.0f;
constexpr float kEdgeWidth = 2.0f / 3.0f;
constexpr float kLabelScale = 0.8f;
constexpr int kMarkerMesh = 7;

// The device drawn on (null: the default debug device), or null.
CRendDevice* WaypointDrawDevice(CRendDevice* device) { return device ? device : g_GuiDebugDevice; }

// The core render settings with the label colour and distance bound, or null.
const t_core_render_settings* WaypointLabelSettings(CRendDevice* device)
{
    // Both pointer fields must be set because DrawLabels dereferences them. DebugDraw and
    // DrawEdges use the result only as a condition for drawing.
    CCoreRenderIface* render = device->GetCoreRender();
    const t_core_render_settings* settings = render ? render->GetSettings() : nullptr;
    if (!settings || !settings->color_identifiers || !settings->identifiers_max_dist)
        return nullptr;
    return settings;
}

Vec3 WaypointCamera(CRendDevice* device)
{
    // The translation of the inverse view is the camera's world position. Starting from identity
    // gives the origin if the device leaves the matrix untouched.
    Matrix44 inverse_view;
    inverse_view.SetIdentity();
    device->GetInverseView(&inverse_view);
    return inverse_view.GetTranslation();
}

Vec3 Raised(const Vec3& p, float height) { return Vec3(p.x, p.y + height, p.z); }

}  // namespace

// The flags are bits that combine: 1 draws markers, 2 edges, 8 labels, 0x10 group members and 0x20
// group links. Bit 4 adds sight lines, but only together with bit 1, since DrawWaypoint is reached
// from the marker pass alone.
void CWaypointData::DebugDraw(CRendDevice* device, int flags)
{
    device = WaypointDrawDevice(device);
    if (!device)
        return;
    if (flags & 1) {
        if (!WaypointLabelSettings(device))
            return;
        const Vec3 camera = WaypointCamera(device);
        // Distances are compared squared, which spares a square root for each waypoint.
        const float range_sq = node_visibility * node_visibility;
        // Unmarked waypoints first, then the marked ones in their colour.
        for (int marked = 0; marked < 2; ++marked) {
            // The colour belongs to the draw state, so one state serves a whole pass. The same
            // state object is handed to the restore call after the loop.
            const t_gui_draw_state state{GUIDRAW_AMBIENT, 2, uint32_t(marked ? node_selcolor : node_color)};
            GuiDrawApplyStates(device, state);
            for (int32_t i = 0; i < m_count; ++i) {
                const t_waypoint& w = m_waypoints[i];
                if (((w.flags & WPF_MARKED) != 0) == (marked != 0) &&
                    Vec3LengthSq(Vec3Sub(w.position, camera)) < range_sq)
                    DrawWaypoint(device, w, flags);
            }
            GuiDrawRestoreStates(device, state);
        }
        GuiDrawFlushLines(device);
    }
    if (flags & 2)
        DrawEdges(device);
    if (flags & 8)
        DrawLabels(device, flags);
    if (flags & 0x30)
        DrawGroups(device, flags);
}

// The waypoint must be an element of m_waypoints, not a copy, because its index is computed from
// its address.
void CWaypointData::DrawWaypoint(CRendDevice* device, const t_waypoint& w, int flags)
{
    Matrix44 marker;
    marker.SetScale(Vec3(kMarkerScale, kMarkerScale, kMarkerScale));
    marker.SetTranslation(w.position);
    GuiDrawBuiltinMesh(device, kMarkerMesh, marker);
    if (!(flags & 4) || !(w.flags & WPF_MARKED))
        return;
    const int32_t index = int32_t(&w - m_waypoints.get());
    // The eye is at the first height of this set in both branches below; only the height of the
    // seen point varies.
    const Vec3 from = Raised(w.position, m_heights[0]);
    // A ground set is tested against itself, and only between marked waypoints. Every height of
    // the target is looked up separately, so with two heights one target can get up to two sight
    // lines, each with its own base line.
    if (m_type == SET_GROUND) {
        for (int32_t v = 0; v < m_count; ++v) {
            if (!(m_waypoints[v].flags & WPF_MARKED))
                continue;
            for (int j = 0; j < m_height_count; ++j) {
                if (!GetVisibilityAt(index, 0, v, j))
                    continue;
                const Vec3 seen = Raised(m_waypoints[v].position, m_heights[j]);
                GuiDrawLine(device, from, seen, kSightLineColour);
                GuiDrawLine(device, m_waypoints[v].position, seen, kSightBaseColour);
            }
        }
    } else if (m_type == SET_HELICOPTER) {
        // A helicopter set looks at another waypoint set. All of that set's waypoints are shown,
        // marked or not, and u indexes the target's array while index stays in this one. The raise
        // uses this set's second height.
        const auto* target = dynamic_cast<const CWaypointData*>(GetVisibilityTarget());
        if (!target)
            return;
        for (int32_t u = 0; u < target->m_count; ++u) {
            const Vec3& base = target->m_waypoints[u].position;
            const Vec3 seen = Raised(base, m_heights[1]);
            if (GetVisibility(index, u)) {
                GuiDrawLine(device, from, seen, kSightLineColour);
                GuiDrawLine(device, base, seen, kSightBaseColour);
            } else {
                GuiDrawCross(device, kUnseenColour, seen, 1.0f);
            }
        }
    }
}

void CWaypointData::DrawEdges(CRendDevice* device)
{
    // Resolving the device again is harmless after DebugDraw and lets a direct call pass null.
    device = WaypointDrawDevice(device);
    CGFX2D* layer = device ? device->GetGFX2D() : nullptr;
    if (!layer || !WaypointLabelSettings(device))
        return;
    const Vec3 camera = WaypointCamera(device);
    const float range_sq = node_visibility * node_visibility;
    Matrix44 view;
    view.SetIdentity();
    device->GetTransform(TRANSFORM_VIEW, &view);
    layer->SetResolution(0, 0);
    // The lines are given in world space, so they must lie between Begin3D with the view matrix
    // and End3D; Commit comes last.
    layer->Begin3D(view);
    const uint32_t colour = uint32_t(edge_color);
    // The edges are walked by index through GetNextEdge, and a negative index ends the walk.
    for (int32_t e = GetFirstEdge(); e >= 0; e = GetNextEdge(e)) {
        const Vec3& a = m_waypoints[GetEdge(e).a].position;
        const Vec3& b = m_waypoints[GetEdge(e).b].position;
        // One end in range is enough, so edges leaving the visible area are still drawn whole. An
        // edge with both ends out of range is skipped even if its middle passes close to the
        // camera.
        if (Vec3LengthSq(Vec3Sub(a, camera)) <= range_sq || Vec3LengthSq(Vec3Sub(b, camera)) <= range_sq)
            layer->DrawThickLine(a, b, colour, colour, kEdgeWidth, kEdgeWidth, nullptr);
    }
    layer->End3D();
    layer->Commit();
}

void CWaypointData::DrawLabels(CRendDevice* device, int /*flags*/)
{
    device = WaypointDrawDevice(device);
    const t_core_render_settings* settings = device ? WaypointLabelSettings(device) : nullptr;
    if (!settings)
        return;
    const float max_distance = *settings->identifiers_max_dist;
    const uint32_t colour = *settings->color_identifiers;
    Matrix44 saved, facing;
    saved.SetIdentity();
    facing.SetIdentity();
    // The loop replaces the device's world transform for each label, so the current one is kept
    // here and put back at the end.
    device->GetTransform(TRANSFORM_WORLD, &saved);
    device->GetInverseView(&facing);
    const Vec3 camera = facing.GetTranslation();
    for (int32_t i = 0; i < m_count; ++i) {
        const Vec3& p = m_waypoints[i].position;
        const float h = Vec3Length(Vec3Sub(p, camera));
        // Written as a negated comparison so that a NaN distance is skipped too.
        if (!(h <= max_distance))
            continue;
        // Shrinks to nothing at the label distance.
        const float f = std::clamp(max_distance > 0.0f ? 1.0f - h / max_distance : 0.0f, 0.0f, 1.0f);
        // The axes of the inverse view turn the text towards the camera; its translation is
        // replaced by the waypoint's position below.
        Matrix44 transform = facing;
        // The first axis shrinks with the square of f and the second linearly, so distant labels
        // also get narrower. At half the label distance f is 0.5, giving scales of 0.2 and 0.4.
        transform.SetColumn(0, Vec3Scale(facing.GetColumn(0), kLabelScale * f * f));
        transform.SetColumn(1, Vec3Scale(facing.GetColumn(1), kLabelScale * f));
        transform.SetTranslation(p);
        device->SetTransform(TRANSFORM_WORLD, transform);
        // The colour is unpacked as red, green and blue from the high byte down: 0xffa000 becomes
        // 255, 160, 0. The label shows the ID first and the array index in brackets, which can
        // differ.
        device->DrawText3D(int((colour >> 16) & 0xff), int((colour >> 8) & 0xff), int(colour & 0xff), "Wp:%d(%d)",
                           m_waypoints[i].id, i);
    }
    device->SetTransform(TRANSFORM_WORLD, saved);
}

void CWaypointData::DrawGroups(CRendDevice* device, int flags)
{
    if (!HasGroups())
        return;
    // Members and neighbours are stored as indices, into m_waypoints and m_groups respectively, so
    // the lists must match the current arrays.
    for (int32_t g = 0; g < m_group_count; ++g) {
        const t_group& group = m_groups[g];
        if (flags & 0x10) {
            // The member lines fan out from a point 5 above the group's position down to each
            // waypoint.
            const Vec3 top = Raised(group.position, 5.0f);
            for (int32_t m = 0; m < group.member_count; ++m)
                GuiDrawLine(device, top, m_waypoints[group.members[m]].position, kGroupMemberColour);
        }
        if (flags & 0x20) {
            // A link runs from height 7 at this group to height 5 at its neighbour. When two
            // groups list each other, the two lines therefore have different ends and can be told
            // apart.
            const Vec3 p = Raised(group.position, 7.0f);
            GuiDrawCross(device, kGroupLinkColour, p, 4.0f);
            const std::string number = std::to_string(g);
            GuiDrawText3D(device, p, number.c_str(), kGroupNumberColour);
            for (int32_t k = 0; k < group.neighbour_count; ++k)
                GuiDrawLine(device, p, Raised(m_groups[group.neighbours[k]].position, 5.0f), kGroupLinkColour);
        }
    }
}
