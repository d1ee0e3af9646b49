// Model files (.mdl text) assembled from the other recipes: the soldier (the
// skinned figure over the biped skeleton with a helmet and a rifle on its
// bones), one-bone props (a crate, a pillar, a floor, a lamp, the weapons' spent shells), the pistol (a
// "root" and a "muzzle" bone), a sign (a post and a board on its "arm" bone), the sky
// dome's unit hemisphere, a car (a chassis bone with four wheel bones), a helicopter (rotor, rig
// and weapon bones), its vertical-level mesh, a rocket and a hand grenade. Each is a model stream of version 7: the sequencer block, the meshes by name, the collision shapes (the lamp's box, none
// for the others), the parts.
#include "model_text.h"

namespace {

// The car: the "chassis" bone at the model's origin and its wheel bones "w_fl", "w_fr" (front,
// +Z), "w_rl", "w_rr" (rear), left on +X, at the wheels' radius above the ground (the physics
// script's wheel spheres take their radius from that height). The body box rides above the wheels.
constexpr float c_car_wheel_radius = 4.0f;
constexpr float c_car_half_track = 8.0f;
constexpr float c_car_half_wheelbase = 13.0f;

std::string CarSkeleton()
{
    const float r = c_car_wheel_radius, x = c_car_half_track, z = c_car_half_wheelbase;
    const std::string wheels = "4\n" + BoneNode("w_fl", 1, x, r, z) + BoneNode("w_fr", 2, -x, r, z) +
                               BoneNode("w_rl", 3, x, r, -z) + BoneNode("w_rr", 4, -x, r, -z);
    return "1\nskeleton \"chassis\"\n1\n" + BoneNode("chassis", 0, 0, 0, 0, wheels) + "0\n";
}

std::string CarModelText()
{
    const float r = c_car_wheel_radius;
    const std::string wheel_size = std::to_string(2 * r);
    return ModelText(CarSkeleton(),
                     {{"car_body", SubRecipe(MakeBoxMesh, {{"x", "18"}, {"y", "6"}, {"z", "40"}})},
                      {"car_wheel", SubRecipe(MakeBoxMesh, {{"x", "3"}, {"y", wheel_size}, {"z", wheel_size}})}},
                     {{"chassis", "car_body", 0, 5.0f, 0},
                      {"w_fl", "car_wheel", 0, -r, 0},
                      {"w_fr", "car_wheel", 0, -r, 0},
                      {"w_rl", "car_wheel", 0, -r, 0},
                      {"w_rr", "car_wheel", 0, -r, 0}});
}

// The helicopter, nose toward +Z, as the helicopter game object and the physics helicopter read it:
// the rig bone "vrtula" 30 above the origin (the physics body, a box of half size 10 x 20 x 50,
// hangs 20 below it: the cabin has that size), the main rotor "hp" on the cabin's roof (it turns
// about y: axis 1) and the tail rotor "vp" on the boom's end (about x: axis 0), the gun's muzzle
// "gun0_muzzle" under the nose and the rocket launch points "gun1_rocket" and "gun2_rocket" on
// pods either side of it, their tips clear of the physics body (a rocket that starts inside it
// hits it). Every bone is a child of the root "heli".
const float c_heli_rotor[3] = {0.0f, 31.0f, 0.0f};
const float c_heli_tail_rotor[3] = {3.0f, 14.0f, -86.0f};

std::string HelicopterSkeleton()
{
    const std::string children = "6\n" + BoneNode("vrtula", 1, 0, 30, 0) +
                                 BoneNode("hp", 2, c_heli_rotor[0], c_heli_rotor[1], c_heli_rotor[2]) +
                                 BoneNode("vp", 3, c_heli_tail_rotor[0], c_heli_tail_rotor[1], c_heli_tail_rotor[2]) +
                                 BoneNode("gun0_muzzle", 4, 0, -6, 52) + BoneNode("gun1_rocket", 5, -8, 0, 54) +
                                 BoneNode("gun2_rocket", 6, 8, 0, 54);
    return "1\nskeleton \"heli\"\n1\n" + BoneNode("heli", 0, 0, 0, 0, children) + "0\n";
}

std::string HelicopterModelText()
{
    return ModelText(HelicopterSkeleton(),
                     {{"heli_cabin", SubRecipe(MakeBoxMesh, {{"x", "20"}, {"y", "40"}, {"z", "100"}})},
                      {"heli_boom", SubRecipe(MakeBoxMesh, {{"x", "4"}, {"y", "6"}, {"z", "40"}})},
                      {"heli_blades", SubRecipe(MakeBoxMesh, {{"x", "4"}, {"y", "0.5"}, {"z", "100"}})},
                      {"heli_tail_blades", SubRecipe(MakeBoxMesh, {{"x", "0.5"}, {"y", "14"}, {"z", "3"}})},
                      {"heli_pod", SubRecipe(MakeBoxMesh, {{"x", "2"}, {"y", "2"}, {"z", "6"}})}},
                     {{"heli", "heli_cabin", 0, -10, 0},
                      {"heli", "heli_boom", 0, 8, -70},
                      {"hp", "heli_blades", 0, 0, 0},
                      {"vp", "heli_tail_blades", 0, -7, 0},
                      {"gun1_rocket", "heli_pod", 0, -1, -3},
                      {"gun2_rocket", "heli_pod", 0, -1, -3}});
}

} // namespace

void MakeModel(CRecipeParams& params, t_recipe_result* result)
{
    const std::string kind = params.Text("kind", "soldier");
    if (kind == "soldier") {
        const std::string skeleton = SubRecipe(MakeSkeleton, {});
        result->text = ModelText(
            skeleton,
            {{"figure", SubRecipe(MakeFigureMesh, {{"shader", "figure.shader"}})},
             {"helmet", SubRecipe(MakeBoxMesh, {{"x", "3"}, {"y", "2.5"}, {"z", "3"}})},
             {"rifle", SubRecipe(MakeBoxMesh, {{"x", "8"}, {"y", "1"}, {"z", "1"}})}},
            {{"Bip01", "figure", 0, 0, 0}, {"Bip01 Head", "helmet", 0, 0, 0}, {"Bip01 R Hand", "rifle", 3.0f, 0, 0}});
        return;
    }
    const std::string one_bone = "1\nskeleton \"root\"\n1\n{ \"root\" 0\n 1 0 0 0\n 0 1 0 0\n 0 0 1 0\n0\n}\n0\n";
    if (kind == "crate") {
        // A cube of 10 from its bottom up; with shape=1 it has a collision box of its size, so that a
        // body the physics core drives weighs it and a push or a drag moves it.
        const std::string crate =
            SubRecipe(MakeBoxMesh, {{"x", "10"}, {"y", "10"}, {"z", "10"}, {"shader", "crate.shader"}});
        std::vector<t_shape_box> shapes;
        if (params.Int("shape", 0, 0, 1))
            shapes.push_back({"crate_box", 10.0f, 10.0f, 10.0f});
        result->text = ModelText(one_bone, {{"crate", crate}}, {{"root", "crate", 0, 0, 0}}, shapes);
    } else if (kind == "pad") {
        // A floor pad 12 square and half a unit high, with a collision box of its size: the player
        // walks over it.
        result->text = ModelText(one_bone, {{"pad", SubRecipe(MakeBoxMesh, {{"x", "12"}, {"y", "0.5"}, {"z", "12"}})}},
                                 {{"root", "pad", 0, 0, 0}}, {{"pad_box", 12.0f, 0.5f, 12.0f}});
    } else if (kind == "lamp") {
        // A small shade, from its bottom up, with a collision box of its size (a body the physics
        // core drives weighs its shape): the demo level hangs it on a rope by its top.
        result->text = ModelText(one_bone, {{"lamp", SubRecipe(MakeBoxMesh, {{"x", "4"}, {"y", "4"}, {"z", "4"}})}},
                                 {{"root", "lamp", 0, 0, 0}}, {{"lamp_box", 4.0f, 4.0f, 4.0f}});
    } else if (kind == "sky_dome") {
        // The unit hemisphere the sky dome scales by its radius around the camera.
        result->text = ModelText(
            one_bone,
            {{"sky_dome", SubRecipe(MakeHemisphereMesh,
                                    {{"rings", "8"}, {"segments", "16"}, {"radius", "1"}, {"shader", "sky_dome.shader"}})}},
            {{"root", "sky_dome", 0, 0, 0}});
    } else if (kind == "floor") {
        result->text = ModelText(
            one_bone, {{"floor", SubRecipe(MakeGridMesh, {{"cells", "8"}, {"size", "160"}})}}, {{"root", "floor", 0, 0, 0}});
    } else if (kind == "shell") {
        result->text = ModelText(one_bone,
                                 {{"shell", SubRecipe(MakeShellMesh, {{"length", params.Text("length", "0.5")},
                                                                      {"width", params.Text("width", "0.1")}})}},
                                 {{"root", "shell", 0, 0, 0}});
    } else if (kind == "pillar") {
        result->text = ModelText(
            one_bone,
            {{"pillar", SubRecipe(MakeCylinderMesh, {{"segments", "16"}, {"radius", "4"}, {"height", "30"}})}},
            {{"root", "pillar", 0, 0, 0}});
    } else if (kind == "door") {
        // A door leaf 10 wide and 20 high along x from its hinge, the model's origin.
        result->text = ModelText(one_bone, {{"door", SubRecipe(MakeBoxMesh, {{"x", "10"}, {"y", "20"}, {"z", "1"}})}},
                                 {{"root", "door", 5.0f, 0, 0}});
    } else if (kind == "wall") {
        // A wall 40 long along z (a corridor's side, the demo yard's walls), with a collision box of
        // its size: it stops the characters that walk into it.
        result->text = ModelText(one_bone, {{"wall", SubRecipe(MakeBoxMesh, {{"x", "2"}, {"y", "25"}, {"z", "40"}})}},
                                 {{"root", "wall", 0, 0, 0}}, {{"wall_box", 2.0f, 25.0f, 40.0f}});
    } else if (kind == "sign") {
        // A sign: a post 20 high on a foot over the root bone and a board 10 wide and 6 high just in
        // front of it, the middle of its left edge on the "arm" bone near the post's top, where the
        // physics script DATA\PHYSICS\DATA\MODELS\DEMO\sign.pscript hinges it.
        const std::string skeleton = "1\nskeleton \"root\"\n1\n" +
                                     BoneNode("root", 0, 0, 0, 0, "1\n" + BoneNode("arm", 1, 0, 18.0f, 2.0f)) + "0\n";
        result->text = ModelText(skeleton,
                                 {{"sign_post", SubRecipe(MakeBoxMesh, {{"x", "2"}, {"y", "20"}, {"z", "2"}})},
                                  {"sign_foot", SubRecipe(MakeBoxMesh, {{"x", "8"}, {"y", "1"}, {"z", "8"}})},
                                  {"sign_board", SubRecipe(MakeBoxMesh, {{"x", "10"}, {"y", "6"}, {"z", "1"}})}},
                                 {{"root", "sign_post", 0, 0, 0},
                                  {"root", "sign_foot", 0, 0, 0},
                                  {"arm", "sign_board", 5.0f, -3.0f, 0}});
    } else if (kind == "car") {
        result->text = CarModelText();
    } else if (kind == "helicopter") {
        result->text = HelicopterModelText();
    } else if (kind == "helicopter_vmesh") {
        // The helicopter's outline seen from the side: a thin upright slab of its length and height.
        result->text = ModelText(one_bone, {{"heli_vmesh", SubRecipe(MakeBoxMesh, {{"x", "1"}, {"y", "40"}, {"z", "100"}})}},
                                 {{"root", "heli_vmesh", 0, 0, 0}});
    } else if (kind == "pistol") {
        // The demo's first weapon: a slide along z over its origin, the grip, and the "muzzle" bone at
        // the slide's front end (the hands find the muzzle there by name).
        const std::string skeleton =
            "1\nskeleton \"root\"\n1\n" + BoneNode("root", 0, 0, 0, 0, "1\n" + BoneNode("muzzle", 1, 0, 0.9f, 2.5f)) +
            "0\n";
        const std::string shader = "all_nabojnice.shader";
        result->text = ModelText(
            skeleton,
            {{"pistol_slide", SubRecipe(MakeBoxMesh, {{"x", "0.5"}, {"y", "0.5"}, {"z", "2.5"}, {"shader", shader}})},
             {"pistol_grip", SubRecipe(MakeBoxMesh, {{"x", "0.4"}, {"y", "1"}, {"z", "0.5"}, {"shader", shader}})}},
            {{"root", "pistol_slide", 0, 0.65f, 1.25f}, {"root", "pistol_grip", 0, -0.35f, 0.3f}});
    } else if (kind == "grenade") {
        // A hand grenade: a small block from its bottom up with a collision box of its size, so that
        // a thrown one is a body the physics core flies, bounces and rests.
        result->text = ModelText(one_bone, {{"grenade", SubRecipe(MakeBoxMesh, {{"x", "1"}, {"y", "1.5"}, {"z", "1"}, {"shader", "all_nabojnice.shader"}})}},
                                 {{"root", "grenade", 0, 0, 0}}, {{"grenade_box", 1.0f, 1.5f, 1.0f}});
    } else if (kind == "rocket") {
        // A rocket along z from its launch point, its length the physics rocket's box, 0.8 thick:
        // the physics rocket weighs its box at density 0.1, and a box of under one cubic unit is
        // lighter than the physics core's mass check accepts.
        result->text = ModelText(one_bone, {{"rocket", SubRecipe(MakeBoxMesh, {{"x", "0.8"}, {"y", "0.8"}, {"z", "3"}})}},
                                 {{"root", "rocket", 0, -0.4f, 0}});
    } else {
        params.Fail("unknown model kind");
    }
}
