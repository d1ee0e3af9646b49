// The proving ground: a second mission the main menu offers, a scene file in
// the text form (scene_text.h) on the demo level's floor, where the game's
// machines act on their own. The player stands at the floor's near end and
// looks along +z, down the floor. Ahead of it: the gunship, the generated
// helicopter as a "co_helicopter" (entity "proving_gunship") beyond the
// floor's far end facing the player, above the demo's helicopter waypoints
// "ai_helicopters" (the AI's "ai_waypoints" lie on the floor); its command
// list "attack" (the mission runs it as it begins) opens fire on the player,
// flies it to the helper "heli_pad" and fires a rocket at the helper
// "barrel_mark" on the floor beside the barrel. The gunship's physics body, a
// box 40 high, hangs from its rotor, 30 above the model's origin: the gunship
// and its pad stand high enough that the box clears the floor. The barrel, a
// crate on the floor's left made a "co_explosive" (entity "proving_barrel")
// by its "CCustomExplosive.weapon_info" record, goes off when its script hears
// of damage (the rocket's blast) or when told ("Explode"): its blast kills the
// target dummy 30 away, a soldier of no side (entity "proving_dummy"), and
// pushes the loose crate on the barrel's other side, a rigid body. Both crates
// have the demo's collision box and are the sound's obstructions. A sentry gun
// and a security camera stand on the floor's right (proving_turrets.h).
// Records and class chains as the scene writes them.
#include "proving_car.h"
#include "proving_turrets.h"
#include "recipes.h"
#include "scene_text.h"

#include <string>
#include <vector>

namespace {

const t_demo_helper c_player_start = {"player_start", "gameplay", nullptr, {0.0f, 0.0f, -125.0f}, nullptr, {"", ""}};
// Where the gunship's rotor flies to: 60 above the floor, so that its body's box (40 high) clears it.
const t_demo_helper c_heli_pad = {"heli_pad", "gameplay", nullptr, {0.0f, 60.0f, 40.0f}, nullptr, {"", ""}};
// What the gunship's rocket flies at: the floor beside the barrel, within the rocket's blast.
const t_demo_helper c_barrel_mark = {"barrel_mark", "gameplay", nullptr, {-18.0f, 1.0f, -70.0f}, nullptr, {"", ""}};
// What the gunship faces as it starts: the player's start, level with the gunship.
const float c_gunship_faces[3] = {0.0f, 30.0f, -125.0f};

const t_model_node c_player = {{"player", "gameplay", nullptr, {0.0f, 0.0f, -125.0f}, nullptr, {"", ""}},
                               "DEMO\\soldier", 1, nullptr};
const t_model_node c_gunship = {{"gunship", "gameplay", nullptr, {0.0f, 30.0f, 80.0f}, nullptr, {"", ""}},
                                "VEHICLES\\helicopter", 1, c_gunship_faces};
const t_model_node c_barrel = {{"barrel", "gameplay", nullptr, {-30.0f, 0.0f, -70.0f}, nullptr, {"", ""}},
                               "DEMO\\loose_crate", 1, nullptr};
const t_model_node c_dummy = {{"target_dummy", "gameplay", nullptr, {-30.0f, 0.0f, -100.0f}, nullptr, {"", ""}},
                              "DEMO\\soldier", 1, nullptr};
const t_model_node c_loose_crate = {{"loose_crate", "gameplay", nullptr, {-30.0f, 0.0f, -50.0f}, nullptr, {"", ""}},
                                    "DEMO\\loose_crate", 1, nullptr};

// What the gunship does once over the heli pad: a rocket at the barrel's mark.
constexpr const char* c_fire_at_barrel = "\\\"scene.obj.gunship.cfunc.FireRocket(\\\\\\\"barrel_mark\\\\\\\");\\\"";

// The barrel's charge (ExplosiveInfo of engine.dde): a remote bomb, which goes off only when told;
// 400 damage at its centre and 40 at the edge of its radius of 40, pushing as the rocket's blast.
t_dde_record BarrelCharge()
{
    return {"CCustomExplosive.weapon_info",
            {{"type", 2, "4"},
             {"blast_radius", 8, RealText(40.0)},
             {"damage", 8, RealText(4.0)},
             {"blast_magnitude", 8, RealText(5.0)},
             {"blast_attenuation", 8, RealText(1.0)},
             {"armed_at_start", 9, "0"},
             {"fuse", 8, RealText(3.0)},
             {"sensing_radius", 8, RealText(100.0)}}};
}

// The loose crate's physics: a rigid body (kind 1) of the demo crates' record, heavy enough that the
// barrel's blast slides it along the floor rather than throwing it off the level.
t_dde_record LooseCratePhysics()
{
    t_dde_record record = PhysicsRecord(1);
    for (t_dde_field& field : record.fields)
        if (std::string(field.name) == "mass")
            field.value = RealText(150.0);
    return record;
}

}  // namespace

void MakeProvingLevel(CRecipeParams& params, t_recipe_result* result)
{
    const t_level_texts texts = ReadLevelTexts(params, "proving", "MISSIONS\\proving.fsm");
    CSceneText out;
    WriteSceneHeader(out, texts.name, texts.info, texts.script);
    out.String("xref_objects");
    out.Int(2);  // version
    out.Int(0);  // no prefab instances
    out.String("scene_objects");
    out.Line("{");
    // In store order: geometry nodes, then the helpers and the waypoint sets.
    int id = 1;
    WriteDemoModel(out, "floor", id++);
    WriteModelNode(out, c_player, id++, ListEntity("demo_player"), {});
    WriteModelNode(out, c_gunship, id++,
                   ListEntity("proving_gunship", {{"attack", {{"BeginFire", "player 1.0"}, {"FlyTo", "heli_pad"}, {"exec", c_fire_at_barrel}}}}), {});
    WriteModelNode(out, c_barrel, id++, ListEntity("proving_barrel"), {PhysicsRecord(2), BarrelCharge()});
    WriteModelNode(out, c_dummy, id++, ListEntity("proving_dummy"), {});
    WriteModelNode(out, c_loose_crate, id++, nullptr, {LooseCratePhysics()});
    id = WriteProvingCar(out, id);
    id += WriteProvingTurrets(out, id);
    WriteHelper(out, c_player_start, id++);
    WriteHelper(out, c_heli_pad, id++);
    WriteHelper(out, c_barrel_mark, id++);
    id += WriteProvingTurretSights(out, id);
    // The sound's obstructions: the crates.
    WriteGroupNode(out, "soundscape_obstructions", {"barrel", "loose_crate"}, id++);
    WriteAIWaypoints(out, id++);
    WriteHelicopterWaypoints(out, id);
    out.Line("}");
    out.String("scene_end");
    result->text = out.Text();
}
