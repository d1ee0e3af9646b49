#include "core/dde/dde_opener.h"

std::unique_ptr<CIStream> OpenDefinitionFile(CFileSystem* fs, const char* path, CLexer* lexer)
{
    auto stream = std::make_unique<CIStream>();
    if (!fs || !stream->Open(path, lexer, fs, 0, 0))
        return nullptr;
    return stream;
}
