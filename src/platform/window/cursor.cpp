#include "platform/window/cursor.h"

#include <SDL.h>

namespace {

ECursorShape g_cursor_shape = CURSOR_SHAPE_ARROW;

SDL_Cursor* SystemCursor(ECursorShape shape)
{
    // Made once per shape and kept for the whole process, as system cursors are.
    static SDL_Cursor* cursors[2] = {};
    int index = shape == CURSOR_SHAPE_WAIT ? 1 : 0;
    if (!cursors[index])
        cursors[index] = SDL_CreateSystemCursor(index ? SDL_SYSTEM_CURSOR_WAIT : SDL_SYSTEM_CURSOR_ARROW);
    return cursors[index];
}

}  // namespace

void SetCursorShape(ECursorShape shape)
{
    g_cursor_shape = shape;
    ApplyCursorShape();
}

ECursorShape GetCursorShape()
{
    return g_cursor_shape;
}

void ApplyCursorShape()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    // Drivers without cursors (offscreen) make none; there is nothing to show then.
    if (SDL_Cursor* cursor = SystemCursor(g_cursor_shape))
        SDL_SetCursor(cursor);
}

void ShowSystemCursor(int show)
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}
