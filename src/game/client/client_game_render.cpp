// The client game's render request and its overlay pass: the request for the
// scene renderer with its post effects (damage blur, slow motion), the 2-D
// texts, console and debug drawing after the scene, the frame-rate window,
// and the debug keys.
#include "game/client/client_game.h"

#include "core/server/engine_core.h"
#include "core/stats/engine_stats.h"
#include "foundation/math/smooth_cd.h"
#include "foundation/memory/malloc_wrap.h"
#include "foundation/perf/perf_monitor.h"
#include "foundation/strings/format_args.h"
#include "game/base/game_handlers.h"
#include "game/console/game_console.h"
#include "game/soundscape/ai_soundscape.h"
#include "render/gfx2d/gfx2d.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr uint32_t kRenderFlags = 3;
constexpr uint32_t kEditorDataHidden = 4;
// The shortest span, in overlay time, over which frames are averaged.
constexpr float kFpsWindow = 0.1f;
// The overlay's text and bars are placed on this 1024 x 768 grid.
constexpr float kVirtualWidth = 1024.0f;
constexpr float kVirtualHeight = 768.0f;

// DirectInput codes of the debug keys.
enum EDebugKey {
    DEBUG_KEY_GRAVE = 41,
    DEBUG_KEY_F2 = 60,
    DEBUG_KEY_F3 = 61,
    DEBUG_KEY_F4 = 62,
    DEBUG_KEY_F5 = 63,
    DEBUG_KEY_F6 = 64,
    DEBUG_KEY_F8 = 66,
    DEBUG_KEY_F9 = 67,
};

// The colour of a cost-table line by its thousands of cycles.
uint32_t CostColour(float kcycles)
{
    // The limits are tested from the highest down and are exclusive: 600 gives the second colour,
    // while exactly 500 falls to the third.
    if (kcycles > 1000.0f)
        return 0xFFFF0000u;
    if (kcycles > 500.0f)
        return 0xFFFF8000u;
    if (kcycles > 250.0f)
        return 0xFFFFFF00u;
    if (kcycles > 100.0f)
        return 0xFF00FFFFu;
    return 0xFF00FF00u;
}

// Moves the value towards the target by at most rate x step, never past it.
float MoveTowards(float value, float target, float amount)
{
    // The amount must not be negative, or the value would move away from the target. From 0.95
    // towards 1 by 0.16 gives 1, not 1.11.
    return value < target ? std::min(value + amount, target) : std::max(value - amount, target);
}

}  // namespace

// ---- the render request ----

void CClientGame::UpdateSceneRenderer(float time, int physics_stepped)
{
    // The scene renderer is asked only while the game draws on a device.
    CBaseObject* scene = m_core ? m_core->GetScene() : nullptr;
    if (!m_device || !scene)
        return;
    CSceneRendererIface* renderer = m_core->GetSceneRenderer();
    if (physics_stepped)
        renderer->WorldMoved(time, -1.0f);
    // The setting decides where the occlusion pre-pass runs: here when it is on, in RenderScene
    // when it is off. The two tests must stay opposite, or the pass would run twice or not at all.
    if (m_client_vars[CV_INTERLEAVE_HOM_REND].AsInt())
        renderer->OcclusionPrePass(&m_camera, scene);
}

int CClientGame::RenderScene(CBaseObject* scene, CCamera* camera, float time, float step)
{
    CSceneRendererIface* renderer = m_core->GetSceneRenderer();
    if (!m_client_vars[CV_INTERLEAVE_HOM_REND].AsInt())
        renderer->OcclusionPrePass(camera, scene);
    renderer->PreRender();
    // Starts from a fresh request so that no flag, pointer or result of the last frame carries
    // over.
    m_render_request = t_render_request();
    // The request carries the address as an integer, and reinterpret_cast does not adjust for a
    // base class. The cast to IRenderCamera must therefore come first.
    m_render_request.a = reinterpret_cast<uintptr_t>(static_cast<IRenderCamera*>(camera));
    // Disabled rendering sends a zero scene but still calls the renderer with the camera and the
    // overlay callback.
    m_render_request.b = m_rendering_disabled ? 0 : reinterpret_cast<uintptr_t>(scene);
    m_render_request.core_render = m_core->GetCoreRender();
    m_render_request.view_callback = &m_overlay_view;
    m_render_request.flags = kRenderFlags;
    // Editor data is hidden only when both the setting and editor mode are off; the flags then
    // become 3 | 4 = 7.
    if (!m_client_vars[CV_DISPLAY_EDITOR_DATA].AsInt() && !GetEditorMode())
        m_render_request.flags |= kEditorDataHidden;
    m_render_request.time = GetTime();
    // The effect list must be rebuilt before Render, since the request holds only a pointer to it.
    // The list is a member, so it outlives the call.
    UpdatePostEffects(time, step);
    m_render_request.post_effects = &m_post_effects;
    renderer->Render(m_render_request);
    return m_render_request.result == 0 ? 1 : 0;
}

void CClientGame::UpdatePostEffects(float time, float step)
{
    // Clearing keeps the storage, so the reserve below is needed only while the list has none.
    m_post_effects.clear();
    if (m_post_effects.capacity() == 0)
        m_post_effects.reserve(8);
    auto* scene = m_core ? QueryCoreIface<CGameSceneIface>(m_core->GetScene()) : nullptr;
    float last_damage = 0.0f, health = 0.0f;
    if (scene && scene->GetVisitorDamage(&last_damage, &health)) {
        const float elapsed = time - last_damage;
        health = std::clamp(health, 0.0f, 100.0f);
        // Lower health widens the blur: the factor is 1 at health 100, 2.5 at 50 and 4 at 0. The
        // clamp above keeps it within 1 to 4.
        const float factor = 1.0f + 3.0f * (100.0f - health) / 100.0f;
        // Three stages follow the last hit. In the first interval the value is held at 1 and the
        // fade is re-armed; until the full duration it eases towards 0; after that it is 0. A new
        // hit restarts the sequence because elapsed drops back.
        if (elapsed < m_client_vars[CV_DAMAGE_FX_FIRST_INTERVAL_DURATION].AsFloat()) {
            m_damage_value = 1.0f;
            m_damage_velocity = -m_client_vars[CV_DAMAGE_FX_BLUR_VELOCITY].AsFloat();
            m_damage_remaining = m_client_vars[CV_DAMAGE_FX_DURATION].AsFloat();
        } else if (elapsed < m_client_vars[CV_DAMAGE_FX_DURATION].AsFloat()) {
            m_damage_value = SmoothCD(m_damage_value, 0.0f, m_damage_velocity, m_damage_remaining, step);
            m_damage_remaining -= step;
        } else {
            m_damage_value = 0.0f;
        }
        // A nearly finished fade adds no effect, which spares the renderer a blur too weak to see.
        // With a width setting of 2, a value of 0.5 and health 50, first is 2 x 0.5 x 2.5 = 2.5.
        if (m_damage_value > 0.001f) {
            t_post_effect blur;
            blur.kind = 0;
            blur.first = m_client_vars[CV_DAMAGE_FX_BLUR_WIDTH].AsFloat() * m_damage_value * factor;
            m_post_effects.push_back(blur);
        }
    }
    // Slow motion comes in twice as fast as it leaves: the full range takes 0.1 of step time going
    // up and 0.2 going down. A step of 0.016 raises it by 0.16.
    if (m_client_vars[CV_TIME_SCALE].AsFloat() < 1.0f)
        m_slow_motion = MoveTowards(m_slow_motion, 1.0f, 10.0f * step);
    else
        m_slow_motion = MoveTowards(m_slow_motion, 0.0f, 5.0f * step);
    if (m_slow_motion > 0.0f) {
        const float x = m_slow_motion;
        t_post_effect slow;
        slow.kind = 1;
        // The cubic 3x² - 2x³ flattens both ends of the ramp, so the effect starts and stops
        // without a jerk. At x = 0.5 it gives 0.5, so first is -0.05; at x = 1 first is -0.1.
        slow.first = -0.1f * (3.0f * x * x - 2.0f * x * x * x);
        slow.second = 1.0f;
        m_post_effects.push_back(slow);
    }
}

// ---- the overlay pass ----

void CClientGame::DrawOverlay(float time, CRendDevice* device)
{
    std::unique_ptr<CGFX2DPrinter> printer;
    IGFX2DConsole* gfx = m_overlay_2d;
    // The member 2-D target wins; otherwise a printer is made over the device's own and lives
    // until this method returns. If neither exists, gfx stays null and the editor bar and
    // statistics are skipped, but the scripts and handlers still run.
    if (!gfx && device->GetGFX2D()) {
        printer = std::make_unique<CGFX2DPrinter>(device->GetGFX2D());
        gfx = printer.get();
    }
    device->Begin2D();
    // Render scripts run between Begin2D and End2D, so what they draw belongs to the same 2-D pass
    // as the texts below.
    for (CGameSimObjectIface* object : m_post_update)
        object->RunRenderScript(this);
    SendScriptUpdates(time);
    RunHandler(GHS_POST_RENDER, time);
    if (m_client_vars[CV_DISPLAY_AI_SOUNDSCAPE].AsInt())
        if (CGameSceneIface* scene = GetCurrentScene(); scene && scene->GetAISoundscape())
            scene->GetAISoundscape()->DebugDraw(device, time);
    if (m_client_vars[CV_DISPLAY_AI_SUBDIV].AsInt())
        if (CGameSceneIface* scene = GetCurrentScene())
            scene->DrawAISubdiv(device);
    t_ext_event overlay;
    overlay.kind = 0;
    overlay.game_time = GetTime();
    overlay.overlay_time = time;
    overlay.device = device;
    // Goes out before the console, the editor bar and the statistics, so those are drawn after
    // anything its receivers draw.
    DispatchPrivateEvent(overlay);
    DrawConsole();
    if (gfx) {
        gfx->SetResolution(0, 0);
        if (GetEditorMode()) {
            gfx->Rect(0.0f, kVirtualHeight - 20.0f, kVirtualWidth, 20.0f, 0x80000080u);
            const float real = GetRealTime();
            // Blinks by the fraction of the real clock: at 12.3 the text is shown, at 12.7 only
            // the bar remains.
            if (real - float(int(real)) < 0.5f)
                gfx->PrintWithShadow(0xFFFFFFFFu, 0xFF202020u, 0.0f, kVirtualHeight - 20.0f, 15.0f, 20.0f,
                                     "Editable simulation running, press F5 to toggle between editor\\game input "
                                     "focus. Input focus [%s]",
                                     GetEditorFocus() ? "Editor" : "Game");
        }
        DrawStatistics(gfx, device);
    }
    device->End2D();
    // Counts one frame for each overlay pass, so the rate measures drawn overlays, not simulation
    // steps.
    UpdateFrameRate(time);
    if (const int sleep = GetSimulatedFrameSleepMs(); sleep > 0)
        SleepSimulatedFrame(uint32_t(sleep));
    // Runs after the 2-D pass has ended and uses game time, not the overlay time passed in.
    DrawDebugPrimitives(GetTime());
}

void CClientGame::DrawStatistics(IGFX2DConsole* gfx, CRendDevice* device)
{
    char text[1024];
    if (m_client_vars[CV_SHOW_FPS].AsInt()) {
        // Read once so that the total and the live count, which is this minus the frees, come from
        // the same sample.
        const uint32_t allocs = GetAllocCount();
        // The r_frame number goes up here and nowhere else in this method, so it counts the frames
        // that showed this line.
        std::snprintf(text, sizeof(text),
                      "%.3f time, %.02f fps, %d r_frame, %d skl, %.1f K.p-TM, %d TR, %d TT, %d allocs, %d alloc-d, "
                      "%.3f PHYS, %.3f AI",
                      double(GetTime()), double(m_fps), ++m_stats_lines, int(g_SkeletonEvalCount),
                      double(g_PhysTMChangeCount) / 1000.0, int(g_TraceCount), int(g_TraceTestCount), int(allocs),
                      int(allocs - GetFreeCount()), double(m_physics_load * 100.0f), double(m_state_load * 100.0f));
        // Right-aligned by subtracting the width measured at the same size 10: a text 300 wide
        // starts at 724.
        gfx->PrintWithShadow(0xFF000000u, 0xFFFFFFFFu, kVirtualWidth - gfx->TextWidth(10.0f, text),
                             kVirtualHeight - 12.0f, 10.0f, 12.0f, "%s", text);
        const char* description = m_client_vars[CV_GAME_DESCRIPTION].AsString();
        // The description is passed as an argument, not as the format, so a percent sign in it
        // prints as it is. A null one prints as empty text.
        gfx->PrintWithShadow(0xFF000000u, 0xFFFFFFFFu, 0.0f, 0.0f, 10.0f, 12.0f, "%s", description ? description : "");
    }
    if (m_client_vars[CV_MONITOR_PERFORMANCE].AsInt()) {
        const float x = kVirtualWidth - 400.0f;
        std::snprintf(text, sizeof(text), "OnUpdate(): %d total nodes, %.3f Mcycles total, CPU sorted nodes:",
                      GetSimulationList().GetCount(), 0.0);
        gfx->PrintText(0xFF00FF00u, x, 20.0f, 15.0f, 17.0f, text);
        int line = 0;
        for (int i = 0; i < m_cost_count; ++i) {
            const t_cost_record& record = m_cost_table[size_t(i)];
            auto* object = static_cast<CGameSimObjectIface*>(record.object.Get());
            // The table refers to objects that may be gone by now. Such a record is skipped
            // without leaving a gap, since line advances only when a row is printed.
            if (!object)
                continue;
            CBaseObject* scene_object = object->GetSceneObject();
            const char* name = scene_object ? scene_object->GetSceneObjectName() : nullptr;
            const float kcycles = float(record.value) / 1000.0f;
            std::snprintf(text, sizeof(text), "%7.3f KCycles [%4d samples] : \"%s::%s\"", double(kcycles),
                          int(record.samples), object->GetFactoryName(), name ? name : "");
            // Rows start at 41 and are 13 apart: 41, 54, 67.
            gfx->PrintText(CostColour(kcycles), x, 41.0f + 13.0f * float(line++), 10.0f, 12.0f, text);
        }
    }
    if (!m_client_vars[CV_DISABLE_DEBUG_MSGS].AsInt()) {
        // The loads are fractions and the limits are percentages, so 0.85 is compared as 85.
        const float physics = m_physics_load * 100.0f;
        const float state = m_state_load * 100.0f;
        const int physics_over = physics > m_client_vars[CV_MAX_PHYS_CPU_LOAD].AsFloat();
        const int state_over = state > m_client_vars[CV_MAX_AI_CPU_LOAD].AsFloat();
        if (physics_over || state_over) {
            // length marks where the next part is written, so the warning names either load or
            // both in one line. The last part needs no update, as nothing follows it.
            int length = std::snprintf(text, sizeof(text), "WARNING:");
            if (physics_over)
                length += std::snprintf(text + length, sizeof(text) - size_t(length), " Physics CPU overload: %.1f",
                                        double(physics));
            if (state_over)
                std::snprintf(text + length, sizeof(text) - size_t(length), " AI CPU overload: %.1f", double(state));
            gfx->PrintText(0xFFFF0000u, 0.0f, 0.0f, 20.0f, 25.0f, text);
        }
    }
    if (m_client_vars[CV_PERF_MONITOR_DUMP].AsInt())
        if (CPerfMonitorMgr* monitor = GetPerfMonitorMgr(); monitor && device->GetGFX2D()) {
            const char* scope = m_client_vars[CV_PERF_MONITOR_SCOPE].AsString();
            // A scope that is unset or empty is passed as null, and the sort mode is forced into 0
            // to 2 whatever the variable holds.
            monitor->Report(40, 0, 0, 15, 17, 0xFFFFFF00u, device->GetGFX2D(), scope && *scope ? scope : nullptr,
                            std::clamp(m_client_vars[CV_PERF_MONITOR_SORTMODE].AsInt(), 0, 2));
        }
}

void CClientGame::UpdateFrameRate(float time)
{
    ++m_fps_frames;
    // If the clock has gone back, the window restarts here. Otherwise elapsed would stay negative
    // and the rate would freeze until the clock caught up.
    if (time < m_fps_window_start)
        m_fps_window_start = time;
    const float elapsed = time - m_fps_window_start;
    if (elapsed > kFpsWindow) {
        // Seven frames over 0.112 give 62.5. Between windows m_fps keeps its last value, so the
        // shown number changes about ten times per unit of time at most.
        m_fps = float(m_fps_frames) / elapsed;
        m_fps_frames = 0;
        m_fps_window_start = time;
    }
}

// ---- debug keys ----

void CClientGame::OnDebugKey(const t_input_event* event)
{
    // Acting on release gives one action per press, however long the key is held.
    if (event->type != INPUT_EVENT_KEY_UP)
        return;
    // Guards only F4 and F8, the keys that change the time step; the others work in any mode.
    const int core_editor = ReadCoreEditorMode();
    switch (int(event->w[0])) {
    case DEBUG_KEY_GRAVE:
        if (m_console)
            m_console->Show(!m_console->IsShown());
        break;
    case DEBUG_KEY_F2:
        m_core->ExecuteCommand("dec_gamma");
        break;
    case DEBUG_KEY_F3:
        m_core->ExecuteCommand("inc_gamma");
        break;
    case DEBUG_KEY_F5:
        ProgressSave();
        break;
    case DEBUG_KEY_F6: {
        // The number starts at 0 in each run and advances even when no picture is saved, so names
        // from an earlier run come up again.
        static int s_screenshots = 0;
        char name[64];
        std::snprintf(name, sizeof(name), "screenshot%d.bmp", s_screenshots++);
        if (m_device && m_device->SaveScreenshot(name, 0, 0))
            Log("Screenshot \"%s\" saved", name);
        break;
    }
    case DEBUG_KEY_F9:
        ProgressRestore();
        break;
    case DEBUG_KEY_F4:
        if (!core_editor)
            break;
        // The variable is both the switch and the record of the current state, so each branch must
        // set it along with the time step.
        if (m_client_vars[CV_ENABLE_FAST_SIMULATION].AsInt()) {
            Log("Fast simulation disabled");
            SetFixedTimeStep(0, m_client_vars[CV_FASTSIM_DTIME].AsFloat());
            m_client_vars[CV_ENABLE_FAST_SIMULATION].SetInt(0);
        } else {
            Log("Fast simulation enabled");
            SetFixedTimeStep(1, m_client_vars[CV_FASTSIM_DTIME].AsFloat());
            m_client_vars[CV_ENABLE_FAST_SIMULATION].SetInt(1);
            m_fast_forward_start = m_time_current;
            m_fast_forward_shown = -1.0e9;
        }
        break;
    case DEBUG_KEY_F8:
        // Flips the current fixed-step state, using its own step length and leaving the
        // fast-simulation variable alone.
        if (core_editor)
            SetFixedTimeStep(!IsFixedTimeStep(), m_client_vars[CV_DEBUG_DTIME].AsFloat());
        break;
    default:
        break;
    }
}
