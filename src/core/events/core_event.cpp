/*
 * Ties each event id to its 8-byte identifier and builds, compares and unpacks events. The
 * constructors and Is read the bytes with the same LoadU32, so an event built from a row matches
 * that row. The payload is copied, so the sender's buffer need not outlive construction.
 */
#include "core/events/core_event.h"

#include "foundation/io/byte_order.h"
#include "foundation/kernel/assert.h"

#include <cstring>

namespace {

struct t_event_row {
    uint8_t bytes[8];
    const char* name;
};

// Rows are indexed by ECoreEventId and must keep its order: CE_DEVICE_LOST is 2 and picks the
// third row.
const t_event_row kEvents[CE_COUNT] = {
    {{0x20, 0x7e, 0x32, 0x24, 0x7b, 0x26, 0x0b, 0x4c}, "LoadingProgress"},
    {{0x04, 0x55, 0x13, 0x5a, 0x85, 0x26, 0xd6, 0xbe}, "DeviceReady"},
    {{0xce, 0x36, 0x0b, 0x9d, 0x0d, 0x87, 0xe7, 0x3f}, "DeviceLost"},
    {{0x4b, 0x78, 0xcb, 0x20, 0xd4, 0xdd, 0x29, 0x25}, "DeviceReset"},
    {{0x1b, 0xc4, 0xbf, 0xe3, 0xe9, 0x0a, 0x5f, 0x51}, "RendererEvent"},
    {{0xbb, 0x41, 0x40, 0x04, 0x56, 0xb1, 0xaf, 0x2f}, "CoreInitialised"},
    {{0x0b, 0x9d, 0xb8, 0x07, 0xc7, 0x23, 0x1f, 0xe9}, "CoreShutdown"},
    {{0x47, 0x0b, 0x31, 0x09, 0x9a, 0x9f, 0xdf, 0x7b}, "ObjectDestroyed"},
    {{0x03, 0xe1, 0x58, 0xe8, 0x8b, 0x72, 0xdc, 0x59}, "AnimSequencesStarted"},
    {{0x56, 0x58, 0x1a, 0x4f, 0x73, 0x85, 0x4b, 0x4b}, "AnimSequencesStopped"},
    {{0xca, 0x9e, 0xe1, 0xc1, 0x9f, 0x72, 0x1d, 0x9f}, "SceneChanged"},
    {{0x5b, 0xfe, 0x64, 0x80, 0x75, 0x53, 0xed, 0x87}, "GameObjectEvent"},
    {{0x0f, 0xb7, 0x2d, 0xae, 0x04, 0xa9, 0xf7, 0xa3}, "GameRuleEvent"},
    {{0x5f, 0xf0, 0x0a, 0xf2, 0x77, 0x60, 0xec, 0xfa}, "SceneQueryEvent"},
    {{0x16, 0xc1, 0xea, 0x0f, 0x1e, 0xec, 0xec, 0x1a}, "RenderSurface"},
};

// The enum's underlying type is signed, so negative values need their own test.
bool InTable(ECoreEventId id) { return id >= 0 && id < CE_COUNT; }

} // namespace

const uint8_t* CoreEventIdBytes(ECoreEventId id) { return InTable(id) ? kEvents[id].bytes : nullptr; }

const char* CoreEventName(ECoreEventId id) { return InTable(id) ? kEvents[id].name : nullptr; }

CCoreEvent::CCoreEvent(const uint8_t id[8], const void* payload, int length)
    : m_code0(LoadU32(id)), m_code1(LoadU32(id + 4))
{
    // If AssertFailed returns, the event keeps its identifier but carries no payload.
    if (length < 0 || length > kMaxPayload) {
        AssertFailed("kernel/core/core_event", __LINE__);
        length = 0;
    }
    if (payload && length > 0)
        memcpy(m_payload, payload, size_t(length));
    // The cast loses nothing, as length is between 0 and 64 here.
    m_length = uint8_t(length);
}

CCoreEvent::CCoreEvent(ECoreEventId id, const void* payload, int length)
    : CCoreEvent(CoreEventIdBytes(id), payload, length)
{
}

bool CCoreEvent::Is(ECoreEventId id) const
{
    const uint8_t* bytes = CoreEventIdBytes(id);
    return bytes && m_code0 == LoadU32(bytes) && m_code1 == LoadU32(bytes + 4);
}

void* CCoreEvent::GetObjectPointer() const
{
    // Only the length is tested, not the identifier, so callers establish the event's kind with Is
    // first.
    if (m_length != sizeof(void*))
        return nullptr;
    void* object;
    // Copied bytewise because the payload array has no alignment guarantee for a pointer.
    memcpy(&object, m_payload, sizeof(object));
    return object;
}
