// CCustomActiveObject ("co_active_object"): the base of the game-play objects
// that are models in the world and at the same time perceive and take damage
// (sentry guns, security cameras, explosives, doors). It joins the model game
// object with the sensation-and-damage part and paces the part's sensation
// update (every 0.08 to 0.12 s while activated); damage events reach the
// part's C_OnTakeDamage while the object is not destroyed and senses damage.
// A plain active object answers no sensation part through GetCustomObject;
// derived classes that want to be seen as one answer Part().
//
// Lifecycle: OnCreate starts the model, then the part (Init and the AI
// scene's registration), and restarts the sensation schedule; OnDestroy
// releases the part, then stops the model. Main thread only.
#pragma once

#include "gameobjects/model/base_model.h"
#include "gameplay/object/custom_object.h"

#include <cstdint>
#include <string>

class CCustomActiveObject : public CBaseModel {
    CV_DECLARE_RTTI()

public:
    static constexpr int kClassId = 100001;
    // The bounds of the random wait between two sensation updates (seconds).
    static constexpr float kSensationWaitMin = 0.08f;
    static constexpr float kSensationWaitMax = 0.12f;

    CCustomActiveObject(CGameBase* game, CSceneObject* scene_object);
    ~CCustomActiveObject() override;

    const char* GetClassId() const override { return "co_active_object"; }
    int GameRTTI() override { return kClassId; }
    std::string GetEditorCategory() override { return "\\Custom active object"; }
    CCustomObject& Part() { return m_part; }
    // The door's placement vectors (CCustomDoor); true for every other active object.
    virtual bool InitDoorVectors() { return true; }

    // The model's start (its animated object made sure of), then the part's; both must succeed.
    int OnCreate(CGameBase* game) override;
    void OnDestroy(CGameBase* game) override;
    // The part's update when activated and due (then the next one 0.08..0.12 s on), then the
    // model's update every frame → 1.
    int OnUpdate(float time, float step) override;
    // Damage (24) goes to the part's C_OnTakeDamage while not destroyed and sensing damage, and is
    // consumed either way; other events go to the model.
    int OnEvent(const CGameObjectEvent& event) override;
    int PostRead() override;

    float GetNextSensationTime() const { return m_next_sensation_time; }
    float GetLastSensationTime() const { return m_last_sensation_time; }

    // Reflected and saved: while non-zero, damage is ignored.
    uint32_t is_destroyed = 0;

protected:
    CCustomObject m_part;

private:
    float m_next_sensation_time = -1.0f;
    float m_last_sensation_time = -1.0f;
};
