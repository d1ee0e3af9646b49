// The sensation part's side of the owner's memory: making it, driving it
// from the update, the sounds heard since the last update, bullets flying
// past, and the memory's place in the part's saved form.
#include "gameplay/object/custom_object.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/token_number.h"
#include "foundation/object/scene_object_refs.h"
#include "gameobjects/object/game_object.h"

#include <cstring>

// Creates, feeds and saves the memory that turns what the owner senses into tactical events.
// AttachMemory makes it only when the script global asks for it, and DriveMemory then runs sight,
// hearing and event generation in that order. Sounds arriving as events are queued in
// m_audio_events until DriveMemory empties the list, while a bullet's fly-by goes straight into
// the memory. The saved form is a presence number followed by the memory, if there is one.
void CCustomObject::AttachMemory()
{
    if (m_globals[G_ATTACH_SENSATION_MODUL].IsNonZero() && !I_CustomMemory.memory)
        I_CustomMemory.memory = std::make_unique<CCustomMemory>(m_owner);
}

void CCustomObject::DriveMemory(float now)
{
    CCustomMemory* memory = GetMemory();
    if (memory && m_globals[G_ATTACH_SENSATION_MODUL].IsNonZero()) {
        const uint32_t mask = GetSensationMask();
        const bool vision = (mask & kSenseVision) != 0;
        const bool hearing = (mask & kSenseHearing) != 0;
        if (vision)
            memory->UpdateMemoryByEyes(now);
        if (hearing)
            memory->UpdateMemoryByEars(now);
        // Runs after both senses are updated, and is told which of them were active.
        memory->GenerateTacticalEvents(now, vision, hearing);
    }
    // Cleared even without a memory or with the module off; otherwise the list would grow with
    // every sound.
    m_audio_events.clear();
}

void CCustomObject::AddAudioEvent(const CSoundSystem::t_sound_shader* shader, float level, CBaseObject* emitter)
{
    if (m_audio_events.capacity() == 0)
        m_audio_events.reserve(kAudioReserve);
    t_audio_event& event = m_audio_events.emplace_back();
    event.shader = shader;
    event.level = level;
    event.emitter.Set(emitter);
}

void CCustomObject::OnBulletFlyByHeard(float now, CGameObject* shooter)
{
    if (CCustomMemory* memory = GetMemory())
        memory->HearObject(now, shooter, CCustomMemory::HEAR_BULLET_FLY_BY);
}

void CCustomObject::OnSoundHeard(const CGameObjectEvent& event)
{
    t_sound_heard_payload heard;
    std::memcpy(&heard, event.payload, sizeof(heard));
    // The source travels as slot and serial, not as a pointer, and is looked up on arrival.
    CObjRef source(&g_scene_object_family, heard.source_slot, heard.source_serial);
    AddAudioEvent(heard.shader, heard.level, static_cast<CBaseObject*>(source.Get()));
}

bool CCustomObject::t_memory_slot::Write(COStream* stream, void* context)
{
    if (!memory)
        return stream->WriteInt(0);
    return stream->WriteInt(1) && memory->Write(stream, context);
}

bool CCustomObject::t_memory_slot::Read(CIStream* stream, void* context)
{
    int32_t present = 0;
    if (!ReadTokenAsInt(stream, &present))
        return false;
    if (present == 0)
        return true;
    // A saved memory is read into the one already held; a new one is made only when there is none.
    if (!memory)
        memory = std::make_unique<CCustomMemory>(owner);
    return memory->Read(stream, context);
}
