// CRocket ("game_rocket"): the game object of a flying rocket. It owns the
// homing physics rocket of the scene's physics context, starts it straight
// ahead ("FlyDir") or at a target object ("FlyTarget"), and when the physics
// rocket reports a hit it raises "OnExplode", hands the explosion to the game
// utilities (damage, impulse 5 above it, camera shake) and releases the
// physics rocket. "Explode" from a script does nothing: only a hit explodes.
// Its engine sound plays while it flies. A save in flight keeps the target,
// the velocities and the flight time. Main thread only.
#pragma once

#include "gameobjects/model/base_model.h"
#include "gameobjects/vehicles/engine_sound.h"

#include <memory>
#include <string>

class CQuorvRocket;
class CRocketCmdExecutor;

class CRocket : public CBaseModel {
    CV_DECLARE_RTTI()

public:
    // How far ahead along its forward axis a straight flight aims.
    static constexpr float kFlyDirDistance = 10000.0f;
    // The explosion impulse's centre lies this far above the rocket.
    static constexpr float kImpulseHeight = 5.0f;
    static constexpr int32_t kRecordVersion = 1;

    // What a save in flight restores.
    struct t_restore {
        std::string target;
        Vec3 point, linear, angular;
        float timer = 0.0f;
    };

    // Binds the tunables and "OnExplode", "OnFly"; registers the four script functions.
    CRocket(CGameBase* game, CSceneObject* scene_object);
    ~CRocket() override;

    const char* GetClassId() const override { return "game_rocket"; }
    std::string GetEditorCategory() override { return "Rocket"; }
    // A hit of the physics rocket explodes it; the engine sound follows the rocket; then the
    // model update.
    int OnUpdate(float time, float step) override;
    // The first transform while a physics rocket exists goes to it.
    void OnSetTransform(const Matrix44& new_local, const Matrix44& old_local) override;
    // The model's start, then the paused engine sound of "engine_sound_id" at the rocket.
    int OnCreate(CGameBase* game) override;
    void OnDestroy(CGameBase* game) override;

    // Releases a previous physics rocket and makes a new one owned by the scene object → 1; 0
    // without a physics context.
    int CreatePhysRocket();
    // Flies 10000 ahead along the forward axis → 1; 0 without a physics rocket.
    int FlyDir();
    // Flies at the object (none: null) with the offset → 1; 0 without a physics rocket.
    int FlyTarget(CSceneObject* target, const Vec3* offset);
    // The scene object of that name (an unknown name passes none).
    int FlyTargetByName(const char* name, const Vec3* offset);
    // Makes the physics rocket; the trajectory's name is not used.
    int FlyTrajectory(const char* name);
    void ReleasePhysRocket();
    // Plays (looping) or pauses the engine sound.
    void SetEngineSound(int on);

    CQuorvRocket* GetPhysRocket() const { return m_phys; }
    const CEngineSound& GetEngineSound() const { return m_engine_sound; }

    bool WriteObject(COStream* stream, void* context) override;
    bool ReadObject(CIStream* stream, void* context) override;
    // A restore record read in flight flies again at its target and takes its velocities and timer.
    int PostRead() override;

    ICmdExecutor* FindCommand(const char* name, int32_t* id, int32_t* waits) override;
    int PrepareCommand(CCmdList* list, int32_t index, CBaseObject* log) override;
    ICmdExecutor* CreateCmdExecutor(const char* command, CCmdList* list, int32_t index, int32_t* state,
                                    int32_t* wait) override;

private:
    void RegisterRocketExports();
    // Speed, acceleration and turn rate (radians) of the tunables to the physics rocket.
    void GiveFlightTunables();
    void Explode();

    t_sfunc m_on_explode, m_on_fly;
    CQuorvRocket* m_phys = nullptr;
    int m_transform_taken = 0;
    std::unique_ptr<t_restore> m_restore;
    std::unique_ptr<CRocketCmdExecutor> m_executor;
    CEngineSound m_engine_sound;
    CScriptGlobalVar m_engine_sound_id, m_engine_sound_idle_id, m_engine_sound_minr, m_engine_sound_maxr,
        m_engine_sound_volume, m_velocity, m_acceleration, m_rmoving, m_explosion_timeout, m_range,
        m_damage_multiplicator, m_damage_fall_per_meter, m_magnitude, m_magnitude_attenuation;
};
