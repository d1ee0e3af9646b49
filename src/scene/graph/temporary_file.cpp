/*
 * Replaces a file by filling a neighbour with the suffix ".tmp" and renaming it over the target.
 * ReplaceThroughTemporary does the naming, renaming and cleanup, while WriteThroughTemporary hands
 * it a writer that opens, fills and closes a stream.
 */
#include "scene/graph/temporary_file.h"

#include "foundation/io/ostream.h"
#include "foundation/io/text_lexer.h"
#include "foundation/os/host_path.h"

#include <cstdio>

int ReplaceThroughTemporary(const std::string& file, const std::function<int(const std::string& temporary)>& write)
{
    const std::string temporary = file + ".tmp";
    const int written = write(temporary);
    const std::string temporary_host = HostPath(temporary.c_str());
    if (written && std::rename(temporary_host.c_str(), HostPath(file.c_str()).c_str()) == 0)
        return 1;
    // Reached after a failed write or rename alike. There may be nothing to remove, so the result
    // is ignored.
    std::remove(temporary_host.c_str());
    return 0;
}

int WriteThroughTemporary(const std::string& file, int binarized, const std::function<int(COStream*)>& write)
{
    return ReplaceThroughTemporary(file, [&](const std::string& temporary) {
        COStream stream;
        if (!stream.Open(temporary.c_str(), binarized, &g_TextLexer))
            return 0;
        stream.PushLexer(&g_TextLexer);
        const int written = write(&stream);
        stream.PopLexer();
        // Closes even after the writer failed, and before the rename that follows this lambda.
        const int closed = stream.Close();
        return written && closed ? 1 : 0;
    });
}
