/*
 * Builds one shared world in which a soldier model has a walker attached. The graph text is set on
 * the server before the walker attaches, and the model is built before the walker is bound to it.
 * A failure in either step aborts the program.
 */
#include "support/gameobjects/soldier_walker.h"

#include "anim/anim_object.h"
#include "anim/meta_sequencer.h"
#include "core/server/core_factory.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "gameobjects/agent/agent_walker.h"
#include "support/anim/demo_anim_setup.h"

#include <cstdlib>

int CSoldierModel::Build(const std::string& skeleton)
{
    const std::string text = "1\n" + skeleton + "0\n0\n";
    CSourceMem source;
    source.SetData(text.data(), text.size());
    CIStream stream;
    stream.OpenSource("DATA\\MODELS\\TEST\\soldier.mdl", &source, nullptr, 0);
    auto object = std::make_unique<CAnimObject>(GetCore());
    if (!object->Init(&stream, 0))
        return 0;
    // Ownership passes to the model only after a successful Init; on failure the unique_ptr frees
    // the object.
    AdoptModel(object.release());
    return 1;
}

t_soldier_walker& SoldierWalker(const char* staged_folder, const char* extra_nodes)
{
    // The lambda runs on the first call only, so later calls get the same world and their
    // arguments have no effect.
    static t_soldier_walker* world = [&] {
        t_demo_anim_setup& setup = DemoAnimSetup(staged_folder);
        CEngineCore* core = setup.core.get();
        RegisterCoreFactory(core, "anim_sequencer", [core] { return new CMetaAnimSequencer(core); });
        setup.server->SetText(CAgentWalkerDummy::kBipedGraph,
                              ReadDemoText(std::string(staged_folder) +
                                           "/DATA/MANIMATIONS/MOVEMENTEXT/biped_movement_ext_16.manim") +
                                  extra_nodes);
        auto* w = new t_soldier_walker;
        w->game = std::make_unique<CMinimalGame>(core);
        w->scene = std::make_unique<scene_support::CTestScene>(core);
        w->model.reset(NewSceneObject<CSoldierModel>(w->scene.get()));
        w->model->SetName("soldier");
        if (!w->model->Build(setup.skeleton))
            std::abort();
        w->walker = std::make_unique<CAgentWalkerDummy>(w->game.get(), w->model.get());
        if (!w->walker->Attach())
            std::abort();
        return w;
    }();
    return *world;
}
