/*
 * Loads the animation graphs named by a model's script globals into the model's sequencer and
 * gives those loads back when the container dies. Create collects the names and keeps a handle for
 * each successful load; PlayDefault starts the node that an annotation names, and Clone loads the
 * same graphs for another model. Each step looks up the sequencer through the model again and does
 * nothing useful without a CMetaAnimSequencer. The handles belong to that sequencer, so the model
 * and its sequencer have to be there still when the container is destroyed, or the loads are not
 * returned.
 */
#include "geometry/model/model_anim_container.h"

#include "foundation/perf/perf_monitor.h"
#include "foundation/values/value_pair.h"
#include "game/game_imports.h"
#include "geometry/model/anim_model.h"
#include "script/compile/global_block.h"
#include "script/object/script_object.h"

#include <strings.h>

#include <string>
#include <utility>

namespace {

// The non-empty string values of the script's "manim_" globals, in definition order (script names
// ignore letter case).
std::vector<std::string> ScriptGraphNames(CAnimModel* model)
{
    std::vector<std::string> names;
    CGameSimObjectIface* game_object = model->GetGameObject();
    CScriptObject* script = game_object ? game_object->GetScriptObject() : nullptr;
    CGlobalBlock* globals = script ? script->GetGlobalBlock() : nullptr;
    const size_t prefix = std::char_traits<char>::length(CModelAnimContainer::kGlobalPrefix);
    // A missing game object, script or global block leaves globals null and the list empty. A
    // value held by two globals is listed twice.
    for (int32_t n = 0; globals && n < globals->GetCount(); ++n) {
        const CScriptVariable* variable = globals->GetVariable(n);
        const char* name = variable->m_name.GetTextOrEmpty();
        // Only the prefix is compared, without regard to case, so a string global "MANIM_Walk"
        // counts as well.
        if (variable->m_type == SVT_STRING && strncasecmp(name, CModelAnimContainer::kGlobalPrefix, prefix) == 0 &&
            variable->m_value.s && *variable->m_value.s)
            names.emplace_back(variable->m_value.s);
    }
    return names;
}

// The graph node is one of the graph's.
bool RunsGraph(CMetaAnimSequencer* sequencer, CMetaAnimSequencer::t_instance_handle instance, const CMAnimCtx* graph)
{
    // An instance without a root node belongs to no graph.
    const CMAnimNode* root = sequencer->GetInstanceRoot(instance);
    return root && root->m_ctx == graph;
}

} // namespace

// Each handle stands for one load that the destructor gives back, so the caller must not unload
// the handles it passes in.
CModelAnimContainer::CModelAnimContainer(CAnimModel* model, std::vector<CMetaAnimSequencer::t_loaded_manim*> ids)
    : m_model(model), m_ids(std::move(ids))
{
}

CModelAnimContainer::~CModelAnimContainer()
{
    // Without a sequencer there is nothing to unload from, and the handles are not touched.
    CMetaAnimSequencer* sequencer = SequencerOf(m_model);
    if (!sequencer)
        return;
    for (CMetaAnimSequencer::t_loaded_manim* loaded : m_ids) {
        // The last load goes with the graph: its instances must not outlive it.
        if (loaded->load_count == 1) {
            // The instances are copied into a local list first, so stopping some of them does not
            // disturb the loop.
            std::vector<CMetaAnimSequencer::t_instance_handle> instances;
            sequencer->GetInstanceList(instances);
            for (CMetaAnimSequencer::t_instance_handle instance : instances) {
                if (RunsGraph(sequencer, instance, loaded->ctx))
                    sequencer->StopMetaAnimation(instance);
            }
        }
        // Gives back one load per handle. It comes after the instances are stopped, because they
        // run on the graph that the last unload takes away.
        sequencer->UnloadMetaAnimation(loaded);
    }
}

// Null for a null model, for a model without a sequencer and for a sequencer of another type, so
// callers need only one test.
CMetaAnimSequencer* CModelAnimContainer::SequencerOf(CAnimModel* model)
{
    return model ? dynamic_cast<CMetaAnimSequencer*>(model->GetSequencer()) : nullptr;
}

// A graph that fails to load is skipped. If none loads the result is null, so a container that
// exists holds at least one handle.
std::unique_ptr<CModelAnimContainer> CModelAnimContainer::Create(CAnimModel* model)
{
    CV_PERF_MONITOR("CModelAnimContainer_Create", nullptr);
    CMetaAnimSequencer* sequencer = SequencerOf(model);
    if (!sequencer)
        return nullptr;
    std::vector<CMetaAnimSequencer::t_loaded_manim*> ids;
    for (const std::string& name : ScriptGraphNames(model)) {
        if (CMetaAnimSequencer::t_loaded_manim* loaded = sequencer->LoadMetaAnimation(name.c_str()))
            ids.push_back(loaded);
    }
    if (ids.empty())
        return nullptr;
    return std::unique_ptr<CModelAnimContainer>(new CModelAnimContainer(model, std::move(ids)));
}

// Returns 1 in every case. A missing or incomplete annotation is passed over silently, while a
// graph or node name that cannot be found is reported.
int CModelAnimContainer::PlayDefault()
{
    CCIDValuePair* annotations = m_model->GetAnnotations();
    const char* animation = nullptr;
    const char* node_name = nullptr;
    if (!annotations || !annotations->Get(kPlayAnnotation, &animation, &node_name) || !animation || !*animation ||
        !node_name || !*node_name)
        return 1;
    CMetaAnimSequencer* sequencer = SequencerOf(m_model);
    const char* model_name = m_model->GetName() ? m_model->GetName() : "";
    // Looks the graph up without loading it, so no further load has to be given back.
    CMetaAnimSequencer::t_loaded_manim* loaded = sequencer ? sequencer->FindMetaAnimation(animation) : nullptr;
    if (!loaded) {
        m_model->Error("\"%s\" : invalid animation ID - \"%s\"", model_name, animation);
        return 1;
    }
    CMAnimNode* node = sequencer->FindManimNode(loaded, node_name);
    if (!node) {
        m_model->Error("\"%s\" : invalid manim node ID - \"%s\"", model_name, node_name);
        return 1;
    }
    sequencer->PlayMetaAnimation(loaded, node, CMetaAnimSequencer::t_play_params{});
    return 1;
}

// Handles are valid only in their own sequencer, so each graph goes by name: the source gives the
// name and the target loads it, taking a load of its own. A graph that fails is reported and left
// out; if none loads the result is null.
std::unique_ptr<CModelAnimContainer> CModelAnimContainer::Clone(CAnimModel* model) const
{
    CMetaAnimSequencer* source = SequencerOf(m_model);
    CMetaAnimSequencer* target = SequencerOf(model);
    if (!source || !target)
        return nullptr;
    std::vector<CMetaAnimSequencer::t_loaded_manim*> ids;
    for (CMetaAnimSequencer::t_loaded_manim* loaded : m_ids) {
        const char* name = source->GetManimName(loaded);
        if (CMetaAnimSequencer::t_loaded_manim* copy = target->LoadMetaAnimation(name))
            ids.push_back(copy);
        else
            model->Error("\"%s\" : cannot copy the meta-animation \"%s\"", model->GetName() ? model->GetName() : "", name);
    }
    if (ids.empty())
        return nullptr;
    return std::unique_ptr<CModelAnimContainer>(new CModelAnimContainer(model, std::move(ids)));
}
