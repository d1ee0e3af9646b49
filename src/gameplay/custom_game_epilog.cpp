// CCustomGame: the epilog and the credits that end the story. The epilog
// fades four story paragraphs in and out, one after another, in the UI's
// paragraph control "CGUI_EPILOG_TEXT" on the real clock; the credits scroll
// the string table's "STR_CREDITS_%d" lines up the virtual screen on the game
// clock through the UI's render queue. The UI's scripts step both every frame.
#include "gameplay/custom_game.h"

#include "game/ui/ui_ctrl_text.h"
#include "game/ui/ui_mgr.h"
#include "render/gfx2d/gfx2d.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr int32_t kEpilogParagraphs = 4;
constexpr const char* const kEpilogKeys[kEpilogParagraphs] = {"STR_STORY_27", "STR_STORY_28", "STR_STORY_29",
                                                              "STR_STORY_30"};
constexpr float kEpilogSecondsPerCharacter = 0.08f;
constexpr const char* kEpilogControl = "CGUI_EPILOG_TEXT";
constexpr float kCreditsLineSpacing = 1.5f;

// The text's length in characters (0 for none).
size_t EpilogTextLength(const char16_t* text) { return text ? std::char_traits<char16_t>::length(text) : 0; }

// The text is the marker (letter case ignored).
bool IsCreditsMarker(const char16_t* text, const char* marker)
{
    for (; *text && *marker; ++text, ++marker) {
        const char16_t upper = *text >= u'a' && *text <= u'z' ? char16_t(*text - u'a' + u'A') : *text;
        if (upper != char16_t(*marker))
            return false;
    }
    return !*text && !*marker;
}

}  // namespace

void CCustomGame::StartEpilog()
{
    m_epilog_start = GetRealTime();
    m_epilog_paragraph = -1;
    for (int32_t i = 0; i < kEpilogParagraphs; ++i)
        m_epilog_durations[i] = float(EpilogTextLength(m_ui->LookupString(kEpilogKeys[i]))) * kEpilogSecondsPerCharacter;
}

float CCustomGame::GetEpilogDuration(int32_t paragraph) const
{
    return paragraph >= 0 && paragraph < kEpilogParagraphs ? m_epilog_durations[paragraph] : 0.0f;
}

void CCustomGame::RenderEpilog()
{
    const float elapsed = GetRealTime() - m_epilog_start;
    int32_t paragraph = 0;
    float begin = 0.0f;
    while (paragraph < kEpilogParagraphs && begin + m_epilog_durations[paragraph] <= elapsed)
        begin += m_epilog_durations[paragraph++];
    if (paragraph == kEpilogParagraphs) {
        m_ui->CallStopEpilog();
        return;
    }
    const float e = elapsed - begin;
    const float fade = m_settings.Var(CCustomGameSettings::CGV_EPILOG_PARAGRAPH_FADE_TIME).AsFloat();
    const float length = m_epilog_durations[paragraph];
    // A fade of 0 shows the paragraph at full strength at once.
    const auto faded = [fade](float t) { return fade > 0.0f ? std::clamp(t / fade, 0.0f, 1.0f) : 1.0f; };
    float alpha = 255.0f;
    if (e <= fade)
        alpha = faded(e) * 255.0f;
    else if (e >= length - fade)
        alpha = 255.0f - faded(e - (length - fade)) * 255.0f;
    const uint32_t rgb = uint32_t(m_settings.Var(CCustomGameSettings::CGV_EPILOG_COLOR).AsInt()) & 0xFFFFFFu;
    auto* text = dynamic_cast<CUICtrlParagraph*>(m_ui->GetControl(kEpilogControl));
    if (!text)
        return;
    text->SetTextColor((uint32_t(alpha) << 24) | rgb);
    if (paragraph != m_epilog_paragraph) {
        text->SetText(kEpilogKeys[paragraph]);
        m_epilog_paragraph = paragraph;
    }
}

void CCustomGame::PrepareCredits()
{
    m_credits.clear();
    const int32_t most = m_settings.Var(CCustomGameSettings::CGV_CREDITS_MAX_LINES).AsInt();
    int heading = 0;
    for (int32_t i = 0; i < most; ++i) {
        char key[32];
        std::snprintf(key, sizeof(key), "STR_CREDITS_%d", i);
        const char16_t* text = m_ui->LookupString(key);
        if (!text)
            break;
        if (IsCreditsMarker(text, "CODE_H")) {
            heading = 1;
        } else if (IsCreditsMarker(text, "CODE_L")) {
            m_credits.push_back({});
        } else {
            m_credits.push_back({text, 1, heading});
            heading = 0;
        }
    }
    m_credits_start = GetTime();
}

void CCustomGame::RenderCredits()
{
    CUIRenderQueue* queue = m_ui->GetQueue();
    const float speed = m_settings.Var(CCustomGameSettings::CGV_CREDITS_PIXELS_PER_SEC).AsFloat();
    const uint32_t colour =
        0xFF000000u | (uint32_t(m_settings.Var(CCustomGameSettings::CGV_CREDITS_COLOR).AsInt()) & 0xFFFFFFu);
    const float sizes[2][2] = {
        {m_settings.Var(CCustomGameSettings::CGV_CREDITS_FONT_WIDTH_LOW).AsFloat(),
         m_settings.Var(CCustomGameSettings::CGV_CREDITS_FONT_HEIGHT_LOW).AsFloat()},
        {m_settings.Var(CCustomGameSettings::CGV_CREDITS_FONT_WIDTH_HI).AsFloat(),
         m_settings.Var(CCustomGameSettings::CGV_CREDITS_FONT_HEIGHT_HI).AsFloat()},
    };
    float y = CGFX2D::kVirtualHeight - speed * (GetTime() - m_credits_start);
    for (const t_credits_line& line : m_credits) {
        const float width = sizes[line.heading ? 1 : 0][0];
        const float height = sizes[line.heading ? 1 : 0][1];
        if (line.has_text && queue && (y >= 0.0f || y + width >= 0.0f) && y < CGFX2D::kVirtualHeight) {
            const float w = queue->GetTextWidthW(-1, width, line.text.c_str());
            queue->AddTextW(nullptr, -1, line.text.c_str(), colour, (CGFX2D::kVirtualWidth - w) * 0.5f, y, width,
                            height, 0);
        }
        y += height * kCreditsLineSpacing;
    }
    // Everything has left the top (or there is nothing to scroll): the scroll starts again.
    if (y < 0.0f || m_credits.empty())
        m_credits_start = GetTime();
}
