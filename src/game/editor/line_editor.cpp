/*
 * Edits one line in a fixed buffer and draws it with a blinking cursor. Insert and Remove shift
 * the characters and adjust the length but leave the terminator alone, so OnKey calls Rebuild
 * after each edit. The cursor stays between 0 and the length, which both helpers rely on.
 */
#include "game/editor/line_editor.h"

#include "foundation/strings/wide_text.h"
#include "game/game_imports.h"
#include "platform/input/dinput_keys.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kTextColour = 0xFFFFFFFFu;
constexpr uint32_t kShadowColour = 0xFF202020u;
// The cursor shows for the first half of every period.
constexpr float kBlinkPeriod = 0.8f;
constexpr float kBlinkOn = 0.4f;

// The 8-bit character a typed character stands for.
char ToLineChar(int character)
{
    if (character < 256)
        return char(character);
    const char16_t wide[2] = {char16_t(character), 0};
    return WideToCp1252(wide)[0];
}

}  // namespace

int CLineEditor::SetText(const char* text)
{
    Clear();
    if (text) {
        // Longer text is cut to 510 characters, leaving the buffer's last byte for the terminator.
        m_length = int(std::min(std::strlen(text), size_t(kMaxChars)));
        std::memcpy(m_text, text, size_t(m_length));
    }
    m_cursor = m_length;
    Rebuild();
    return 1;
}

int CLineEditor::CopyText(char* buffer, int size)
{
    // One byte is kept for the terminator: 5 characters need a size of 6. A size of 0 is refused
    // even for an empty line.
    if (size - 1 < m_length)
        return 0;
    std::memset(buffer, 0, size_t(size));
    std::memcpy(buffer, m_text, size_t(m_length));
    return 1;
}

const char* CLineEditor::GetText()
{
    Rebuild();
    return m_text;
}

void CLineEditor::Clear()
{
    m_length = 0;
    m_cursor = 0;
    Rebuild();
}

void CLineEditor::Insert(char c)
{
    // The caller must have checked that the length is below kMaxChars, or the shifted tail would
    // not fit.
    std::memmove(m_text + m_cursor + 1, m_text + m_cursor, size_t(m_length - m_cursor));
    m_text[m_cursor++] = c;
    ++m_length;
}

void CLineEditor::Remove(int index)
{
    // Needs an index below the length: removing index 1 of "abcd" moves 2 characters and leaves
    // "acd".
    std::memmove(m_text + index, m_text + index + 1, size_t(m_length - index - 1));
    --m_length;
}

int CLineEditor::OnKey(int scan, int character)
{
    switch (scan) {
    case DIK_BACK:
        // The cursor steps back first, so the character before it goes and the cursor stays at the
        // gap.
        if (m_cursor > 0)
            Remove(--m_cursor);
        break;
    case DIK_HOME: m_cursor = 0; break;
    case DIK_LEFT: m_cursor = std::max(m_cursor - 1, 0); break;
    case DIK_RIGHT: m_cursor = std::min(m_cursor + 1, m_length); break;
    case DIK_END: m_cursor = m_length; break;
    case DIK_DELETE:
        if (m_cursor < m_length)
            Remove(m_cursor);
        break;
    default:
        if (character != '`' && character >= 32 && character != kNoChar && m_length < kMaxChars)
            Insert(ToLineChar(character));
        break;
    }
    Rebuild();
    return 1;
}

void CLineEditor::Draw(IGFX2DPrint* gfx, float x, float y, float glyph_width, float glyph_height, int, int n,
                       float time)
{
    n = std::max(n, 0);
    // With n at 256 and 300 characters, drawing starts at character 44.
    const char* shown = m_text + std::max(m_length - n, 0);
    gfx->PrintWithShadow(kTextColour, kShadowColour, x, y, glyph_width, glyph_height, "%s", shown);

    // The remainder of time within the period: 1.9 gives 0.3 and shows the cursor, 1.5 gives 0.7
    // and hides it.
    float phase = time - std::floor(time / kBlinkPeriod) * kBlinkPeriod;
    if (phase > kBlinkOn)
        return;
    std::string before(m_text, size_t(std::min(m_cursor, n)));
    float cursor_x = x + gfx->TextWidth(glyph_width, before.c_str());
    gfx->PrintWithShadow(kTextColour, kShadowColour, cursor_x, y, glyph_width, glyph_height, "_");
}
