/*
 * Runs the writer on a temporary beside the target and swaps it in with a single rename, so the
 * path is never opened for writing itself.
 */
#include "scene/graph/file_in_place.h"

#include "foundation/io/ostream.h"
#include "foundation/io/text_lexer.h"
#include "foundation/os/host_path.h"

#include <cstdio>
#include <string>

int WriteFileInPlace(const char* path, int binarized, const std::function<int(COStream*)>& write)
{
    const std::string temporary = std::string(path) + ".tmp";
    int written = 0;
    int closed = 0;
    {
        COStream stream;
        if (!stream.Open(temporary.c_str(), binarized, &g_TextLexer))
            return 0;
        stream.PushLexer(&g_TextLexer);
        written = write(&stream);
        stream.PopLexer();
        // The close result counts as well, since output can still fail while the file is being
        // finished, after the writer has answered nonzero.
        closed = stream.Close();
    }
    const std::string temporary_host = HostPath(temporary.c_str());
    if (written && closed && std::rename(temporary_host.c_str(), HostPath(path).c_str()) == 0)
        return 1;
    std::remove(temporary_host.c_str());
    return 0;
}
