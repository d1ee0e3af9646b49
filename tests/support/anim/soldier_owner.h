// The generated soldier played as a character's owner plays it: a
// meta-animation sequencer on the soldier's skeleton runs the demo movement
// graph's biped, with the graph's idle node as the biped's idle instance (left
// out of the sequencer's own mixing). Every frame the owner writes the biped
// context (the test sets its inputs between frames), moves the world matrix by
// the speed, the direction of travel and its own turn rate, advances the game
// frame counter, sets the sequencer's time and reads the bones through
// AccessMatrixCache(1). Shared by the biped tests and the biped benchmark.
#pragma once

#include "anim/biped.h"
#include "anim/meta_sequencer.h"

#include <memory>
#include <string>

class CSoldierOwner {
public:
    // The graph is served under the name by the core's meta-animation server; skeleton is the text of
    // the soldier's sequencer block. IsReady tells whether it all loaded.
    CSoldierOwner(CEngineCore* core, const std::string& skeleton, const char* graph, const char* idle = "idle");
    ~CSoldierOwner();
    CSoldierOwner(const CSoldierOwner&) = delete;
    CSoldierOwner& operator=(const CSoldierOwner&) = delete;

    bool IsReady() const { return m_ctx != nullptr; }
    CMAnimBipedCtx& Ctx() { return *m_ctx; }
    CMAnimNodeBiped& Node() { return *m_node; }
    CMetaAnimSequencer& Sequencer() { return *m_sequencer; }
    // The time of the last frame (0 before the first).
    float Time() const { return m_time; }

    // One frame dt seconds after the last: the character moved and turned, the counter advanced,
    // the sequencer's time set and its bones built in model space → AccessMatrixCache's answer.
    int Frame(float dt);
    // The bone's model matrix after the last frame, or null when the skeleton has no such bone.
    const Matrix44* Model(const char* name);
    // The bone's key as a local matrix (its parent's model matrix inverted times its own), or the
    // identity for a bone the skeleton lacks.
    Matrix44 Local(const char* name);

    // Turned by the owner about the vertical axis, radians per second (positive: towards +x).
    float m_turn_rate = 0.0f;

private:
    std::unique_ptr<CMetaAnimSequencer> m_sequencer;
    CMetaAnimSequencer::t_loaded_manim* m_loaded = nullptr;
    CMetaAnimSequencer::t_instance_handle m_biped = nullptr;
    CMetaAnimSequencer::t_instance_handle m_idle = nullptr;
    CMAnimNodeBiped* m_node = nullptr;
    CMAnimBipedCtx* m_ctx = nullptr;
    float m_time = 0.0f;
    float m_heading = 0.0f;
    Vec3 m_position;
};
