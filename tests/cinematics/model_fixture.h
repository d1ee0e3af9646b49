// Fixture of the controller tests that act on animated models: the
// controllers' world with the shipped definitions, an animation engine for
// the models' sequencers, and models in the scene made without files.
#pragma once

#include "cine_fixture.h"
#include "support/cinematics/character_fakes.h"

#include "anim/anim_engine.h"

#include <memory>
#include <string>
#include <vector>



namespace cine_test {

// A small biped's root node in the skeleton text form: "Bip01" at the origin with "Bip01 Head"
// at (0, 1.5, 0), "Bip01 R Hand" at (0.4, 1, 0), "Bip01 L Hand" at (-0.4, 1, 0), "Bip01 L Foot"
// at (-0.2, 0, 0.1) and "Bip01 R Foot" at (0.2, 0, 0.1), each without rotation.
extern const char* const kBipedRoot;

class CineModelTest : public CineTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // A model of the skeleton (default: the biped) added to the scene, named, kept until the
    // test ends or DropModel.
    CAnimModel* Model(const char* name, const char* root = kBipedRoot);
    // Takes the model out of the scene and deletes it; nothing when it is not one of the test's.
    void DropModel(CAnimModel* model);

    std::unique_ptr<CAnimEngine> m_engine;
    std::vector<std::unique_ptr<cine_support::CBoneModel>> m_models;
};

}  // namespace cine_test
