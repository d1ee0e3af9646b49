// The world the physics-model fuzz targets build once: the plug-in's engine and a context over the
// tests' stand-in scene, an animation engine and one test model. A target derives its own world
// from it, adding what it keeps between inputs.
#pragma once

#include "quorv/engine/quorv_phys_mgr.h"
#include "quorv/quorv_test_model.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "support/scene/test_scene.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

struct t_model_world {
    CQuorvPhysicsEngine engine;
    std::unique_ptr<CQuorvSimCtx> ctx;
    CMultiFileSystem files{nullptr};
    CAnimEngine anim{&files};
    scene_support::CTestScene scene;
    std::unique_ptr<quorv_test::CTestAnimModel> model;

    // Makes the context (on the scene when asked) and the model of the skeleton block → 1; 0
    // without a model.
    int Start(const std::string& skeleton, const char* model_file, int on_scene)
    {
        ctx.reset(static_cast<CQuorvSimCtx*>(engine.CreateSimCtx()));
        if (on_scene)
            ctx->SetScene(&scene);
        model = quorv_test::MakeTestAnimModel(&anim, &scene, skeleton, model_file);
        return model ? 1 : 0;
    }
};

// Ends the run: the target's name and what went wrong.
[[noreturn]] inline void FuzzFail(const char* target, const char* what)
{
    std::fprintf(stderr, "%s: %s\n", target, what);
    std::abort();
}

// The skeleton the car targets load: a chassis with a front-left and a rear-left wheel.
inline std::string CarSkeletonBlock()
{
    return "1 SKELETON \"chassis\" 1 { \"chassis\" 0 " + quorv_test::BoneRows(0, 0, 0) + " 2 { \"w_fl\" 1 " +
           quorv_test::BoneRows(1, 0.5f, 2) + " 0 } { \"w_rl\" 2 " + quorv_test::BoneRows(1, 0.5f, -2) +
           " 0 } } 0\n";
}
