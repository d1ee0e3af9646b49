// Draws arbitrary subtitle texts in arbitrary layouts: the first bytes choose
// the line length (0 to 300), the rows (0 to 20), the layout and how many
// times the text is added; the rest is the text as 16-bit characters, which
// the string table answers for every key. Whatever the text, wrapping ends,
// counting agrees with extraction, no line is longer than its length, nothing
// is written past the line buffer, and the list stays within nine entries.
#include "hud_fuzz_game.h"

#include "foundation/values/string_table.h"
#include "game/ui/ui_mgr.h"
#include "game/ui/ui_render_queue.h"
#include "gameplay/hud/custom_hud.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Answers the fuzzed text for every key.
class CFuzzStrings final : public CStringTable {
public:
    const char16_t* Lookup(const char*, int) override { return m_text.c_str(); }
    std::u16string m_text;
};

CFuzzStrings g_strings;

constexpr size_t kBuffer = 256;
constexpr char16_t kGuard = 0xBEEF;

void CheckWrapping(const char16_t* text, int32_t length)
{
    const int lines = CCustomHUD::CountWrappedLines(text, length);
    if (lines < 1)
        std::abort();
    size_t shown = 0;
    for (int k = 0; k <= lines; ++k) {
        char16_t buffer[kBuffer + 8];
        std::fill(std::begin(buffer), std::end(buffer), kGuard);
        CCustomHUD::ExtractWrappedLine(text, k, buffer, kBuffer, length);
        for (size_t i = kBuffer; i < kBuffer + 8; ++i)
            if (buffer[i] != kGuard)
                std::abort();
        const size_t line = std::char_traits<char16_t>::length(buffer);
        if (line >= kBuffer || line > size_t(std::max(length, 1)) || (k == lines && line))
            std::abort();
        shown += line;
    }
    if (shown > std::char_traits<char16_t>::length(text))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    t_hud_fuzz_setting& setting = HudFuzzSetting();
    setting.core.m_strings = &g_strings;
    setting.game->GetUI()->Init();  // the text queue
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    t_hud_fuzz_setting& setting = HudFuzzSetting();
    CCustomHUD* hud = setting.game->GetHUD();
    const int32_t length = int32_t((data[0] | data[1] << 8) % 301);
    const int32_t rows = data[2] % 21;
    const int gameplay = data[3] & 1;
    const int adds = 1 + (data[3] >> 1) % 12;
    g_strings.m_text.clear();
    for (size_t i = 4; i + 1 < size; i += 2)
        g_strings.m_text.push_back(char16_t(data[i] | data[i + 1] << 8));
    // A zero in the data ends the text there, as it would in the string table.
    g_strings.m_text.resize(std::char_traits<char16_t>::length(g_strings.m_text.c_str()));
    CheckWrapping(g_strings.m_text.c_str(), length);

    CCustomHUD::t_subtitles_ctx& subtitles = hud->GetSubtitles();
    subtitles.max_items = subtitles.max_items_movie = rows;
    subtitles.max_chars_per_line = subtitles.max_chars_per_line_movie = length;
    subtitles.cleanup_timeout = 1.0f;
    for (int i = 0; i < adds; ++i) {
        hud->AddSubtitle("KEY");
        if (subtitles.list.size() > 9)
            std::abort();
        hud->RenderDlg_Subtitles(float(i), (gameplay + i) & 1);
    }
    setting.game->GetUI()->GetQueue()->Render();
    hud->ClearSubtitles();
    return 0;
}
