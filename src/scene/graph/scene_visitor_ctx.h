// CSceneVisitorCtx: the scene's small blackboard through which game code
// publishes a few values for other code visiting the scene in the same frame:
// a focus point (the viewer, also the listener the sound system is handed),
// two further vectors and a low and a high scalar (the player's last damage
// time and health). A value once set stays set. Made by the core factory
// "scene_visitor_ctx"; the scene keeps one for its lifetime.
#pragma once

#include "core/core_imports.h"
#include "foundation/object/base_object.h"

class CSceneVisitorCtx : public CBaseObject, public CSndListenerQuery {
public:
    static constexpr float kUnsetLowValue = -100.0f;
    static constexpr float kUnsetHighValue = 100.0f;

    virtual void SetFocusPoint(float x, float y, float z);
    // → false (outputs untouched) while unset; the same for the two vectors.
    virtual bool GetFocusPoint(float* x, float* y, float* z);
    virtual bool GetVector1(float* x, float* y, float* z);
    virtual void SetVector1(float x, float y, float z);
    virtual void SetVector2(float x, float y, float z);
    virtual bool GetVector2(float* x, float* y, float* z);
    virtual void SetLowValue(float value);
    // The value, or -100 while unset.
    virtual float GetLowValue();
    virtual void SetHighValue(float value);
    // The value, or 100 while unset.
    virtual float GetHighValue();

    void SetPlayerHealth(float health) { SetHighValue(health); }
    void SetLastDamageTime(float time) { SetLowValue(time); }

    // The focus point → 1, or 0 while unset.
    int GetListenerPos(Vec3* out) override;

private:
    struct t_vector {
        float v[3] = {};
        int32_t set = 0;
    };
    struct t_scalar {
        float value = 0.0f;
        int32_t set = 0;
    };

    static void Store(t_vector& vector, float x, float y, float z);
    static bool Load(const t_vector& vector, float* x, float* y, float* z);

    t_vector m_focus;
    t_vector m_vector1;
    t_vector m_vector2;
    t_scalar m_low;
    t_scalar m_high;
};
