// The server's build string: the only file that reads the compiler's build date and time.
#include "gameplay/product/corvane_classes.h"

#include <cstdio>

const char* CCorvaneServer::GetBuildString()
{
    static char text[128];
    std::snprintf(text, sizeof(text), "Corvane game server, build %s %s", __DATE__, __TIME__);
    return text;
}
