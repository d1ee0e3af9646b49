/*
 * Labels are found by bit number, not by mask: the range is checked first, and any number outside
 * 0 to 31, negatives included, gives null. The texts are literals, so callers must not free them.
 */
#include "scene/object/scene_object_flags.h"

namespace {

// The position in the table is the bit number, so an unlabelled bit needs its "" to keep later
// ones in place. "Invisible" at index 2 belongs to mask 1 << 2 = 4.
constexpr const char* kSystemFlagLabels[32] = {
    "",  // a per-frame tag of the world visible set
    "Selected",
    "Invisible",
    "AI interest",
    "3rd party imported",
    "Don't cast shadows",
    "Dummy",
    "Static object",
    "Sync visibility with sky",
    "",  // a system object the store never writes
    "World object",
    "No collisions",
    "Cast projected shadows",
    "Don't block light environment sampling",
    "Static occluder",
    "Dynamic occluder",
    "Outdoor lighting only",
    "Test subnodes visibility",
    "Reflect",
    "Sound occluder",
    "Static obstacle",
    "Exclude from navigation",
    "Exclude from static visibility",
    "Don't block AI line-of-sight",
    "Fake vegetation noise",
    "Sound obstacle",
    "Use object OBB for AI line-of-sight",
    "Unmapped from scene",
    "Freeze xform",
    "Collision sensor",
    "Water vertical noise",
    "",
};

}  // namespace

const char* SceneObjectSystemFlagLabel(int bit) { return bit >= 0 && bit < 32 ? kSystemFlagLabels[bit] : nullptr; }

const char* SceneObjectUserFlagLabel(int bit) { return bit >= 0 && bit < 32 ? "Unassigned" : nullptr; }
