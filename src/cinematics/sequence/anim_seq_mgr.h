// CAnimationSeqMgr: the one per-scene object that knows every animation
// sequence of its scene. It advances them once per game frame, hands the
// cinematics camera of a playing sequence to the game camera, posts
// CE_ANIM_SEQUENCES_STARTED / _STOPPED when such a camera appears and goes,
// forwards the player's skip (ISceneSequenceMgr::PassInputAction) to the
// playing sequences, and restarts them after a simulation state was read.
//
// Lifecycle: the scene makes it by the factory "anim_seq_mgr" on first
// request (GetAnimSeqMgr) and owns it; it is never saved
// (SCENE_OBJECT_DONT_SAVE). Sequences register and unregister themselves; a
// sequence still registered when the manager goes is reported and forgotten,
// never destroyed. Main thread only.
#pragma once

#include "game/game_imports.h"
#include "scene/object/helper_object.h"

#include <vector>

class CAnimationSequence;

class CAnimationSeqMgr : public CHelperObject, public ISceneSequenceMgr {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "anim_seq_mgr";

    // Empty, marked not saved.
    explicit CAnimationSeqMgr(CScene* scene);
    // Reports "%d scene animation sequences still allocated" when sequences are left.
    ~CAnimationSeqMgr() override;

    // ---- the manager's own operations ----
    // 1. dt from the previous time (0 for the first call and for a time going back), Update of
    // every sequence, then the camera events by the camera state at the end → 1.
    virtual int Update(float time, float ignored);
    // 2. Appends the name of every entity class whose definition has "animation_controller" (the
    // texts stay the entity manager's) → 1, also without an entity manager.
    virtual int GetControllerClasses(std::vector<const char*>& classes);
    // 3. The first camera of a playing sequence, or null.
    virtual ICameraDesc* GetCineCamera();
    // 4. Skip of every playing sequence → 1.
    virtual int SkipAll();
    // 5. 1 when some sequence plays.
    virtual int IsAnyPlaying();

    // 1 when inserted, 0 when already there / 1 when removed, 0 when absent.
    int AddSequence(CAnimationSequence* sequence);
    int RemoveSequence(CAnimationSequence* sequence);
    int GetSequenceCount() const { return int(m_sequences.size()); }

    // ---- ISceneSequenceMgr ----
    // Any action the client passes (it passes Escape) is the skip request.
    void PassInputAction(const t_input_action* record) override;
    ICameraDesc* GetActiveCamera() override { return GetCineCamera(); }
    void Update(float time) override { Update(time, 0.0f); }

    // ---- scene-object and object-root operations ----
    void* QueryInterface(uint32_t crc, uint32_t code) override;
    // After a simulation state was read: Pause, then Play of every playing sequence (each raises
    // "OnBeginPlay" again, its position kept) → 1.
    int PostRead() override;
    // Never stored: reading, writing and copying are refused (0).
    int Init(CIStream* stream) override;
    int WriteRecord(COStream* stream) override;
    int CopyFrom(CSceneObject* other) override;
    CSceneObject* Clone(CScene* scene, int flag = 0) override;

private:
    std::vector<CAnimationSequence*> m_sequences;  // not owned; each at most once
    int m_camera_active = 0;
    float m_previous_time = -1.0f;
};
