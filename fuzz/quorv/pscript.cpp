// Physics scripts as data: the input's first byte chooses the form (0 text, 1 the text written
// binarized, 2 the rest as a binarized stream of its own), the rest is the script, read into a
// model interface bound to a two-bone skeleton; every action read is then started and advanced.
// Nothing may crash or touch memory outside the frames, limits or motors; the stream's lexer must
// be its own again after the read; clearing the interface must leave no body, joint or registered
// shape behind.
#include "../core/quiet_kernel.h"
#include "model_world.h"

#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "quorv/engine/quorv_phys_mgr.h"
#include "quorv/model/quorv_model_interface.h"
#include "quorv/pscript/quorv_pscript.h"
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
    std::unique_ptr<CQuorvModelInterface> parts;
};
t_world* g_world = nullptr;

void Fail(const char* what) { FuzzFail("pscript", what); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietKernel();
    g_world = new t_world;
    t_world& w = *g_world;
    const std::string skeleton = "1 SKELETON \"root\" 1 { \"root\" 0 " + quorv_test::BoneRows(0, 0, 0) +
                                 " 1 { \"arm\" 1 " + quorv_test::BoneRows(2, 0, 0) + " 0 } } 0\n";
    if (!w.Start(skeleton, "pscript.mdl", 1))
        Fail("no model");
    w.parts = std::make_unique<CQuorvModelInterface>(w.ctx.get());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    t_world& w = *g_world;
    if (size == 0)
        return 0;
    const int form = data[0] % 3;
    std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if (form == 1)
        bytes = test_support::BinarizedText(bytes);
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    CIStream stream;
    CLexer* own = form ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer;
    stream.OpenSource("fuzz.pscript", &source, own, form ? 1 : 0);
    const int result = ReadPhysicsScript(w.parts.get(), w.model.get(), &stream);
    if (stream.GetLexer() != own)
        Fail("the reader's lexer left on the stream");
    if (result) {
        for (CQuorvModelInterface::t_action* action = w.parts->m_actions.head; action; action = action->next) {
            w.parts->StartAction(action->name.GetTextOrEmpty());
            for (int i = 0; i < 4; ++i)
                w.parts->AdvanceActions(0.25f);
        }
    }
    w.parts->Clear();
    if (w.ctx->GetBodyCount() != 0 || w.ctx->GetPhysManager()->l_joints.count != 0)
        Fail("a body or joint left after Clear");
    if (w.engine.GetCDShapeCount() != 0 || w.engine.GetLiveShapeCount() != 0)
        Fail("a shape left after Clear");
    return 0;
}
