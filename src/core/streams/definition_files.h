// Definition files of the core's managers (entities, materials): the files
// of a data folder that match a pattern, and the one layout they share, a
// sequence of named entries read from a text token stream up to its end.
#pragma once

#include <functional>
#include <string>

class CBaseObject;
class CIStream;
class CMultiFileSystem;

// Parses every file of the folder that the pattern ("DATA\ENTITIES\*.edef") matches (an archive
// member with its folder, upper-cased as listed; a loose file as folder\name): each file that parse
// fails is reported as "%s : error processing \"%s\"" (the reporter's class name, the path) and
// counted; then logs "%d <what> file(s) loaded, %d error(s)" → the number of errors, or -1 when the
// file system cannot list the files (also without a file system).
int ParseDefinitionFiles(CMultiFileSystem* files, const char* folder, const char* pattern, CBaseObject& reporter,
                         const char* what, const std::function<int(const char* path)>& parse);

// Reads the entries of a definition file: while the next token is a STRING or IDENTIFIER, calls
// read_entry with its text and the stream's line, which reads the entry's body → 1 at the end of
// the stream; 0 when read_entry gives 0, or for any other token after the reporter's Error
// "%s: syntax error in \"%s\" on %d" (who, the path, the line).
int ReadNamedEntries(CIStream* stream, CBaseObject& reporter, const char* who, const char* path,
                     const std::function<int(const std::string& name, int line)>& read_entry);
