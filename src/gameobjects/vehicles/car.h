// CCar ("game_car"): the game object of a drivable car. It owns the physics
// car of the scene's physics context (body, wheels and driving planner) and
// turns script functions and list commands into the planner's driving modes:
// AI driving along a named trajectory ("DrivePath"), manual driving
// ("DriveManual") and stop ("StopDriving", also under the list name
// "SetVelocity"). An engine and an idle sound are blended by speed below 30.
// A save keeps the physics car's state blob (at most 64 kB), handed back after
// the load only when its size is the physics car's. Main thread only.
#pragma once

#include "gameobjects/model/base_model.h"
#include "gameobjects/vehicles/engine_sound.h"

#include <cstdint>
#include <memory>
#include <vector>

class CQuorvCar;
class CCarCmdExecutor;

class CCar : public CBaseModel {
    CV_DECLARE_RTTI()

public:
    static constexpr int32_t kRecordVersion = 1;
    // The largest state blob a save may carry.
    static constexpr int32_t kMaxSavedState = 64 * 1024;
    // Below this speed the idle sound fades out and the engine sound in.
    static constexpr float kFullEngineSpeed = 30.0f;

    // Binds the tunables and "OnDrivePathFinished"; registers the three script functions.
    CCar(CGameBase* game, CSceneObject* scene_object);
    ~CCar() override;

    const char* GetClassId() const override { return "game_car"; }
    std::string GetEditorCategory() override { return "Vehicle"; }
    // The sounds' volumes by speed and their position at the car; then the model update.
    int OnUpdate(float time, float step) override;
    // The first transform while a physics car exists goes to it.
    void OnSetTransform(const Matrix44& new_local, const Matrix44& old_local) override;
    // The model's start, the paused engine and idle sounds, then the physics car.
    int OnCreate(CGameBase* game) override;
    void OnDestroy(CGameBase* game) override;

    // Both sounds paused, any driving ended, both sounds playing, then AI driving along the
    // trajectory (forward when flags is not 0) with the two values → the planner's answer (0 for
    // a missing or too short trajectory); 0 without a physics car.
    int DrivePath(const char* path, float a, int flags, float b);
    // The same preparation, then manual driving → 1; 0 without a physics car.
    int DriveManual();
    // Both sounds paused and any driving ended → 1; 0 without a physics car.
    int StopDriving();
    // 1 without a physics car or when it does not drive.
    int IsDrivingDone() const;
    // The length of the physics car's velocity (0 without one).
    float GetSpeed() const;

    CQuorvCar* GetPhysCar() const { return m_phys; }
    const CEngineSound& GetEngineSound() const { return m_engine_sound; }
    const CEngineSound& GetIdleSound() const { return m_idle_sound; }
    // The blob kept between a read and its post-read: whether there is one, and its size.
    bool HasSavedState() const { return m_saved_state != nullptr; }
    int32_t GetSavedStateSize() const { return m_saved_state ? int32_t(m_saved_state->size()) : 0; }

    bool WriteObject(COStream* stream, void* context) override;
    // Refuses a version other than 1 and a blob size below 0 or above 64 kB (before allocating).
    bool ReadObject(CIStream* stream, void* context) override;
    // A blob read whose size is the physics car's state size goes to it; the blob is freed.
    int PostRead() override;

    ICmdExecutor* FindCommand(const char* name, int32_t* id, int32_t* waits) override;
    int PrepareCommand(CCmdList* list, int32_t index, CBaseObject* log) override;
    ICmdExecutor* CreateCmdExecutor(const char* command, CCmdList* list, int32_t index, int32_t* state,
                                    int32_t* wait) override;

private:
    void RegisterCarExports();
    // Pauses both sounds and ends AI and manual driving.
    void EndDriving();
    void PlaySounds();
    void ReleasePhysCar();

    t_sfunc m_on_drive_path_finished;
    CQuorvCar* m_phys = nullptr;
    int m_transform_taken = 0;
    CEngineSound m_engine_sound, m_idle_sound;
    std::unique_ptr<std::vector<uint8_t>> m_saved_state;
    std::unique_ptr<CCarCmdExecutor> m_executor;
    CScriptGlobalVar m_engine_sound_id, m_engine_sound_idle_id, m_engine_sound_minr, m_engine_sound_maxr,
        m_engine_sound_volume;
};
