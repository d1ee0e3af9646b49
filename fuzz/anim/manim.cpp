// Arbitrary bytes read as a .manim graph, as text and as a binarized token
// stream, with every graph kind registered (the tests' node kind standing in
// for the later ones). A read that fails must leave the graph empty; one that
// succeeds is linked against a small skeleton, its nodes bound, and their
// OnTime records and commands fired for a window of time.
#include "../core/quiet_kernel.h"
#include "anim/manim_ctx.h"
#include "anim/manim_kinds.h"
#include "anim/manim_node.h"
#include "core/server/engine_core.h"
#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "support/anim/test_manim_kinds.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

CEngineCore* Core()
{
    static CEngineCore* core = [] {
        StartQuietKernel();
        RegisterTestMAnimKinds();
        auto* made = new CEngineCore;
        if (!RegisterMAnimGraphKinds(made))
            abort();
        return made;
    }();
    return core;
}

void ReadGraph(const uint8_t* data, size_t size, int binarized)
{
    CSourceMem source;
    source.SetData(data, size);
    CIStream stream;
    stream.OpenSource("fuzz.manim", &source, nullptr, binarized);
    stream.PushLexer(binarized ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer);
    CMAnimCtx ctx(Core());
    const int read = ctx.Init(&stream);
    stream.PopLexer();
    if (!read) {
        if (ctx.GetNodeCount() != 0 || ctx.GetInputCount() != 0)
            abort();
        return;
    }
    CFakeLinkTarget skeleton({"Bip01", "Bip01 L Foot", "Bip01 R Foot"});
    ctx.Link(&skeleton);
    if (!ctx.IsLinked())
        abort();
    CRecordingEventTarget target;
    for (int i = 0; i < ctx.GetNodeCount(); ++i) {
        CMAnimNode* node = ctx.GetNode(i);
        if (node->m_index != i)
            abort();
        CMAnimNodeBinding binding;
        node->BuildBoneMapping(&binding, &skeleton);
        node->GetRuntimeNodes();
        node->FireOnTime(1.3f, 0.1f, &target);
        node->FireCommands(0.1f, 1.3f, &target);
        node->FireCommands(0.5f, 0.5f, &target);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReadGraph(data, size, 0);
    ReadGraph(data, size, 1);
    return 0;
}
