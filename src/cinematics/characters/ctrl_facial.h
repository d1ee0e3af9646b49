// CAnimatableCharacterFacial ("animctrl_character_facial", entity class
// "anim_ctrl_character_facial"): animates a character's face through its
// facial driver (IFacialDriver): sixteen facial channels written by float
// tracks, lip-synced sentences started by the keys of the string track
// "sentence", and eye look-at targets set by the keys of the string track
// "lookat" (the look-at text of aim_params.h).
//
// On activation and play it acquires the driver: the one its target already
// has (find_facial hook; not owned), else a new one (create_facial hook;
// owned) that must load. Deactivation, stop and the target's deletion reset
// it (an owned driver deleted, the tracks forgotten, the last time -1e9), so
// the first update after an acquisition fires every key before the current
// time, in time order. Keys fire once as the time crosses them
// (last time <= key < time); a jump backwards fires nothing. The key lists
// are walked in place: an update allocates nothing.
//
// Accessor members (index): 0 "sentence" (every access fails), 1-16 the
// channels "eye_lid_l" ... "eyes_fn" (facial channels 0-15, which need a
// driver); all follow the proxy rule of CAnimatableTargeted. Main thread only.
#pragma once

#include "cinematics/characters/animatable_observing.h"
#include "cinematics/cinematics_imports.h"

#include <memory>

// The facial driver a controller uses for the target: the one the target already has (find_facial
// hook; *owned left empty), else a new one (create_facial hook) that loaded, kept in *owned → the
// driver, or null (none found, made or loaded; *owned empty).
IFacialDriver* AcquireFacialDriver(CSceneObject* target, std::unique_ptr<IFacialDriver>* owned);

class CAnimatableCharacterFacial : public CAnimatableObserving {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "animctrl_character_facial";
    static constexpr const char* kEntityClass = "anim_ctrl_character_facial";
    static constexpr int32_t kChannels = 16;

    // Binds the entity class and builds the tracks; no driver.
    explicit CAnimatableCharacterFacial(CScene* scene);
    ~CAnimatableCharacterFacial() override;
    CSceneObject* Clone(CScene* scene, int /*flag*/ = 0) override { return CloneController(this, scene); }

    // An animated model.
    int IsTargetCompatible(CSceneObject* object) override;
    // Acquire the driver, then the base operation.
    int OnActivate() override;
    int OnPlay() override;
    // Reset, then the base operation.
    int OnDeactivate() override;
    int OnStop() override;
    // The facial update (an owned driver advanced, the keys crossed fired, the last time kept), then
    // the base operation → its result; 0 when a remembered key track no longer exists.
    int UpdateAtTime(float time) override;

    // The driver in use, or null.
    IFacialDriver* GetFacial() { return m_facial; }

protected:
    void OnTargetDestroyed() override { Reset(); }

private:
    static int CVarProxyAccessor(void* object, int32_t index, CNTuple* value, int direction);
    void Reset();
    void Acquire();
    // The key texts of the string track at the index crossed since the last time, in order, handed
    // to the function → 0 when the index names no track.
    template <typename TFire>
    int FireCrossedKeys(int track, float time, TFire fire);

    IFacialDriver* m_facial = nullptr;
    std::unique_ptr<IFacialDriver> m_owned;  // m_facial when this controller made it
    int m_sentence_track = -1;
    int m_lookat_track = -1;
    float m_last_time = -1e9f;
};
