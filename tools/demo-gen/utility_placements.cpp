// The demo level's step pad and the utility objects it sets going. On the
// player's way from its start to the corridor lies the step pad, a flat model
// whose physics record asks for contact events, made a contact trigger
// ("game_contact_trigger") by its entity "demo_step_pad". When the player
// first steps on it, its script unfreezes the physics group "drop_crates"
// ("game_physgrp", which froze its two crates in the air at its start), so
// that they fall, and gives the dynamic timer "ring_timer"
// ("ENTITY_HELPER_DTIMER") a receiver: a second later the timer invokes the
// entity event "Ring" of the ring lamp, a model made a modifier
// ("game_modifier") by its entity "demo_ring_lamp", whose script lifts the
// lamp to the helper "ring_mark", counts the ring and removes its receiver, so
// that it rings once. The dummy "utility_dummy" ("game_dummy") marks its
// begin, the debug object "utility_debug" ("game_debug") counts the updates
// it is called at and refers to the player, and the AI group "utility_squad"
// ("game_ai_group") holds the level's two NPCs and their orders: its command
// list "advance", which the guard runs, calls the trooper to follow the guard
// (the trooper's entity event "FollowLeader") and walks the guard into the
// yard's south-east part.
#include "utility_placements.h"

#include <iterator>

namespace {

// The pad lies on the player's walk from its start (50, 0, -30) toward the corridor.
const t_demo_helper c_step_pad = {"step_pad", "gameplay", nullptr, {50.0f, 0.0f, -14.0f}, nullptr, {"", ""}};
// The crates hang over the floor's right, clear of the player's walk and far enough apart that
// neither lands on the other.
const t_demo_helper c_drop_crates[] = {
    {"drop_crate_a", "gameplay", nullptr, {18.0f, 30.0f, -25.0f}, nullptr, {"", ""}},
    {"drop_crate_b", "gameplay", nullptr, {38.0f, 45.0f, -25.0f}, nullptr, {"", ""}},
};
const t_demo_helper c_ring_lamp = {"ring_lamp", "gameplay", nullptr, {30.0f, 0.0f, -40.0f}, nullptr, {"", ""}};
const t_demo_helper c_ring_mark = {"ring_mark", "gameplay", nullptr, {30.0f, 20.0f, -40.0f}, nullptr, {"", ""}};
// The helpers and the entity classes that give them their game objects.
const struct {
    t_demo_helper helper;
    const char* entity;
} c_utility_helpers[] = {
    {{"utility_dummy", "gameplay", nullptr, {0.0f, 0.0f, 20.0f}, nullptr, {"", ""}}, "demo_utility_dummy"},
    {{"utility_debug", "gameplay", nullptr, {4.0f, 0.0f, 20.0f}, nullptr, {"", ""}}, "demo_utility_debug"},
    {{"ring_timer", "gameplay", nullptr, {8.0f, 0.0f, 20.0f}, nullptr, {"", ""}}, "demo_ring_timer"},
};
const char* const c_group_classes[] = {"CGroupObj",    "CHelperObject",       "CSceneObject", "CLayerObject",
                                       "CBaseObject", "CSerializableObject", "CFactoryObject"};
// The groups: name, entity class and members.
const struct {
    const char* name;
    const char* entity;
    std::vector<const char*> members;
    std::vector<t_demo_cmd_list> lists;
} c_utility_groups[] = {
    {"drop_crates", "demo_drop_crates", {"drop_crate_a", "drop_crate_b"}, {}},
    {"utility_squad",
     "demo_utility_squad",
     {"guard", "trooper"},
     {{"advance", {{"invoke_event", "trooper FollowLeader guard"}, {"walk", "patrol_c"}}}}},
};

// The pad's physics record: a body the physics core does not drive, switched on from the start,
// which asks for the contact events its game object hears.
t_dde_record StepPadPhysics()
{
    t_dde_record record = PhysicsRecord(2);
    record.fields.pop_back();
    record.fields.push_back({"options", 3, "1"});  // start switched on
    return record;
}

}  // namespace

int WriteUtilityModels(CSceneText& out, int first_id)
{
    int id = first_id;
    WriteModelNode(out, {c_step_pad, "DEMO\\pad", 0, nullptr}, id++, ListEntity("demo_step_pad"),
                   {StepPadPhysics()});
    for (const t_demo_helper& crate : c_drop_crates)
        WriteModelNode(out, {crate, "DEMO\\loose_crate", 1, nullptr}, id++, nullptr, {PhysicsRecord(1)});
    WritePropModel(out, c_ring_lamp, "DEMO\\lamp", true, id++, ListEntity("demo_ring_lamp"));
    return id - first_id;
}

int WriteUtilityHelpers(CSceneText& out, int first_id)
{
    int id = first_id;
    for (const auto& helper : c_utility_helpers)
        WriteEntityHelper(out, helper.helper, id++, helper.entity);
    WriteHelper(out, c_ring_mark, id++);
    return id - first_id;
}

int WriteUtilityGroups(CSceneText& out, int first_id)
{
    int id = first_id;
    for (const auto& group : c_utility_groups) {
        out.String("group");
        out.Line("{");
        out.Int(1);  // version
        const t_demo_helper helper = {group.name, "default_layer", nullptr, {0.0f, 0.0f, 0.0f}, nullptr, {"", ""}};
        WriteObjectRecord(out, helper, id++, c_group_classes, int(std::size(c_group_classes)), c_content_entity);
        WriteListEntity(out, group.entity, group.lists);
        out.Int(0);  // no data-extension records
        out.Int(int(group.members.size()));
        for (const char* member : group.members)
            out.String(member);
        out.Line("}");
    }
    return id - first_id;
}
