// The demo level's utility game objects: the timer "knob_timer" (a helper
// whose entity class "demo_knob_timer" makes it an "ENTITY_HELPER_TIMER" with
// its script) and the group "knob_blink" (a group helper holding the door's
// knob, made a visibility group "game_visgrp" by its entity class
// "demo_knob_blink"). Every half second the timer's "OnTimer" shows or hides
// the group's members, so that the knob blinks. High over the floor's middle
// hangs the sniper post, a helper made a "sniper_dummy" by its entity class
// "demo_sniper_post": its laser sight sweeps the floor and tracks the player
// when it comes near where it aims.
#include "sequence_text.h"

#include <iterator>

namespace {

const char* const c_utility_helper_classes[] = {"CHelperObject", "CSceneObject", "CLayerObject",
                                                "CBaseObject", "CSerializableObject", "CFactoryObject"};
const t_demo_helper c_knob_timer = {"knob_timer", "gameplay", nullptr, {66.0f, 0.0f, 2.0f}, nullptr, {"", ""}};
const t_demo_helper c_knob_blink = {"knob_blink", "default_layer", nullptr, {0.0f, 0.0f, 0.0f}, nullptr, {"", ""}};
const char* const c_knob_blink_members[] = {"door_knob"};
const t_demo_helper c_sniper_post = {"sniper_post", "gameplay", nullptr, {0.0f, 60.0f, -60.0f}, nullptr, {"", ""}};

// The entity block of a class without properties: no outputs, command lists or pending events.
void WriteBareEntity(CSceneText& out, const char* entity_class)
{
    out.String(entity_class);
    out.Int(c_entity_version);
    out.Int(0);  // outputs
    out.Int(0);  // command lists
    out.Int(0);  // properties
    out.Int(0);  // pending events
}

// A helper's record with the own class first in its chain (none: a plain helper) and the entity
// class (whose script the game object it makes runs).
void WriteEntityHelper(CSceneText& out, const t_demo_helper& helper, int id, const char* own_class,
                         const char* entity_class)
{
    std::vector<const char*> classes;
    if (own_class)
        classes.push_back(own_class);
    classes.insert(classes.end(), std::begin(c_utility_helper_classes), std::end(c_utility_helper_classes));
    WriteObjectRecord(out, helper, id, classes.data(), int(classes.size()), c_content_entity);
    WriteBareEntity(out, entity_class);
    out.Int(0);  // no data-extension records
}

}  // namespace

void WriteKnobTimer(CSceneText& out, int id)
{
    out.String("helper");
    WriteEntityHelper(out, c_knob_timer, id, nullptr, "demo_knob_timer");
}

void WriteKnobBlink(CSceneText& out, int id)
{
    out.String("group");
    out.Line("{");
    out.Int(1);  // version
    WriteEntityHelper(out, c_knob_blink, id, "CGroupObj", "demo_knob_blink");
    out.Int(int(std::size(c_knob_blink_members)));
    for (const char* member : c_knob_blink_members)
        out.String(member);
    out.Line("}");
}

void WriteSniperPost(CSceneText& out, int id)
{
    out.String("helper");
    WriteEntityHelper(out, c_sniper_post, id, nullptr, "demo_sniper_post");
}
