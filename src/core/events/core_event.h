// Core events: an 8-byte identifier and up to 64 bytes of payload, handed to
// CBaseObject::OnNotify by the core's broadcast (CEngineCore::PostEvent),
// directly to one object, or through an observer manager. A receiver
// compares both halves of the identifier with one row of the shared table
// (CCoreEvent::Is) and passes every event on to its base class's hook.
#pragma once

#include <cstdint>

// The shared identifier table, by row.
enum ECoreEventId : int32_t {
    CE_LOADING_PROGRESS = 0,      // texture server's deferred loading, scene object initialisation → the game
    CE_DEVICE_READY = 1,          // LogHWCaps → world render subdivision
    CE_DEVICE_LOST = 2,           // device notification code 2 → device resources released
    CE_DEVICE_RESET = 3,          // device notification code 3 → device resources re-created
    CE_RENDERER_EVENT = 4,        // not sent here → the renderer marks itself for rebuilding
    CE_CORE_INITIALISED = 5,      // end of the core's start-up
    CE_CORE_SHUTDOWN = 6,         // start of the core's shutdown → the render device
    CE_OBJECT_DESTROYED = 7,      // observed; payload the object's pointer (sizeof(void*) bytes)
    CE_ANIM_SEQUENCES_STARTED = 8,  // scene animation-sequence manager → the music system
    CE_ANIM_SEQUENCES_STOPPED = 9,
    CE_SCENE_CHANGED = 10,        // SetScene → the scene renderer
    CE_GAME_OBJECT_EVENT = 11,    // direct, game-play objects → a game object
    CE_GAME_RULE_EVENT = 12,      // direct, game rules → game objects
    CE_SCENE_QUERY_EVENT = 13,    // not sent here → scene objects answer with a member
    CE_RENDER_SURFACE = 14,       // the scene renderer's surface event
    CE_COUNT = 15,
};

// The identifier bytes 0-7 of a row.
const uint8_t* CoreEventIdBytes(ECoreEventId id);
// The row's name ("LoadingProgress", ...), or null outside the table.
const char* CoreEventName(ECoreEventId id);

class CCoreEvent {
public:
    static constexpr int kMaxPayload = 64;

    // Packs the identifier bytes (byte 0 and byte 4 lowest) and copies the payload; a length
    // above 64 is an internal error (assertion).
    CCoreEvent(const uint8_t id[8], const void* payload = nullptr, int length = 0);
    // The event of a table row.
    explicit CCoreEvent(ECoreEventId id, const void* payload = nullptr, int length = 0);

    // Both halves equal those of the row.
    bool Is(ECoreEventId id) const;
    // The pointer an ObjectDestroyed event carries, or null when the payload is not one.
    void* GetObjectPointer() const;

    uint32_t m_code0 = 0;
    uint32_t m_code1 = 0;
    uint8_t m_payload[kMaxPayload] = {};
    uint8_t m_length = 0;
};
