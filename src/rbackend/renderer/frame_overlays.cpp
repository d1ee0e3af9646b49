// The frame's three one-line overlays: their texts and their drawing through
// the 2-D layer.
#include "rbackend/renderer/frame_overlays.h"

#include "core/server/engine_core.h"
#include "rbackend/dlight/dlight_culler.h"
#include "rbackend/renderer/hlsl_renderer.h"
#include "render/gfx2d/gfx2d.h"
#include "render/rend_device.h"
#include "scene/graph/scene.h"

#include <cstdio>

namespace {

// Turns the frame's counters into text and prints each text as a single line through the 2-D
// layer. The builders work only on the values passed in, so the drawing methods gather the
// counters, limits and scene checks first. Each drawing method fetches the layer from the device,
// returns quietly if there is none, then sets the resolution, prints and commits, in that order.
constexpr const char* kWorldSubdivHelper = "$wrld_render_subdiv";
constexpr const char* kSunCastersHelper = "$sun_ssc";

} // namespace

std::string FormatFrameStatsLine(const t_render_stats& s)
{
    char line[512];
    // The lights pair is kept lights against kept plus culled: 5 lights with 3 culled print as "L
    // (5//8)".
    std::snprintf(line, sizeof(line),
                  "%d t, %d v, %d DPs, %d RS, %d TX, %d SB, %d TM, %d VS, %d PS, %d VB. %d IB. %d FX, %d SP, "
                  "%d SSC, L (%d//%d), PF %d",
                  s[STAT_TRIANGLES], s[STAT_VERTICES], s[STAT_DRAW_CALLS], s[STAT_STATE_SETS], s[STAT_TEXTURE_SETS],
                  s[STAT_STATE_BLOCKS], s[STAT_TRANSFORM_SETS], s[STAT_VERTEX_SHADER_SETS],
                  s[STAT_PIXEL_SHADER_SETS], s[STAT_VERTEX_BUFFER_SETS], s[STAT_INDEX_BUFFER_SETS],
                  s[STAT_EFFECT_PARAMS], s[STAT_TECHNIQUE_SETS], s[STAT_SUN_SHADOW_CASTERS], s[STAT_LIGHTS],
                  s[STAT_LIGHTS] + s[STAT_LIGHTS_CULLED], s[STAT_QUERY_WAITS]);
    return line;
}

std::string FormatVisQueryLine(int issued, int ready, int tested, int occluded, int lights_tested,
                               int lights_visible)
{
    char line[1024];
    // With 100 nodes tested and 30 occluded the node pair reads 70/100; with 20 lights tested and
    // 5 visible the light pair reads 15/20.
    std::snprintf(line, sizeof(line), "queries issued %d, queries ready %d, culling %d/%d, lights culling %d/%d",
                  issued, ready, tested - occluded, tested, lights_tested - lights_visible, lights_tested);
    return line;
}

std::string BuildPerformanceWarning(const t_perf_warning_input& in)
{
    // The comparison is strict: 16 lights against a limit of 16 stay silent, 17 are reported.
    const bool dlights = in.dlights > in.max_dlights;
    const bool sh = in.sh_dlights > in.max_sh_dlights;
    // A missing helper counts only when check_helpers is set, so a view with no visible nodes does
    // not complain about it.
    const bool no_subdiv = in.check_helpers && !in.has_world_subdiv;
    const bool no_ssc = in.check_helpers && !in.has_sun_ssc;
    if (!dlights && !sh && !no_subdiv && !no_ssc)
        return {};
    // Segments carry their own trailing space so that they can be joined in any combination, for
    // example "PERFORMANCE WARNING: DLIGHTS 17 / 16 NO SSC".
    std::string line = "PERFORMANCE WARNING: ";
    char segment[512];
    if (dlights) {
        std::snprintf(segment, sizeof(segment), "DLIGHTS %d / %d ", in.dlights, in.max_dlights);
        line += segment;
    }
    if (sh) {
        std::snprintf(segment, sizeof(segment), "SH-DLIGHTS %d / %d ", in.sh_dlights, in.max_sh_dlights);
        line += segment;
    }
    if (no_subdiv)
        line += "NO WRLD SUBDIV ";
    if (no_ssc)
        line += "NO SSC";
    return line;
}

void CHLSL_Renderer::GetDynamicLightCounts(int* lights, int* sh_lights)
{
    m_dlight_sys->GetLightCounts(lights, sh_lights);
}

void CHLSL_Renderer::DrawFrameStats(const CRenderView&)
{
    CGFX2D* gfx = m_device ? m_device->GetGFX2D() : nullptr;
    if (!gfx)
        return;
    gfx->SetResolution(0, 0);
    // The finished text goes in as the argument of "%s", so it is not itself read as a format.
    gfx->PrintWithShadow(0xFFFFFFFFu, 0xFF101010u, 0.0f, 0.0f, 15.0f, 17.0f, "%s",
                         FormatFrameStatsLine(*m_device->GetStats()).c_str());
    gfx->Commit();
}

void CHLSL_Renderer::DrawVisQueryStats()
{
    CGFX2D* gfx = m_device ? m_device->GetGFX2D() : nullptr;
    if (!m_settings.show_occl_cull_stats || !gfx)
        return;
    gfx->SetResolution(0, 0);
    const std::string line = FormatVisQueryLine(m_occl_stats.issued, m_occl_stats.ready, m_occl_stats.tested,
                                                m_occl_stats.occluded, m_light_cull.tested, m_light_cull.visible);
    // Placed from the bottom edge: a height of 1080 gives 1065. GetHeight is read after
    // SetResolution.
    gfx->PrintWithShadow(0xFFFFFFFFu, 0x40404040u, 0.0f, gfx->GetHeight() - 15.0f, 10.0f, 15.0f, "%s", line.c_str());
    gfx->Commit();
}

void CHLSL_Renderer::DrawPerformanceWarnings(const CRenderView& view)
{
    CGFX2D* gfx = m_device ? m_device->GetGFX2D() : nullptr;
    const int32_t* editor_mode = m_core ? m_core->GetVarAddrs().editor_mode : nullptr;
    // The warning needs a non-zero editor mode as well as its own switch; the pointer is tested
    // before it is read.
    if (!gfx || !m_dbg_enable_performance_warnings.AsInt() || !editor_mode || !*editor_mode)
        return;
    t_perf_warning_input input;
    GetDynamicLightCounts(&input.dlights, &input.sh_dlights);
    input.max_dlights = m_dbg_perf_max_dlights.AsInt();
    input.max_sh_dlights = m_dbg_perf_max_sh_dlights.AsInt();
    input.check_helpers = view.visible_nodes && !view.visible_nodes->empty() ? 1 : 0;
    // Without a scene both helper flags keep their default 0, so both helpers are reported as
    // missing.
    if (input.check_helpers && view.scene) {
        input.has_world_subdiv = view.scene->FindObjectByName(kWorldSubdivHelper) ? 1 : 0;
        input.has_sun_ssc = view.scene->FindObjectByName(kSunCastersHelper) ? 1 : 0;
    }
    const std::string line = BuildPerformanceWarning(input);
    if (line.empty())
        return;
    gfx->SetResolution(0, 0);
    gfx->PrintWithShadow(0xFFFF4000u, 0x20202020u, 0.0f, gfx->GetHeight() - 35.0f, 30.0f, 35.0f, "%s", line.c_str());
    gfx->Commit();
}
