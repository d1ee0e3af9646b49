// COpenALSoundSystem's debug list of the sounds heard in the last pass, drawn
// on the render device's 2-D layer.
#include "sound/openal/openal_sound_system.h"

#include "sound/sound_imports.h"

#include <cstdio>

// Prints a count and then one row for each entry that the last update pass left in m_hearable,
// looking up the sound's record again for its wave name. Without a text interface it draws
// nothing. The printing has to stay between BeginTextRendering and EndTextRendering, with Commit
// last.
void COpenALSoundSystem::DrawHearableSounds(int32_t x, int32_t y, CRendDevice* device)
{
    ISoundText2D* text = GetSoundText2D();
    if (!text)
        return;
    constexpr uint32_t kWhite = 0xFFFFFFFF;
    constexpr uint32_t kShadow = 0x80808080;
    constexpr float kGlyphWidth = 10.0f;
    constexpr float kGlyphHeight = 15.0f;
    char line[1024];
    text->SetResolution(device, 0.0f, 0.0f);
    text->BeginTextRendering(device);
    std::snprintf(line, sizeof(line), "%d hearable soudns", int32_t(m_hearable.size()));
    text->Print(device, kWhite, float(x), float(y), kGlyphWidth, kGlyphHeight, line);
    for (size_t i = 0; i < m_hearable.size(); ++i) {
        const t_hearable& entry = m_hearable[i];
        const t_emitter* record = m_records.Find(entry.sound);
        const char* wave = record && record->wave ? record->wave->name.GetTextOrEmpty() : "";
        // Dividing by kFullPriority turns the integer score back into a fraction: 8388608 prints
        // as 0.500. A released or streamed sound shows an empty name.
        std::snprintf(line, sizeof(line), "priority %.3f, emitter 0x%08X, \"%s\", time %.3f",
                      double(entry.priority) / kFullPriority, entry.sound, wave, double(entry.play_time));
        // Rows are 1.1 * 15 = 16.5 apart, so entry 0 lands at y + 16.5, below the heading.
        text->PrintWithShadow(device, kWhite, kShadow, float(x), float(y) + float(i + 1) * 1.1f * kGlyphHeight,
                              kGlyphWidth, kGlyphHeight, line);
    }
    text->EndTextRendering(device);
    text->Commit(device);
}
