// CAnimatableCharacterMovement ("animctrl_character_movement", entity class
// "anim_ctrl_character_movement"): places its target like the position
// controller ("posx" ... "rotz") and, while it has a target that is an
// animated model with a meta-animation sequencer, keeps the biped movement
// graph (kMovementGraph) loaded in that sequencer. Unlike the position
// controller, a member access without target reports "%s: undefined target"
// and fails for writes too, and a rotation write gives unit scale.
//
// The graph is loaded when a target is set (and after the scene loaded, when
// the name resolves), and unloaded from the sequencer it went into when the
// target changes, is deleted, or the controller is destroyed; a sequencer the
// target no longer has is not touched. Main thread only.
#pragma once

#include "anim/meta_sequencer.h"
#include "cinematics/characters/animatable_observing.h"

class CAnimatableCharacterMovement : public CAnimatableObserving {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "animctrl_character_movement";
    static constexpr const char* kEntityClass = "anim_ctrl_character_movement";
    static constexpr const char* kMovementGraph = "MOVEMENT\\biped_movement.manim";

    // Binds the entity class and builds the tracks; no graph.
    explicit CAnimatableCharacterMovement(CScene* scene);
    // Unloads the graph.
    ~CAnimatableCharacterMovement() override;
    CSceneObject* Clone(CScene* scene, int /*flag*/ = 0) override { return CloneController(this, scene); }

    // Unloads the graph from the old target, then the observing base; loads the graph into the new
    // target's meta-animation sequencer when it has one → 1.
    int SetTarget(CSceneObject* object) override;

    // The loaded graph's record, or null.
    CMetaAnimSequencer::t_loaded_manim* GetMovementGraph() const { return m_graph; }

protected:
    void OnTargetDestroyed() override { UnloadGraph(); }

private:
    static int CVarProxyAccessor(void* object, int32_t index, CNTuple* value, int direction);
    void UnloadGraph();

    CMetaAnimSequencer* m_sequencer = nullptr;         // where the graph went (not owned)
    CMetaAnimSequencer::t_loaded_manim* m_graph = nullptr;
};

// The meta-animation sequencer of the object when it is an animated model that has one, else null.
CMetaAnimSequencer* MetaSequencerOf(CSceneObject* object);
