// The proving ground's car: the generated car (DATA\MODELS\VEHICLES\car, forward along its z
// axis, the rear axle 13 behind its origin) made a "game_car" by its entity "proving_car", on the
// floor's far right facing the player's end. The mission sends it along the trajectory
// "car_track" as it begins: down the floor and in toward the middle, to stop (held by its brakes)
// with its rear axle at the track's key 3, some 65 ahead of the player and 20 to the side, where
// the player can shoot it.
#include "proving_car.h"

#include <iterator>

namespace {

const float c_car_faces[3] = {40.0f, 0.0f, -200.0f};
const t_model_node c_car = {{"car", "gameplay", nullptr, {40.0f, 0.0f, 0.0f}, nullptr, {"", ""}},
                            "VEHICLES\\car", 1, c_car_faces};

// The car follows its path from where its rear axle stands to key 3; keys 2 and 4 give the path's
// direction at its two ends (down the floor), keys 0, 1 and 5 only complete the trajectory. The
// keys lie at the height of the wheels' centres.
const t_demo_helper c_car_track = {"car_track", "gameplay", nullptr, {40.0f, 4.0f, 13.0f}, nullptr, {"", ""}};
const float c_car_track_keys[][3] = {
    {40.0f, 4.0f, 40.0f}, {40.0f, 4.0f, 30.0f},  {40.0f, 4.0f, -17.0f},
    {20.0f, 4.0f, -60.0f}, {20.0f, 4.0f, -80.0f}, {20.0f, 4.0f, -100.0f},
};

}  // namespace

int WriteProvingCar(CSceneText& out, int first_id)
{
    int id = first_id;
    WriteModelNode(out, c_car, id++, ListEntity("proving_car"), {});
    WriteTrajectory(out, c_car_track, id++, c_car_track_keys, int(std::size(c_car_track_keys)));
    return id;
}
