/*
 * Drives a scene's sounds and cues through two collections of pointers that it does not own.
 * Update throttles by game time and hands the work to the objects themselves, while DebugDraw only
 * reads them. SuspendAll and ResumeAll visit every registered object, without the prefab-master
 * test that Update and DebugDraw make. Objects add and remove themselves, and the destructor tells
 * those still listed to drop their link to the manager.
 */
#include "scene/sound/scene_snd_mgr.h"

#include "core/server/engine_core.h"
#include "foundation/perf/perf_monitor.h"
#include "game/camera/camera.h"
#include "mesh/bvh/bounding_volume_aabb.h"
#include "render/debugdraw.h"
#include "render/rend_device.h"
#include "scene/graph/scene.h"
#include "scene/sound/sound.h"
#include "scene/sound/sound_cue.h"
#include "sound/system/sound_system.h"

namespace {

constexpr float kDrawDistance = 1000.0f;
constexpr float kBoxHalfExtent = 0.75f;
// The box's corners lie about 1.3 from its centre, so this radius encloses the box of a sound
// without params.
constexpr float kRadiusWithoutParams = 1.5f;
constexpr float kAxisLength = 3.0f;
constexpr uint32_t kSelectedColour = 0xFFFF0000u;
constexpr uint32_t kParamsColour = 0xFF0000FFu;
constexpr uint32_t kPlainColour = 0xFFFFFFFFu;
constexpr uint32_t kAIColour = 0xFF00FF00u;

bool IsPrefabMaster(CSceneObject* object) { return (object->GetRtFlags() & SO_PREFAB_MASTER) != 0; }

}  // namespace

CSoundSystem* GetCoreSoundSystem(CEngineCore* core)
{
    return core ? dynamic_cast<CSoundSystem*>(core->GetSoundSystem()) : nullptr;
}

CSceneSndMgr::~CSceneSndMgr()
{
    // Without this, a sound deleted later would call RemoveSound on a list that no longer exists.
    for (CSound* sound : m_sounds)
        sound->ForgetManager();
    for (CSoundCue* cue : m_cues)
        cue->ForgetManager();
}

int CSceneSndMgr::AddCue(CSoundCue* cue) { return m_cues.insert(cue).second ? 1 : 0; }

int CSceneSndMgr::RemoveCue(CSoundCue* cue) { return m_cues.erase(cue) ? 1 : 0; }

// The returned iterator stays valid while other sounds come and go, as std::list guarantees, so
// the sound can later be unlinked without a search.
std::list<CSound*>::iterator CSceneSndMgr::AddSound(CSound* sound)
{
    m_sounds.push_front(sound);
    return m_sounds.begin();
}

void CSceneSndMgr::RemoveSound(std::list<CSound*>::iterator entry) { m_sounds.erase(entry); }

int CSceneSndMgr::Update(float time, float step)
{
    // With the last update at 10.0, a call at 10.05 does nothing and one at 10.2 runs. The start
    // value of -1 lets a first call at time 0 through.
    if (time - m_last_update <= kUpdateGap)
        return 1;
    CV_PERF_MONITOR("CSceneSndMgr_Update", nullptr);
    CEngineCore* core = m_scene ? m_scene->GetCore() : nullptr;
    CSoundSystem* sound = GetCoreSoundSystem(core);
    if (!sound || sound->IsSuspended())
        return 1;
    const int running = core->GetGameInt();
    for (auto it = m_sounds.rbegin(); it != m_sounds.rend(); ++it) {
        if (!IsPrefabMaster(*it))
            (*it)->Update(sound, time, step);
    }
    // A cue must not remove itself from inside its Update: erasing the current entry would
    // invalidate the loop's iterator.
    for (CSoundCue* cue : m_cues) {
        if (!IsPrefabMaster(cue))
            cue->Update(time, step, running);
    }
    m_last_update = time;
    return 1;
}

// A sound's emitter is given up here and ResumeAll has Reload make a new one, so the play position
// is lost and Reload decides afresh whether the sound starts.
int CSceneSndMgr::SuspendAll()
{
    for (CSound* sound : m_sounds)
        sound->ReleaseEmitter();
    for (CSoundCue* cue : m_cues)
        cue->Suspend();
    return 1;
}

int CSceneSndMgr::ResumeAll()
{
    for (CSound* sound : m_sounds)
        sound->Reload();
    for (CSoundCue* cue : m_cues)
        cue->Resume();
    return 1;
}

int CSceneSndMgr::DebugDraw(CCamera* camera, CRendDevice* device)
{
    if (!camera || !device)
        return 1;
    float planes[6][4] = {};
    camera->GetFrustumPlanes(0.0f, kDrawDistance, planes);
    for (auto it = m_sounds.rbegin(); it != m_sounds.rend(); ++it) {
        CSound* sound = *it;
        CLayer* layer = sound->GetLayer();
        if ((layer && (layer->m_flags & 1)) || IsPrefabMaster(sound))
            continue;
        const Vec3 centre = sound->GetWorldPosition();
        CSound::t_params params;
        const int has_params = sound->GetParams(&params);
        // Testing with max_r keeps the distance circles drawn when the sound's own box is out of
        // view.
        const float radius = has_params ? params.max_r : kRadiusWithoutParams;
        if (!SphereInFrustum(centre, radius, planes))
            continue;
        const uint32_t colour = (sound->GetSysFlags() & SCENE_OBJECT_SELECTED) ? kSelectedColour
                                : has_params                                   ? kParamsColour
                                                                               : kPlainColour;
        const Vec3 half(kBoxHalfExtent, kBoxHalfExtent, kBoxHalfExtent);
        device->DrawBox(Vec3Sub(centre, half), Vec3Add(centre, half), colour);
        device->DrawAxes(sound->GetWorldTM(), kAxisLength);
        if (has_params) {
            GuiDrawCircleXZ(device, centre, params.min_r, colour);
            GuiDrawCircleXZ(device, centre, params.max_r, colour);
        }
        // An outer radius of 0 or less suppresses both AI circles, the inner one included.
        if (sound->ai_outer_r > 0.0f) {
            GuiDrawCircleXZ(device, centre, sound->ai_inner_r, kAIColour);
            GuiDrawCircleXZ(device, centre, sound->ai_outer_r, kAIColour);
        }
    }
    device->FlushLines3D();
    return 1;
}
