// The proving ground's turning machines. The player starts at (0, 0, -125)
// looking along +z; both machines stand ahead of it on the floor's right, clear
// of the car's track and of the place where the car parks (x 11 to 29, z -53
// to -93), each turned away from the player's start by about 50 degrees, so
// that the start lies inside the cone the machine sees and turns through (60
// degrees either way) but far off its head's resting aim:
// - the sentry gun "sentry" (entity "proving_sentry", a "co_sentry_gun" on the
//   generated DEMO\sentry_gun model), 44 from the start on the near side of
//   the parked car, so that it sees the player past it; its rest aim is 53
//   degrees off the player, well outside the 26 degrees within which a round
//   leaves, so only a gun turned toward the player hits it;
// - the security camera "security_camera" (entity "proving_camera", a
//   "co_security_camera" on DEMO\security_camera), 99 from the start beyond
//   the car's track, its head (26 up, above the car) 46 degrees off the
//   player. Seeing the player is its alarm: it locks its head on the player and
//   sets the sentry gun firing at it.
// A helper rides each machine's tip bone, linked to it as a child of the model: its
// world transform is the tip's as the model is drawn, so the console (and a check)
// reads where the barrel and the lens point.
#include "proving_turrets.h"

#include <cmath>

namespace {

// The points each machine faces with its z axis, level with its foot.
const float c_sentry_faces[3] = {17.0f, 0.0f, -93.7f};
const float c_camera_faces[3] = {30.6f, 0.0f, -44.7f};

const t_model_node c_sentry = {{"sentry", "gameplay", nullptr, {36.0f, 0.0f, -100.0f}, nullptr, {"", ""}},
                               "DEMO\\sentry_gun", 1, c_sentry_faces};
const t_model_node c_camera = {{"security_camera", "gameplay", nullptr, {50.0f, 0.0f, -40.0f}, nullptr, {"", ""}},
                               "DEMO\\security_camera", 1, c_camera_faces};

// The helper of that name on the machine's tip bone: at the tip as the machine stands at rest
// (height above its foot, ahead along its z axis), facing along that axis.
void WriteTipSight(CSceneText& out, const t_model_node& machine, const char* name, const char* bone, float height,
                   float ahead, int id)
{
    const float* at = machine.placement.position;
    float dx = machine.faces[0] - at[0], dz = machine.faces[2] - at[2];
    const float length = std::sqrt(dx * dx + dz * dz);
    dx /= length, dz /= length;
    const t_demo_helper sight = {name, "gameplay", machine.placement.name,
                                 {at[0] + ahead * dx, at[1] + height, at[2] + ahead * dz}, nullptr, {"", ""}, bone};
    const float faces[3] = {sight.position[0] + dx, sight.position[1], sight.position[2] + dz};
    WriteEntityHelper(out, sight, id, nullptr, faces);
}

}  // namespace

int WriteProvingTurrets(CSceneText& out, int first_id)
{
    WriteModelNode(out, c_sentry, first_id, ListEntity("proving_sentry"), {});
    WriteModelNode(out, c_camera, first_id + 1, ListEntity("proving_camera"), {});
    return 2;
}

int WriteProvingTurretSights(CSceneText& out, int first_id)
{
    WriteTipSight(out, c_sentry, "sentry_sight", "gun_muzzle", c_gun_pivot_height, c_gun_barrel_tip, first_id);
    WriteTipSight(out, c_camera, "camera_sight", "lens", c_camera_head_height, c_camera_lens_ahead, first_id + 1);
    return 2;
}
