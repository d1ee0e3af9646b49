// CClientGame: the physics step of Update, the loads measured over short
// windows of game time, and the sound listener that follows the camera.
#include "game/client/client_game.h"

#include "foundation/os/timer.h"
#include "foundation/perf/perf_monitor.h"
#include "game/soundscape/ai_soundscape.h"
#include "physics/iface/phys_ctx.h"

#include <x86intrin.h>

namespace {

constexpr float kLoadWindow = 0.333f;

}  // namespace

// The load is the work time summed in seconds, divided by the game time since the window opened:
// 0.1 s of work over 0.4 s gives 0.25. Until more than kLoadWindow has passed nothing is written,
// so the sum keeps growing and the last load stays readable.
void CClientGame::UpdateLoadWindow(double* seconds, float* load, float* window_start, float time)
{
    const float elapsed = time - *window_start;
    if (elapsed > kLoadWindow) {
        *load = float(*seconds / double(elapsed));
        *seconds = 0.0;
        *window_start = time;
    }
}

void CClientGame::StepPhysics(CGameSceneIface* scene, float, float step, int* physics_stepped)
{
    static CPerfMonitor counter("UpdatePhysics");
    const double start = GetTimeSec();
    const uint64_t cycles = __rdtsc();
    if (CPhysSimCtx* context = scene->GetPhysSimCtx()) {
        const float scale = m_client_vars[CV_TIME_SCALE].AsFloat();
        if (context->GetTimeScale() != scale)
            context->SetTimeScale(scale);
        // The time scale above is passed on even while physics is disabled. *physics_stepped is
        // written only when a step is taken and otherwise keeps the caller's value.
        if (m_client_vars[CV_ENABLE_PHYSICS].AsInt() > 0) {
            context->Step(step, nullptr);
            *physics_stepped = 1;
        }
    }
    counter.AddSample(__rdtsc() - cycles);
    m_physics_seconds += GetTimeSec() - start;
}

void CClientGame::UpdateAfterPhysics(CGameSceneIface* scene, float time, float step)
{
    GetSimulationList().ForEach([time, step](CGameSimObjectIface* object) {
        auto* part = QueryCoreIface<CGameSceneObjectIface>(object->GetSceneObject());
        // An object whose scene object does not answer the interface is still updated; only a
        // known frozen one is skipped.
        if (!part || !(part->GetFlags() & SOF_FROZEN))
            object->UpdatePhysics(time, step);
    });
    scene->UpdatePhysicsObjects(time, step);
    // This comes before the timed update, so the seconds added below count toward the window that
    // is open afterwards. It also runs when that update is skipped, which lets the load fall to 0.
    UpdateLoadWindow(&m_state_seconds, &m_state_load, &m_state_window_start, time);
    if (!m_paused && !disable_ai_update && m_client_vars[CV_ENABLE_AI_UPDATE].AsInt() > 0) {
        const double start = GetTimeSec();
        const uint64_t cycles = __rdtsc();
        UpdateGameState(time, step);
        m_last_state_cycles = __rdtsc() - cycles;
        m_state_seconds += GetTimeSec() - start;
        // The AI soundscape hears with the game time, under the same conditions.
        if (CAISoundscape* soundscape = scene->GetAISoundscape())
            soundscape->Update(time);
    }
}

void CClientGame::UpdateListener(CGameSceneIface* scene, float time)
{
    // The handler runs first so that the listener takes the camera position of this call. With the
    // editor in focus it is not run, and the listener uses the camera as it stands.
    if (!(GetEditorMode() && GetEditorFocus()))
        RunHandler(GHS_UPDATE_CAMERA, time);
    scene->SetListener(m_camera.GetPosition(), m_camera.GetDirection());
}
