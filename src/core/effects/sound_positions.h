// The position sources of the sounds the effect events start: a fixed point,
// or a scene object followed through its handle.
#pragma once

#include "core/core_imports.h"
#include "foundation/object/obj_ref.h"

// A fixed point that concerns no object.
class CFixedSoundPosition : public CObjSndSpatialReqHandler {
public:
    explicit CFixedSoundPosition(const Vec3& position) : m_position(position) {}
    int GetPosition(void* context, int32_t channel, Vec3* out) override;
    // Moves the point the next requests answer.
    void SetPosition(const Vec3& position) { m_position = position; }
    CBaseObject* GetSoundObject(void*) override { return nullptr; }

private:
    Vec3 m_position;
};

// A scene object held through its handle: the translation of its current world matrix; once the
// object is gone, (kGone, kGone, kGone) and no object.
class CObjectSoundPosition : public CObjSndSpatialReqHandler {
public:
    static constexpr float kGone = 9999999.0f;

    explicit CObjectSoundPosition(const CBaseObject* scene_object);
    int GetPosition(void* context, int32_t channel, Vec3* out) override;
    // The scene object while it lives, else null.
    CBaseObject* GetSoundObject(void*) override;

private:
    CObjRef m_object;
};
