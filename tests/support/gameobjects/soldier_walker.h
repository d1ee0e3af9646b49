// The generated soldier as a walking character for the game-object fuzz
// targets and benchmarks: the demo animation setup's core (its engine over
// the staged demo folder and its server of graph texts), the meta-animation
// sequencer's factory on it, a least game and a test scene, a soldier model
// read from the staged skeleton without meshes, and a walker bound to it.
// The movement graph is served under the walker's graph name with the extra
// node texts given. Made once per program and kept to its end.
#pragma once

#include "geometry/model/anim_model.h"
#include "support/game/minimal_game.h"
#include "support/scene/test_scene.h"

#include <memory>
#include <string>

class CAgentWalkerDummy;

// A soldier model read from the skeleton text (a staged ".skeleton" file) without meshes.
class CSoldierModel : public CAnimModel {
public:
    using CAnimModel::CAnimModel;
    // → 1 when the skeleton read.
    int Build(const std::string& skeleton);
};

struct t_soldier_walker {
    std::unique_ptr<CMinimalGame> game;
    std::unique_ptr<scene_support::CTestScene> scene;
    std::unique_ptr<CSoldierModel> model;
    std::unique_ptr<CAgentWalkerDummy> walker;  // attached
};

// The world over the staged folder, its graph the demo movement graph plus the extra text; the
// program aborts when the walker does not attach.
t_soldier_walker& SoldierWalker(const char* staged_folder, const char* extra_nodes = "");
