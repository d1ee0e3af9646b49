/*
 * Allocates the stream before opening it, so a failure frees it and returns null.
 */
#include "core/dde/dde_opener.h"

std::unique_ptr<CIStream> OpenDefinitionFile(CFileSystem* fs, const char* path)
{
    auto stream = std::make_unique<CIStream>();
    if (!fs || !stream->Open(path, nullptr, fs, 0, 0))
        return nullptr;
    return stream;
}
