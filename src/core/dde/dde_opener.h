// Opens a definition file as a token stream through the layered file system,
// with the given lexer current. The core's resource translator takes this
// over once it exists.
#pragma once
#include "foundation/io/istream.h"

#include <memory>

class CFileSystem;

// The open text stream of the engine path, or null when the file cannot be opened.
std::unique_ptr<CIStream> OpenDefinitionFile(CFileSystem* fs, const char* path, CLexer* lexer);
