// Reads arbitrary bytes as a saved AI scene (bit 0 of the first byte picks
// text or binarized form) into the AI scene of an empty test scene, then
// updates it once. No crash; after any read, successful or not, the
// blackboard holds only whole entries, each text its own copy, otherwise the
// target aborts.
#include "../core/quiet_kernel.h"
#include "support/scene/test_scene.h"

#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "gameplay/ai/custom_ai_scene.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    if (size == 0)
        return 0;
    const int binary = data[0] & 1;
    CSourceMem source;
    source.SetData(data + 1, size - 1);
    CIStream stream;
    stream.OpenSource("ai_scene", &source, binary ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer, binary);
    scene_support::CTestScene scene;
    CCustomAIScene ai_scene(&scene);
    ai_scene.ReadObject(&stream, nullptr);
    for (auto& [name, entry] : ai_scene.GetBoard().entries) {
        const CScriptValue& value = entry.value;
        if (value.type == SV_STRING && value.value.s != entry.text.c_str())
            std::abort();
        if (value.type != SV_STRING && value.type != SV_FLOAT && value.type != SV_BOOL && value.type != SV_INT &&
            value.type != SV_NONE)
            std::abort();
    }
    ai_scene.Update(0.0f, 0.02f);
    ai_scene.SetBoardValue("after")->SetText("read");
    ai_scene.Clear();
    return 0;
}
