// CModelAnimContainer: gives a model node its meta-animations and its default animation without
// any game code. Once the node has loaded, Create collects the meta-animation graphs that the
// "manim_" globals of the node's game-object script name (in definition order) and has the
// model's sequencer load them; PlayDefault starts the graph node that the node's annotation
// "playanim" names (animation, node). A clone of the node gets its own container through Clone,
// which looks every graph up again by name in the new model's sequencer.
//
// Lifecycle: owned by its model node (made in OnLoaded, cloned in CopyFrom) and destroyed before
// the node's model: the destructor stops the instances of the graphs it loads last, then unloads
// them. Main thread only.
#pragma once

#include "anim/meta_sequencer.h"

#include <memory>
#include <vector>

class CAnimModel;

class CModelAnimContainer {
public:
    static constexpr const char* kGlobalPrefix = "manim_";
    static constexpr const char* kPlayAnnotation = "playanim";

    ~CModelAnimContainer();
    CModelAnimContainer(const CModelAnimContainer&) = delete;
    CModelAnimContainer& operator=(const CModelAnimContainer&) = delete;

    // The container of the graphs the model node's game-object script names, or null when the
    // node has no game object, script or meta-animation sequencer, or no name loads (names that
    // do not load are skipped).
    static std::unique_ptr<CModelAnimContainer> Create(CAnimModel* model);
    // Starts the node of the "playanim" annotation → 1; an unknown animation or node is reported
    // on the model's Error output, nothing plays without the annotation or with an empty name.
    int PlayDefault();
    // A container of the same graphs, by name, in the other model's sequencer; null when that
    // model has no meta-animation sequencer or no graph loads there (reported).
    std::unique_ptr<CModelAnimContainer> Clone(CAnimModel* model) const;
    // The loaded graphs, in the order the script names them.
    const std::vector<CMetaAnimSequencer::t_loaded_manim*>& GetIds() const { return m_ids; }

private:
    CModelAnimContainer(CAnimModel* model, std::vector<CMetaAnimSequencer::t_loaded_manim*> ids);
    // The model's sequencer as the meta-animation sequencer, or null.
    static CMetaAnimSequencer* SequencerOf(CAnimModel* model);

    CAnimModel* m_model;
    // The graphs' records in the sequencer (an identifier word in the 32-bit design; a record
    // pointer here, as the sequencer hands out no numbers).
    std::vector<CMetaAnimSequencer::t_loaded_manim*> m_ids;
};
