// The car block as data: the input's first byte chooses the form (0 text, 1 the text written
// binarized), the rest is the body of the "car" block of a fixed script with a chassis box, read
// onto a car skeleton through the context's car creation; a car that loads takes one step. Nothing
// may crash; a car has at most ten wheels; destroying the car (or a refused block) must leave no
// wheel body or joint in the context.

#include "../core/quiet_kernel.h"
#include "model_world.h"

#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "quorv/engine/quorv_phys_mgr.h"
#include "quorv/car/quorv_car.h"
#include "quorv/quorv_test_model.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "support/foundation/binarized_text.h"
#include "support/scene/test_scene.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct t_world : t_model_world {
};
t_world* g_world = nullptr;

void Fail(const char* what) { FuzzFail("car_block", what); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietKernel();
    g_world = new t_world;
    t_world& w = *g_world;
    if (!w.Start(CarSkeletonBlock(), "car_block.mdl", 1))
        Fail("no model");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    t_world& w = *g_world;
    if (size == 0)
        return 0;
    const int form = data[0] % 2;
    std::string bytes = "{ density(1) rbody { name(\"chassis\") primaddbox(1, 0.5, 2) } car " +
                        std::string(reinterpret_cast<const char*>(data + 1), size - 1) + "\n}";
    if (form == 1)
        bytes = test_support::BinarizedText(bytes);
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    CIStream stream;
    CLexer* own = form ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer;
    stream.OpenSource("fuzz.pscript", &source, own, form);
    auto* car = static_cast<CQuorvCar*>(w.ctx->CreateCarFromStream(w.model.get(), &stream));
    if (car) {
        if (car->GetWheelCount() < 0 || car->GetWheelCount() > CQuorvCar::kMaxWheels)
            Fail("a wheel count past the wheel records");
        car->WakeAll();
        car->Step(1.0f / 60.0f);
        w.ctx->DestroyPhysObj(car);
    }
    if (w.ctx->GetBodyCount() != 0 || w.ctx->GetPhysManager()->l_joints.count != 0)
        Fail("a wheel body or joint left behind");
    return 0;
}
