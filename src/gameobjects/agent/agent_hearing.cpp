/*
 * Connects the scene's sound system to the agent's event queue. The listener calls supply the
 * ear's position and the object it belongs to, and a heard sound is packed into a fixed payload
 * that goes out as one event stamped with the agent's current time. The agent pointer is used
 * untested, so the agent must outlive its ear.
 */
#include "gameobjects/agent/agent_hearing.h"

#include "gameobjects/agent/agent.h"
#include "scene/object/scene_object.h"
#include "sound/system/sound_shader.h"

#include <cstring>

Vec3 CAgentHearing::GetListenerPosition()
{
    CSceneObject* object = m_agent->GetSceneObj();
    Vec3 position = object ? object->GetWorldTM().GetTranslation() : Vec3();
    position.y += m_agent->GetPhysAgent() ? m_agent->GetHeight() : CAgent::kDefaultEarHeight;
    return position;
}

CBaseObject* CAgentHearing::GetListenerOwner() { return m_agent->GetSceneObj(); }

void CAgentHearing::OnHearSound(const t_hearable_sound& sound)
{
    t_sound_heard_payload payload;
    payload.shader = sound.record;
    payload.flags = sound.record ? sound.record->flags : 0;
    payload.level = HeardLevel(sound.loudness);
    payload.position[0] = sound.position.x;
    payload.position[1] = sound.position.y;
    payload.position[2] = sound.position.z;
    payload.max_distance = sound.max_distance;
    // The source is named just while it still exists; otherwise the payload keeps its default slot
    // and serial.
    if (sound.source.Get()) {
        payload.source_slot = sound.source.GetSlot();
        payload.source_serial = sound.source.GetSerial();
    }
    CGameObjectEvent event;
    event.time = m_agent->GetCurrentTime();
    event.type = OE_HEARD_SOUND;
    std::memcpy(event.payload, &payload, sizeof(payload));
    m_agent->PostEvent(event);
}
