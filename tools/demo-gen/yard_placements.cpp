// The demo level's yard: the floor's left part behind two screen walls along z at x = -30 (their
// union from z = -38 to 22), which hide it from the player's start and from the guard, with a
// cover wall along z at x = -65 (z from -32 to 8) near its west side. The trooper, a soldier made a
// moving NPC of the guard's side by its entity "demo_trooper" (script
// "CHARACTERS\\npc_trooper.script"), stands at its first patrol point; its entity's command list
// "patrol" walks it round the patrol points, each the reference target of the one before, the
// last's the first's, past the cover wall's east side, where it sees that part of the yard. A
// cover post ("custom_palpost", entity "demo_cover_post") stands behind the cover wall's north
// end on its west side, facing west, away from the yard's east part: an NPC leans out from it to
// its right, past the wall's end (the post's script gives it that side only). A second post
// ("cover_post_south", entity "demo_cover_post_south") stands behind the wall's south end, also
// facing west, its NPC leaning out to its left past that end: from it the NPC fires at an enemy in
// the yard's south-east part, which the first post's side does not see. The yard's waypoints join
// the AI's set: round the cover wall, beside each post, and out through the yard's open south
// side.
#include "yard_placements.h"

#include <iterator>

namespace {

// The wall model: 2 across, 25 high, 40 long along z about its origin.
constexpr float c_wall_half_length = 20.0f;
constexpr float c_wall_half_width = 1.0f;
constexpr float c_wall_height = 25.0f;

struct t_yard_wall {
    const char* name;
    float position[3];
};
const t_yard_wall c_walls[] = {
    {"yard_screen_south", {-30.0f, 0.0f, -18.0f}},
    {"yard_screen_north", {-30.0f, 0.0f, 2.0f}},
    {"yard_cover", {-65.0f, 0.0f, -12.0f}},
};

const t_demo_helper c_trooper = {"trooper", "gameplay", nullptr, {-72.0f, 0.0f, -20.0f}, nullptr, {"", ""}};

// A post 3 behind the cover wall's west face, with the world point it faces (west).
struct t_yard_post {
    t_demo_helper placement;
    const char* entity;
    float faces[3];
};
const t_yard_post c_posts[] = {
    {{"cover_post", "gameplay", nullptr, {-68.0f, 0.0f, 4.0f}, nullptr, {"", ""}}, "demo_cover_post",
     {-78.0f, 0.0f, 4.0f}},
    {{"cover_post_south", "gameplay", nullptr, {-68.0f, 0.0f, -28.0f}, nullptr, {"", ""}}, "demo_cover_post_south",
     {-78.0f, 0.0f, -28.0f}},
};

// The patrol round: the trooper's start, south of the cover wall, the yard's east part, back.
const t_demo_helper c_patrol[] = {
    {"patrol_a", "gameplay", nullptr, {-72.0f, 0.0f, -20.0f}, "patrol_b", {"", ""}},
    {"patrol_b", "gameplay", nullptr, {-60.0f, 0.0f, -38.0f}, "patrol_c", {"", ""}},
    {"patrol_c", "gameplay", nullptr, {-42.0f, 0.0f, -33.0f}, "patrol_d", {"", ""}},
    {"patrol_d", "gameplay", nullptr, {-42.0f, 0.0f, -10.0f}, "patrol_a", {"", ""}},
};

}  // namespace

int WriteYardModels(CSceneText& out, int first_id)
{
    int id = first_id;
    WritePropModel(out, c_trooper, "DEMO\\soldier", true, id++, [](CSceneText& o) {
        WriteListEntity(o, "demo_trooper", {{"patrol", {{"patrol_walk", "patrol_a"}}}});
    });
    for (const t_yard_wall& wall : c_walls) {
        const t_demo_helper placement = {wall.name, "gameplay", nullptr,
                                         {wall.position[0], wall.position[1], wall.position[2]}, nullptr, {"", ""}};
        WritePropModel(out, placement, "DEMO\\wall", false, id++);
    }
    return id - first_id;
}

int WriteYardHelpers(CSceneText& out, int first_id)
{
    int id = first_id;
    for (const t_yard_post& post : c_posts)
        WriteEntityHelper(out, post.placement, id++, post.entity, post.faces);
    for (const t_demo_helper& point : c_patrol)
        WriteEntityHelper(out, point, id++, nullptr);
    return id - first_id;
}

const std::vector<std::array<float, 3>>& YardWaypoints()
{
    static const std::vector<std::array<float, 3>> points = {
        {-72.0f, 0.0f, -20.0f}, {-72.0f, 0.0f, 12.0f},  {-65.0f, 0.0f, 14.0f},  {-45.0f, 0.0f, 12.0f},
        {-45.0f, 0.0f, -15.0f}, {-42.0f, 0.0f, -36.0f}, {-60.0f, 0.0f, -38.0f}, {-72.0f, 0.0f, -38.0f},
        {-71.0f, 0.0f, 4.0f},   {-71.0f, 0.0f, -28.0f},
    };
    return points;
}

const std::vector<std::array<std::array<float, 3>, 2>>& YardWallBoxes()
{
    static const std::vector<std::array<std::array<float, 3>, 2>> boxes = [] {
        std::vector<std::array<std::array<float, 3>, 2>> made;
        for (const t_yard_wall& wall : c_walls)
            made.push_back({{{wall.position[0] - c_wall_half_width, 0.0f, wall.position[2] - c_wall_half_length},
                             {wall.position[0] + c_wall_half_width, c_wall_height,
                              wall.position[2] + c_wall_half_length}}});
        return made;
    }();
    return boxes;
}
