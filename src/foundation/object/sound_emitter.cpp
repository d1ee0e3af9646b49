/*
 * Registers sound emitters in their handle family and supplies neutral defaults: the control calls
 * return 1 without effect and the queries return 0. The owner is remembered as a slot and serial,
 * not as a pointer, so GetOwner can tell when it is gone.
 */
#include "foundation/object/sound_emitter.h"

#include "foundation/object/base_object.h"
#include "foundation/object/scene_object_refs.h"

// Constant-initialised, so it is ready when the static emitter below registers.
constinit CObjRefFamily g_sound_emitter_family("sound emitters");

namespace {

// Holds slot 0 from before main to exit, so that the table is never deleted while the program runs.
CSoundEmitter g_static_sound_emitter(nullptr);

} // namespace

CSoundEmitter::CSoundEmitter(const CBaseObject* owner) : m_ref(g_sound_emitter_family, kFamilyCapacity, this)
{
    // Without a part the serial stays 0, which never resolves.
    if (const CObjReferenceable* part = owner ? owner->GetSceneObjectRef() : nullptr) {
        m_owner_slot = part->GetSlot();
        m_owner_serial = part->GetSerial();
    }
}

int CSoundEmitter::SetPosition(const Vec3*) { return 1; }
int CSoundEmitter::SetOrientation(const Vec3*, const Vec3*) { return 1; }
int CSoundEmitter::SetCone(float, float, float) { return 1; }
int CSoundEmitter::SetVolume(float) { return 1; }
int CSoundEmitter::SetPitch(float) { return 1; }
int CSoundEmitter::Play(int) { return 1; }
int CSoundEmitter::Stop() { return 1; }
int CSoundEmitter::StopAndRelease() { return 1; }
float CSoundEmitter::GetDuration() { return 0.0f; }
int CSoundEmitter::SetStartOffset(float) { return 1; }
uint32_t CSoundEmitter::GetSoundId() { return 0; }

CBaseObject* CSoundEmitter::GetOwner() const
{
    return static_cast<CBaseObject*>(CObjRef::Get(g_scene_object_family, m_owner_slot, m_owner_serial));
}
