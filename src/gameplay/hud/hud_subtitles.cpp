// CCustomHUD's subtitles: the list of spoken lines by string-table key, their
// wrapping into rows, the drawing pass in the game-play and the cut-scene
// layout, and the scene-animation hook through which voice sounds add them.
#include "gameplay/hud/custom_hud.h"

#include "cinematics/cinematics_imports.h"
#include "core/server/engine_core.h"
#include "foundation/perf/perf_monitor.h"
#include "foundation/rtti/link_lists.h"
#include "foundation/values/string_table.h"
#include "game/ui/ui_draw.h"
#include "game/ui/ui_mgr.h"
#include "game/ui/ui_render_queue.h"
#include "gameplay/custom_game.h"

#include <algorithm>

namespace {

// The most entries the list holds before the oldest has to make room.
constexpr size_t kMaxSubtitles = 8;
// The longest line drawn, with its terminating zero.
constexpr size_t kLineBuffer = 256;
constexpr uint32_t kCutSceneShadow = 0xFF101010;

// One wrapped line: its characters [start, start + length) and where the next one starts.
struct t_wrapped_line {
    // When last is set, next is the index of the terminating zero; otherwise it lies past the
    // space or break marker that ended the line, so those characters appear in no line.
    size_t start = 0, length = 0, next = 0;
    bool last = false;
};

// The line that starts at `start` (the one rule for counting and extracting).
t_wrapped_line WrapLine(const char16_t* text, size_t start, int32_t line_length)
{
    // A limit of zero or below counts as 1. With a limit of 0 the width test would match at once
    // and return next equal to start, and the loop in CountWrappedLines would not end.
    const size_t limit = line_length > 0 ? size_t(line_length) : 1;
    size_t space = size_t(-1);
    for (size_t i = start;; ++i) {
        // Tested before the width, so a text of exactly limit characters stays one line.
        if (!text[i])
            return {start, i - start, i, true};
        // The break is the two characters backslash and n as written in the string table, not a
        // newline character. Reading i + 1 stays inside the string because text[i] is not the
        // terminator here.
        if (text[i] == u'\\' && text[i + 1] == u'n')
            return {start, i - start, i + 2, false};
        // Noted before the width test, so a space right behind a full line still serves as the
        // break: "hello world" at limit 5 gives "hello" and goes on at 6.
        if (text[i] == u' ')
            space = i;
        // The width is used up: break at the last space seen. "hello world" at limit 8 stops at i
        // = 8 with the space at 5, giving length 5 and next 6.
        if (i - start == limit) {
            if (space != size_t(-1))
                return {start, space - start, space + 1, false};
            // A word longer than the row is cut at the limit and goes on with the very next
            // character.
            return {start, limit, i, false};
        }
    }
}

// Counts the raw characters, break markers included; null gives 0.
size_t TextLength(const char16_t* text)
{
    size_t length = 0;
    while (text && text[length])
        ++length;
    return length;
}

// The text passed in is a string-table key. It is dropped when the game is no CCustomGame or has
// no HUD yet.
void AddSubtitleHook(CBaseObject* game, const char* text)
{
    auto* rules = dynamic_cast<CCustomGame*>(game);
    if (rules && rules->GetHUD())
        rules->GetHUD()->AddSubtitle(text);
}

[[maybe_unused]] const int g_subtitle_hook_link = AddCoreLink([](CEngineCore*) {
    // The current hooks are read first and only add_subtitle is replaced, so the other hooks keep
    // their values.
    t_scene_anim_hooks hooks = GetSceneAnimHooks();
    hooks.add_subtitle = &AddSubtitleHook;
    SetSceneAnimHooks(hooks);
    return 1;
});

}  // namespace

// Null gives 0 lines and an empty string gives 1. A break marker at the very end adds an empty
// line.
int CCustomHUD::CountWrappedLines(const char16_t* text, int32_t line_length)
{
    if (!text)
        return 0;
    int lines = 1;
    for (t_wrapped_line line = WrapLine(text, 0, line_length); !line.last; line = WrapLine(text, line.next, line_length))
        ++lines;
    return lines;
}

void CCustomHUD::ExtractWrappedLine(const char16_t* text, int line, char16_t* buffer, size_t capacity,
                                    int32_t line_length)
{
    if (!buffer || !capacity)
        return;
    buffer[0] = 0;
    if (!text || line < 0)
        return;
    t_wrapped_line wrapped = WrapLine(text, 0, line_length);
    for (int k = 0; k < line; ++k) {
        if (wrapped.last)
            return;
        wrapped = WrapLine(text, wrapped.next, line_length);
    }
    // One place is kept for the terminating zero; a longer line loses its tail.
    const size_t length = std::min(wrapped.length, capacity - 1);
    std::copy_n(text + wrapped.start, length, buffer);
    buffer[length] = 0;
}

void CCustomHUD::AddSubtitle(const char* key)
{
    auto& list = m_subtitles.list;
    // The test comes before the push and removes at most one entry. With max_items 3 the list
    // settles at 4: at size 4 the oldest goes and the new one takes its place.
    if (!list.empty() && (int64_t(list.size()) > m_subtitles.max_items || list.size() > kMaxSubtitles))
        list.pop_front();
    // Only the key is stored; the text is looked up again at each drawing pass. A null key becomes
    // an empty one.
    list.push_back({GetGameTime(), key ? key : ""});
}

void CCustomHUD::RenderDlg_Subtitles(float time, int gameplay)
{
    CV_PERF_MONITOR("CCustomHUD_RenderDlg_Subtitles", "UI");
    t_subtitles_ctx& ctx = m_subtitles;
    auto& list = ctx.list;
    // Brought to 0 or 1 because it is compared with last_mode below.
    gameplay = gameplay ? 1 : 0;
    // Subtitles already on screen do not carry over into the other layout.
    if (ctx.last_time > 0 && gameplay != ctx.last_mode && !list.empty()) {
        // Entries stamped after the last pass have not been drawn yet and survive the change of
        // layout. The list is in order of arrival, so the loop can stop at the first newer one.
        const float last_time = ctx.last_time;
        while (!list.empty() && list.front().time <= last_time)
            list.pop_front();
    }
    // Stored before the early return, so a change of layout is noted even while nothing is shown.
    ctx.last_time = time;
    ctx.last_mode = gameplay;
    CUIRenderQueue* queue = TextQueue();
    if (list.empty() || !queue)
        return;
    float offset = 0;
    if (gameplay) {
        if (!m_layer2d)
            m_layer2d = GetDraw();
        DrawTexRect(ctx.back_texture, ctx.base_pos_x, ctx.base_pos_y, ctx.width, ctx.height);
        offset = ctx.icon_width + 5;
    }
    const int64_t rows = gameplay ? ctx.max_items : ctx.max_items_movie;
    const int32_t line_length = gameplay ? ctx.max_chars_per_line : ctx.max_chars_per_line_movie;
    // Stays -1 when no entry is drawn, and the list is then not cleared below.
    float end_time = -1;
    int64_t row = 0;
    size_t index = 0;
    bool full = false;
    char16_t line[kLineBuffer];
    // The index is bounded by the rows as well, since an entry whose text is not found has no
    // lines and does not advance row.
    for (; index < list.size() && int64_t(index) < rows && row < rows && !full; ++index) {
        const char16_t* text = LookupText(list[index].key.c_str());
        const int lines = CountWrappedLines(text, line_length);
        // Each entry overwrites the value, so the last one reached decides when the whole list
        // goes. With cleanup_timeout 2 and per_char_timeout 0.05, a 40-character text added at 10
        // ends at 14.
        end_time = list[index].time + ctx.cleanup_timeout + ctx.per_char_timeout * float(TextLength(text));
        for (int k = 0; k < lines && !full; ++k) {
            ExtractWrappedLine(text, k, line, kLineBuffer, line_length);
            DrawSubtitleLine(queue, line, int(row), gameplay, offset);
            // The row advances in any case, but only a wrapped entry can set full. With 3 rows,
            // three one-line entries all stay, while a two-line entry that reaches the third row
            // makes the oldest go.
            full = ++row >= rows && lines > 1;
        }
    }
    // Rows ran out: the oldest makes room, but a lone entry stays, cut to the rows, until its time.
    if ((index < list.size() || full) && list.size() > 1)
        list.pop_front();
    if (end_time > 0 && time >= end_time)
        list.clear();
}

void CCustomHUD::DrawSubtitleLine(CUIRenderQueue* queue, const char16_t* line, int row, int gameplay, float offset)
{
    const t_subtitles_ctx& ctx = m_subtitles;
    if (gameplay) {
        queue->AddTextW(nullptr, -1, line, ctx.font_color.word, ctx.base_pos_x + offset,
                        ctx.base_pos_y + ctx.row_size * float(row), ctx.font_width, ctx.font_height, 0);
        return;
    }
    // Cut-scene lines are centred, each by its own width: a 200 wide line in a width_movie of 600
    // starts 200 right of the base.
    const float width = queue->GetTextWidthW(-1, ctx.font_width_movie, line);
    const float x = ctx.base_pos_x_movie + (ctx.width_movie - width) * 0.5f;
    const float y = ctx.base_pos_y_movie + ctx.row_size_movie * float(row);
    // The dark copy is queued ahead of the text, one unit right and down.
    queue->AddTextW(nullptr, -1, line, kCutSceneShadow, x + 1, y + 1, ctx.font_width_movie, ctx.font_height_movie, 0);
    queue->AddTextW(nullptr, -1, line, ctx.font_color.word, x, y, ctx.font_width_movie, ctx.font_height_movie, 0);
}

// The queue is kept once found; while the game or its UI is missing, the next call tries again and
// the caller gets null.
CUIRenderQueue* CCustomHUD::TextQueue()
{
    if (!m_text_queue && m_game && m_game->GetUI())
        m_text_queue = m_game->GetUI()->GetQueue();
    return m_text_queue;
}

// Null without a game, core or string table. The subtitles then count no lines, and
// RepeatObjective drops its key.
const char16_t* CCustomHUD::LookupText(const char* key, int placeholder) const
{
    CStringTable* strings = m_game && m_game->GetCore() ? m_game->GetCore()->GetStringTable() : nullptr;
    return strings ? strings->Lookup(key, placeholder) : nullptr;
}
