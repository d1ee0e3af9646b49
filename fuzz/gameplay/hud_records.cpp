// Reads arbitrary bytes as the HUD's serialised records (the boss bars, the
// objective and the location), in the text form when the first byte is even
// and in the binarized form when it is odd, and writes back what was read.
// Whatever the bytes, the read answers true or false and a HUD that read
// its records writes them again.
#include "hud_fuzz_game.h"

#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "gameplay/hud/custom_hud.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    HudFuzzSetting();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    t_hud_fuzz_setting& setting = HudFuzzSetting();
    const int binarized = data[0] & 1;
    CSourceMem source;
    source.SetData(data + 1, size - 1);
    CIStream in;
    in.OpenSource("hud", &source, binarized ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer, binarized);
    CCustomHUD hud(setting.game.get());
    if (!hud.Read(&in, nullptr))
        return 0;
    COStreamMem out;
    out.SetMode(binarized, binarized ? &g_TextLexer : nullptr);
    if (!hud.Write(&out, nullptr))
        std::abort();
    return 0;
}
