/*
 * Creates the splash window on first use and hides it when it has no width.
 */
#include "game/startup/splash.h"

#include "platform/window/splash_window.h"

CSplash& GetSplash()
{
    static CSplash splash;
    return splash;
}

void ShowSplash(int show)
{
    if (show && GetSplash().GetWidth() > 0)
        GetSplash().Show();
    else
        GetSplash().Hide();
}
