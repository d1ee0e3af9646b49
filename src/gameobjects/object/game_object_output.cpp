// CGameObject: output. Every text is formatted into kTextSize bytes (longer
// text is cut, never written past the buffer); timed lines carry the game
// time and the object's name.
#include "gameobjects/object/game_object.h"

#include "foundation/kernel/output_channels.h"
#include "game/base/game_base.h"
#include "render/gfx2d/gfx2d.h"
#include "render/rend_device.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace {

constexpr uint32_t kConsoleDefault = 0xFFFFFFFFu;  // the console's colour -1

void FormatGameObjectText(char (&text)[CGameObject::kTextSize], const char* format, va_list args)
{
    vsnprintf(text, sizeof(text), format ? format : "", args);
}

// Appends the text at *used, cut so that the buffer keeps its terminating zero.
void AppendCut(char (&line)[CGameObject::kTextSize], size_t* used, const char* text)
{
    while (*text && *used + 1 < sizeof(line))
        line[(*used)++] = *text++;
    line[*used] = 0;
}

// "%.3f : \"%s\" : %s" of the time, the name and the message, cut to the buffer.
void TimedLine(char (&line)[CGameObject::kTextSize], float time, const char* name, const char* message)
{
    const int length = snprintf(line, sizeof(line), "%.3f", double(time));
    size_t used = length > 0 ? std::min(size_t(length), sizeof(line) - 1) : 0;
    line[used] = 0;
    AppendCut(line, &used, " : \"");
    AppendCut(line, &used, name);
    AppendCut(line, &used, "\" : ");
    AppendCut(line, &used, message);
}

}  // namespace

#define CV_GAME_OBJECT_TEXT(text, format)          \
    char text[kTextSize];                          \
    do {                                           \
        va_list game_object_args;                  \
        va_start(game_object_args, format);        \
        FormatGameObjectText(text, format, game_object_args); \
        va_end(game_object_args);                  \
    } while (0)

void CGameObject::Error(const char* format, ...)
{
    CV_GAME_OBJECT_TEXT(text, format);
    OutputMessage(kColourError, text);
    Print(0xFFFF0000u, "%s", text);
}

void CGameObject::Log(const char* format, ...)
{
    CV_GAME_OBJECT_TEXT(text, format);
    Print(kConsoleDefault, "%s", text);
    OutputMessage(kColourLog, text);
}

void CGameObject::Status(const char* format, ...)
{
    CV_GAME_OBJECT_TEXT(text, format);
    Print(kConsoleDefault, "%s", text);
    OutputMessage(kColourStatus, text);
}

void CGameObject::Print(uint32_t colour, const char* format, ...)
{
    if (!m_game_base)
        return;
    CV_GAME_OBJECT_TEXT(text, format);
    m_game_base->Print(colour, "%s", text);
}

void CGameObject::TimedError(const char* format, ...)
{
    CV_GAME_OBJECT_TEXT(message, format);
    char line[kTextSize];
    TimedLine(line, GetCurrentTime(), GetName(), message);
    Error("%s", line);
}

void CGameObject::TimedLog(const char* format, ...)
{
    CV_GAME_OBJECT_TEXT(message, format);
    char line[kTextSize];
    TimedLine(line, GetCurrentTime(), GetName(), message);
    Log("%s", line);
}

void CGameObject::DebugText(float x, float y, uint32_t colour, const char* format, ...)
{
    CV_GAME_OBJECT_TEXT(text, format);
    CRendDevice* device = m_game_base ? m_game_base->GetRenderDevice() : nullptr;
    CGFX2D* gfx = device ? device->GetGFX2D() : nullptr;
    if (!gfx)
        return;
    gfx->SetResolution(0, 0);
    gfx->Print(colour, x, y, 20.0f, 25.0f, "%s", text);
    gfx->Flush();
}

#undef CV_GAME_OBJECT_TEXT
