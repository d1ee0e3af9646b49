// CSoundEmitter: the handle object of one playing or prepared sound. The
// sound system's back-ends derive their emitters from it; holders keep a
// CObjRef to it (its family has 4096 slots), which resolves to null once the
// sound is gone. The base part does nothing and succeeds: the silent
// back-end's emitter keeps every default.
//
// One static emitter without an owner is made before main and lives until
// exit, so the family's table exists for the whole run (it holds slot 0).
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/object/obj_ref.h"

#include <cstdint>

class CBaseObject;

// The handle family of every sound emitter (static, never destroyed).
extern CObjRefFamily g_sound_emitter_family;

class CSoundEmitter {
public:
    static constexpr uint32_t kFamilyCapacity = 4096;

    // Registers the emitter in its family and keeps the owner scene object's own handle (its
    // part in g_scene_object_family); no owner, or an owner without that part, keeps none.
    explicit CSoundEmitter(const CBaseObject* owner);
    virtual ~CSoundEmitter() = default;
    CSoundEmitter(const CSoundEmitter&) = delete;
    CSoundEmitter& operator=(const CSoundEmitter&) = delete;

    // Each → 1.
    virtual int SetPosition(const Vec3* position);
    // Front and up vectors stored beside the position (SetPositionAndVelocity is the same slot).
    virtual int SetOrientation(const Vec3* front, const Vec3* up);
    int SetPositionAndVelocity(const Vec3* front, const Vec3* up) { return SetOrientation(front, up); }
    // Inner and outer angle in radians, outer gain.
    virtual int SetCone(float inner, float outer, float outer_gain);
    virtual int SetVolume(float volume);
    virtual int SetPitch(float pitch);
    virtual int Play(int loop);
    virtual int Stop();
    virtual int StopAndRelease();
    // Seconds; 0.0 in the base.
    virtual float GetDuration();
    // The sound's priority; the base part, and every back-end's emitter, keep none.
    virtual void SetPriority(float) {}
    virtual int SetStartOffset(float seconds);
    // The back-end's sound id; 0 in the base.
    virtual uint32_t GetSoundId();

    // The owner scene object while its handle is valid (a new object in the owner's slot does not
    // count), else null.
    CBaseObject* GetOwner() const;
    const CObjReferenceable& GetRef() const { return m_ref; }

private:
    CObjReferenceable m_ref;
    int32_t m_owner_slot = 0;
    uint32_t m_owner_serial = 0;
};
