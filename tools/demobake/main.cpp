// demobake: converts demo data of a staged demo folder with the engine's own
// code, one named step a run. The build runs it after staging the demo data
// (apps/corvane); it never writes into the checkout.
//
//   demobake anims <staged demo folder>
//   demobake models <staged demo folder>
//
// Exits 0 when every file of the step converted, 1 otherwise.
#include "demobake/bake_steps.h"

#include "foundation/kernel/kernel.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    const bool anims = argc == 3 && std::strcmp(argv[1], "anims") == 0;
    if (argc != 3 || (!anims && std::strcmp(argv[1], "models") != 0)) {
        std::fputs("usage: demobake anims|models <staged demo folder>\n", stderr);
        return 1;
    }
    KernelStartup();
    const int failures = anims ? BakeAnims(argv[2]) : BakeModels(argv[2]);
    KernelShutdown();
    return failures == 0 ? 0 : 1;
}
