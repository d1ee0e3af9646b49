// The debug view of the AI sector subdivision: every sector's triangles in
// its colour at half alpha (opaque red when highlighted), its box, and a red
// post above every registered agent.
#include "navigation/sectors/ai_sector_subdiv.h"

#include "navigation/sectors/ai_agent.h"
#include "render/debugdraw.h"
#include "render/rend_device.h"
#include "render/vertex/fvf_vertex.h"
#include "scene/graph/layers.h"
#include "scene/object/scene_object.h"

#include <vector>

namespace {

struct t_sector_draw_vertex {
    float x, y, z;
    uint32_t colour;
};
static_assert(sizeof(t_sector_draw_vertex) == 16, "position and ARGB, as FVF_XYZ | FVF_DIFFUSE lays them");

constexpr int32_t kSectorDrawBatch = 256;  // triangles a draw call takes at most
constexpr uint32_t kHighlightColour = 0xFFFF0000u;
constexpr uint32_t kBoxColour = 0xFFFFFFFFu;
constexpr uint32_t kAgentColour = 0xFFFF0000u;
constexpr float kAgentPostHeight = 20.0f;

}  // namespace

// Works out one colour per sector, then sends the shared triangle list in batches, and draws the
// boxes and agent posts after the blend states are restored.
void CAISectorSubdiv::Draw(CRendDevice* device)
{
    if (!device)
        return;
    // Each sector's colour, or 0 for a sector whose outline graph's layer is hidden.
    std::vector<uint32_t> colours;
    // One entry is pushed per record, so a triangle's sector id indexes this list. Zero can mean
    // "skip" because drawn colours carry alpha: 0xFF8040 becomes 0x80FF8040, and even black
    // becomes 0x80000000.
    for (auto& record : m_sectors) {
        CAISector* sector = record->m_sector.get();
        CSceneObject* graph = sector->GetGraph();
        if (graph && graph->GetLayer() && (graph->GetLayer()->m_flags & 1))
            colours.push_back(0);
        else if (sector->m_flags & CAISector::kHighlight)
            colours.push_back(kHighlightColour);
        else
            colours.push_back((uint32_t(sector->GetColour()) & 0xFFFFFFu) | 0x80000000u);
    }
    // The same state object must be passed to the restore call below.
    const t_gui_draw_state state{GUIDRAW_NO_LIGHTING | GUIDRAW_ALPHA_BLEND, 2, 0};
    GuiDrawApplyStates(device, state);
    std::vector<t_sector_draw_vertex> batch;
    batch.reserve(size_t(kSectorDrawBatch) * 3);
    constexpr uint32_t kFormat = FVF_XYZ | FVF_DIFFUSE;
    auto flush = [&] {
        if (batch.empty())
            return;
        device->SelectVertexFormat(kFormat);
        device->DrawPrimitiveUP(PRIMITIVE_TRIANGLELIST, CRendDevice::GetD3DVertexFormat(kFormat), batch.data(),
                                int(batch.size()));
        batch.clear();
    };
    for (const t_triangle& triangle : m_triangles) {
        const uint32_t colour = colours[size_t(triangle.sector)];
        if (!colour)
            continue;
        for (int32_t corner : triangle.vertex) {
            const Vec3& p = m_vertices[size_t(corner)];
            batch.push_back({p.x, p.y, p.z, colour});
        }
        // Corners arrive in threes, so the size meets 768 exactly and the test for equality
        // suffices; the reserved storage is not outgrown.
        if (batch.size() == size_t(kSectorDrawBatch) * 3)
            flush();
    }
    // Sends the last, partly filled batch, which the loop leaves behind.
    flush();
    GuiDrawRestoreStates(device, state);
    // Boxes are drawn for sectors with a hidden layer too, since the colour list is not consulted
    // here.
    for (auto& record : m_sectors)
        GuiDrawBox(device, kBoxColour, record->m_box_min, record->m_box_max);
    DrawAgents(device);
    GuiDrawFlushLines(device);
}

void CAISectorSubdiv::DrawAgents(CRendDevice* device)
{
    for (CAIAgent* agent : m_agents) {
        const Vec3 p = agent->GetTM().GetTranslation();
        // The post runs straight up in +Y from the agent's origin.
        GuiDrawLine(device, p, Vec3(p.x, p.y + kAgentPostHeight, p.z), kAgentColour);
    }
    GuiDrawFlushLines(device);
}
