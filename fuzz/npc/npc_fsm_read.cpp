// Reads arbitrary bytes as a saved AI machine (bit 0 of the first byte picks
// text or binarized form) into a machine filled by Init with the metatasks
// and tasks of every code (placeholders where no class is built yet; the
// threat reaction, alert, command sequence, fight and die metatasks with
// their scheduled records, the cover's start and the command index; the move,
// guard, patrol, fire and throw tasks with their records) and no agent, then
// runs its post-read step (a loaded metatask cannot restart without an
// agent). No crash; a read never adds or removes objects, otherwise the
// target aborts.
#include "../core/quiet_kernel.h"

#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "npc/ai/ai_fsm.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

bool HoldsEveryCode(const CAI_FSM& fsm)
{
    for (int32_t code = 1; code <= CAI_FSM::kMetataskCount; ++code)
        if (!fsm.GetMetatask(code))
            return false;
    for (int32_t code = 1; code <= CAI_FSM::kTaskCount; ++code)
        if (!fsm.GetTask(code))
            return false;
    return !fsm.GetMetatask(0) && !fsm.GetTask(CAI_FSM::kTaskCount + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    if (size == 0)
        return 0;
    const int binary = data[0] & 1;
    CSourceMem source;
    source.SetData(data + 1, size - 1);
    CIStream stream;
    stream.OpenSource("machine", &source, binary ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer, binary);
    CCA_AI_FSM fsm(nullptr);
    fsm.Init();
    if (fsm.Read(&stream, nullptr))
        fsm.PostRead();
    if (!HoldsEveryCode(fsm))
        std::abort();
    return 0;
}
