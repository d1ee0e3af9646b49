/*
 * Keeps a bounded list of coloured lines and a command history, and draws both with an edit line
 * over the frame. Print and PrintW take a node through AddLine and format straight into it; Draw
 * walks the same list back from the newest line. OnKey feeds the line editor and, on Enter, echoes
 * the text, runs it and files it in the history. The list is linked both ways, so its two ends and
 * m_count must change together.
 */
#include "game/console/game_console.h"

#include "core/server/engine_core.h"
#include "foundation/strings/format_args.h"
#include "game/base/game_base.h"
#include "game/console/gfx2d_printer.h"
#include "platform/input/dinput_keys.h"
#include "render/rend_device.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

CRTTI CGameConsole::ms_rtti("CGameConsole", sizeof(CGameConsole), &CScriptObject::ms_rtti);

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kStartTextShadow = 0xFF202020u;

// Line feeds and tabs become spaces.
template <typename TChar>
void Flatten(TChar* text)
{
    for (; *text; ++text) {
        if (*text == '\n' || *text == '\t')
            *text = ' ';
    }
}

} // namespace

CGameConsole::CGameConsole(CGameBase* game) : m_game(game)
{
    // Draw and OnKey read these values anew at each call, so a script's change shows at the next
    // one. The background name is the exception: it is read once, when the texture is first asked
    // for.
    m_vars[CV_BACKGROUND_BITMAP].BindString("background_bitmap", this, "");
    m_vars[CV_FONT_WIDTH].BindInt("font_width", this, 12);
    m_vars[CV_FONT_HEIGHT].BindInt("font_height", this, 14);
    m_vars[CV_FONT_SHADOW_COLOR].BindInt("font_shadow_color", this, 0x101010);
    m_vars[CV_FONT_SHADOW_OFFSX].BindFloat("font_shadow_offsx", this, 0.15f);
    m_vars[CV_FONT_SHADOW_OFFSY].BindFloat("font_shadow_offsy", this, 0.15f);
    m_vars[CV_PROMPT].BindString("prompt", this, "\\");
    m_vars[CV_MAX_CMD_HISTORY].BindInt("max_cmd_history", this, 32);
    m_vars[CV_DRAW_BACKGROUND].BindInt("draw_background", this, 1);
    m_vars[CV_DRAW_ALWAYS].BindInt("draw_always", this, 0);
    m_vars[CV_CONSOLE_ROWS].BindInt("console_rows", this, 30);
}

CGameConsole::~CGameConsole()
{
    Clear();
    ClearHistory();
    CRendDevice* device = m_game ? m_game->GetRenderDevice() : nullptr;
    // 0 (not loaded) and kNoTexture (failed) are markers, not handles, so neither is released.
    if (device && m_background != 0 && m_background != kNoTexture)
        device->ReleaseTexture(m_background);
}

// ---- the scroll-back ----

CGameConsole::t_line* CGameConsole::AddLine(uint32_t colour, int is_wide)
{
    // Room is made before the new node is linked, so the list never exceeds kMaxLines: with 100
    // held the count drops to 99 and returns to 100.
    if (m_count == kMaxLines)
        RemoveOldest();
    t_line* line = m_pool->Alloc();
    line->is_wide = is_wide;
    line->colour = colour | kOpaque;
    line->older = m_newest;
    if (m_newest)
        m_newest->newer = line;
    else
        m_oldest = line;
    m_newest = line;
    ++m_count;
    return line;
}

void CGameConsole::RemoveOldest()
{
    t_line* oldest = m_oldest;
    if (!oldest)
        return;
    // The next newer line becomes the oldest; when there is none, both ends turn null and the next
    // AddLine starts a new list.
    m_oldest = oldest->newer;
    if (m_oldest)
        m_oldest->older = nullptr;
    else
        m_newest = nullptr;
    m_pool->Free(oldest);
    --m_count;
}

void CGameConsole::Print(uint32_t colour, const char* format, ...)
{
    t_line* line = AddLine(colour, 0);
    CV_FORMAT_ARGS(line->text, format);
    Flatten(line->text);
}

void CGameConsole::PrintW(uint32_t colour, const char16_t* format, ...)
{
    // The flag records which member of the union is filled; Draw picks its print call by it.
    t_line* line = AddLine(colour, 1);
    CV_FORMAT_ARGS(line->wide, format);
    Flatten(line->wide);
}

void CGameConsole::Clear()
{
    while (m_oldest)
        RemoveOldest();
}

void CGameConsole::ClearHistory()
{
    m_history.clear();
    m_history_index = -1;
}

// ---- keys and commands ----

void CGameConsole::ShowHistoryEntry(int index)
{
    m_history_index = index;
    m_editor.SetText(m_history[size_t(index)].c_str());
}

int CGameConsole::OnKey(int scan, int character)
{
    const int entries = int(m_history.size());
    // From -1, Up shows entry 0, the newest; with 3 entries, further presses reach 1 and 2 and
    // then stay at 2. Down stops at 0 and does not bring back an empty line.
    if (scan == DIK_UP && entries > 0)
        ShowHistoryEntry(std::min(m_history_index + 1, entries - 1));
    else if (scan == DIK_DOWN && entries > 0)
        ShowHistoryEntry(std::max(m_history_index - 1, 0));
    if (scan != DIK_RETURN)
        return m_editor.OnKey(scan, character);

    // GetText's pointer holds only until the editor changes, so the text is copied before the
    // command runs.
    const std::string text = m_editor.GetText();
    // The echo comes before the command, so the command's output follows it, and "cls" removes the
    // echo too.
    Print(kWhite, "%s", text.c_str());
    Execute(text.c_str());
    const int most = m_vars[CV_MAX_CMD_HISTORY].AsInt();
    // Makes room for one entry: with a limit of 32 and 32 held, one goes and the push restores 32.
    // A limit of 0 or less still keeps the line just entered.
    while (!m_history.empty() && int(m_history.size()) >= most)
        m_history.pop_back();
    m_history.push_front(text);
    m_history_index = -1;
    m_editor.Clear();
    return 1;
}

void CGameConsole::Execute(const char* text)
{
    if (strcasecmp(text, "cls") == 0) {
        Clear();
    } else if (strcasecmp(text, "quit") == 0 || strcasecmp(text, "exit") == 0) {
        if (m_game)
            m_game->Quit();
    } else if (CEngineCore* core = m_game ? m_game->GetCore() : nullptr) {
        core->ExecuteCommand("%s", text);
    }
}

// ---- drawing ----

void CGameConsole::LoadBackground(CRendDevice* device)
{
    const char* name = m_vars[CV_BACKGROUND_BITMAP].AsString();
    // No name asks for nothing: the texture server would answer it with its stand-in.
    const TexHandle handle = name && *name ? device->LoadTexture(name, 0) : 0;
    // The marker stops a missing or unnamed bitmap from being requested again at each draw.
    m_background = handle ? handle : kNoTexture;
}

void CGameConsole::Draw(CRendDevice* device)
{
    CGFX2D* layer = device ? device->GetGFX2D() : nullptr;
    if (!layer)
        return;
    CGFX2DPrinter printer(layer);
    Draw(device, &printer);
}

void CGameConsole::Draw(CRendDevice* device, IGFX2DConsole* gfx)
{
    if (!m_shown && m_vars[CV_DRAW_ALWAYS].AsInt() <= 0)
        return;
    const int console_rows = m_vars[CV_CONSOLE_ROWS].AsInt();
    const float width = float(m_vars[CV_FONT_WIDTH].AsInt());
    const float height = float(m_vars[CV_FONT_HEIGHT].AsInt());
    const uint32_t shadow = uint32_t(m_vars[CV_FONT_SHADOW_COLOR].AsInt()) | kOpaque;
    const int rows = std::min(console_rows, m_count);
    if (m_background == 0)
        LoadBackground(device);

    // Matched by the pop at the end; a return added in between would leave the state pushed.
    device->PushRenderState(RENDERSTATE_COLORWRITEENABLE, 7);
    gfx->SetResolution(0, 0);
    if (m_vars[CV_DRAW_BACKGROUND].AsInt() > 0 && m_background != kNoTexture) {
        device->SetTexture(0, device->GetCachedBitmap(m_background));
        // One row more than console_rows, so the prompt row is covered too: 31 x 14 = 434 units
        // high with the defaults.
        gfx->TexRect(0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, gfx->GetWidth(), float(console_rows + 1) * height, kWhite);
    }

    gfx->BeginTextRendering();
    // The newest line takes the lowest used row and older ones go upwards: 3 lines of height 14
    // sit at y 28, 14 and 0.
    const t_line* line = m_newest;
    for (int row = rows - 1; row >= 0 && line; --row, line = line->older) {
        const float y = float(row) * height;
        if (line->is_wide)
            gfx->PrintWithShadowW(line->colour, shadow, 0.0f, y, width, height, line->wide);
        else
            gfx->PrintWithShadow(line->colour, shadow, 0.0f, y, width, height, "%s", line->text);
    }
    const char* start = m_game ? m_game->GetStartText() : "";
    // Aligns the start text to the right edge; its dark copy is drawn first, so the white text
    // lies on top.
    const float start_x = gfx->GetWidth() - gfx->TextWidth(width, start);
    gfx->PrintText(kStartTextShadow, start_x + 2.0f, 2.0f, width, height, start);
    gfx->PrintText(kWhite, start_x, 0.0f, width, height, start);
    const char* prompt = m_vars[CV_PROMPT].AsString();
    prompt = prompt ? prompt : "";
    const float prompt_y = float(console_rows) * height;
    gfx->PrintText(kWhite, 0.0f, prompt_y, width, height, prompt);
    gfx->EndTextRendering();
    gfx->Commit();

    const float real_time = m_game ? m_game->GetRealTime() : 0.0f;
    m_editor.Draw(gfx, gfx->TextWidth(width, prompt), prompt_y, width, height, 0, kEditCharsShown, real_time);
    device->PopRenderState(RENDERSTATE_COLORWRITEENABLE);
}
