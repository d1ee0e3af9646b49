// Opens a definition file as a token stream through a file system: the data-
// extension server's way when it has no core (tests, tools); under the core
// the files open through the resource translator.
#pragma once
#include "foundation/io/istream.h"

#include <memory>

class CFileSystem;

// The open text stream of the engine path, without a lexer, or null when the file cannot be opened.
std::unique_ptr<CIStream> OpenDefinitionFile(CFileSystem* fs, const char* path);
