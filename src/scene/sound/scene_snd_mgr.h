// CSceneSndMgr: the scene's sound manager. It knows every placed sound
// (CSound) and every sound cue (CSoundCue) of its scene, which register
// themselves when made and leave when deleted. The client game's frame asks
// it to update (through CGameSceneIface::UpdateSoundManager) with the game
// time: at most every 0.1 s of game time, and only while the sound system is
// not suspended, it pushes the sounds' changed parameters and runs the cues.
// It also suspends and resumes them all (the game's pause) and draws them
// for debugging.
//
// Lifecycle: made by the scene's set-up and deleted with the scene after its
// objects; sounds and cues that outlive it are told to forget it. Main
// thread only.
#pragma once

#include "foundation/object/base_object.h"

#include <cstdint>
#include <list>
#include <set>

class CCamera;
class CEngineCore;
class CRendDevice;
class CScene;
class CSound;
class CSoundCue;
class CSoundSystem;

// The core's sound system when it is one of this engine's back-ends, else null.
CSoundSystem* GetCoreSoundSystem(CEngineCore* core);

class CSceneSndMgr : public CBaseObject {
public:
    // Updates closer together than this (game seconds) do nothing.
    static constexpr float kUpdateGap = 0.1f;

    explicit CSceneSndMgr(CScene* scene) : m_scene(scene) {}
    // Every sound and cue still registered forgets the manager.
    ~CSceneSndMgr() override;
    CSceneSndMgr(const CSceneSndMgr&) = delete;
    CSceneSndMgr& operator=(const CSceneSndMgr&) = delete;

    // More than kUpdateGap after the last update and with a sound system that is not suspended:
    // every sound, oldest first, then every cue (prefab masters skipped) are updated and the time
    // kept → 1. A suspended sound system leaves the last update as it was (the next frame tries).
    virtual int Update(float time, float step);
    // Draws every visible sound within 1000 units of the camera: its box, axes, distance circles
    // and AI circles → 1.
    virtual int DebugDraw(CCamera* camera, CRendDevice* device);
    // Every sound lets its emitter go, every cue is suspended → 1.
    virtual int SuspendAll();
    // Every sound reloads, every cue resumes → 1.
    virtual int ResumeAll();

    // The cue is added → 1; 0 when it is already known.
    int AddCue(CSoundCue* cue);
    // The cue is removed → 1; 0 when it is unknown.
    int RemoveCue(CSoundCue* cue);
    // The sound goes to the head of the list; RemoveSound unlinks it (its entry is kept by the
    // sound).
    std::list<CSound*>::iterator AddSound(CSound* sound);
    void RemoveSound(std::list<CSound*>::iterator entry);

    int32_t GetSoundCount() const { return int32_t(m_sounds.size()); }
    int32_t GetCueCount() const { return int32_t(m_cues.size()); }
    float GetLastUpdate() const { return m_last_update; }

private:
    CScene* m_scene;
    std::set<CSoundCue*> m_cues;
    std::list<CSound*> m_sounds;  // newest first
    float m_last_update = -1.0f;
};
