// demobake: converts demo data of a staged demo folder with the engine's own
// code, one named step a run. The build runs it after staging the demo data
// (apps/corvane); it never writes into the checkout.
//
//   demobake anims <staged demo folder>
//   demobake models <staged demo folder>
//   demobake prefabs <staged demo folder>
//
// Exits 0 when every file of the step converted, 1 otherwise.
#include "demobake/bake_steps.h"

#include "foundation/kernel/kernel.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    static const struct {
        const char* name;
        int (*bake)(const std::string& folder);
    } kSteps[] = {{"anims", BakeAnims}, {"models", BakeModels}, {"prefabs", BakePrefabs}};
    int (*bake)(const std::string&) = nullptr;
    for (const auto& step : kSteps)
        if (argc == 3 && std::strcmp(argv[1], step.name) == 0)
            bake = step.bake;
    if (!bake) {
        std::fputs("usage: demobake anims|models|prefabs <staged demo folder>\n", stderr);
        return 1;
    }
    KernelStartup();
    const int failures = bake(argv[2]);
    KernelShutdown();
    return failures == 0 ? 0 : 1;
}
