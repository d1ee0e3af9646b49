/*
 * Walks the files of a folder and the named entries inside one file, leaving the content to
 * callbacks. ParseDefinitionFiles goes on after a failed file and counts it, while
 * ReadNamedEntries gives up at the first bad token or entry. A parse callback can therefore pass
 * on the 0 of ReadNamedEntries to have its file counted as an error.
 */
#include "core/streams/definition_files.h"

#include "foundation/common/path_text.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/io/istream.h"
#include "foundation/object/base_object.h"

int ParseDefinitionFiles(CMultiFileSystem* files, const char* folder, const char* pattern, CBaseObject& reporter,
                         const char* what, const std::function<int(const char* path)>& parse)
{
    CNameList names;
    // -1 keeps "could not list" apart from 0, which means that no file failed.
    if (!files || !files->FindFiles(pattern, names, 0))
        return -1;
    int errors = 0;
    for (const std::string& name : names) {
        // Archive matches come with their folder; loose files of the data folder as bare names.
        const std::string upper = UpperCase(name);
        // The search is case-sensitive on an upper-cased name, so the folder must be given in
        // upper case. With DATA\ENTITIES, "door.edef" becomes DATA\ENTITIES\door.edef.
        const std::string path = upper.find(folder) == std::string::npos ? std::string(folder) + "\\" + name : upper;
        if (!parse(path.c_str())) {
            reporter.Error("%s : error processing \"%s\"", reporter.GetRTTI()->GetName(), path.c_str());
            ++errors;
        }
    }
    reporter.Log("%d %s file(s) loaded, %d error(s)", int(names.size()), what, errors);
    return errors;
}

int ReadNamedEntries(CIStream* stream, CBaseObject& reporter, const char* who, const char* path,
                     const std::function<int(const std::string& name, int line)>& read_entry)
{
    for (;;) {
        CToken token = stream->NextToken();
        if (token.kind == TK_EOF)
            return 1;
        if (!token.HasText()) {
            token.Clear();
            reporter.Error("%s: syntax error in \"%s\" on %d", who, path, stream->GetLine());
            return 0;
        }
        // Copied before the token is cleared, because the callback needs the name afterwards.
        const std::string name = token.text;
        token.Clear();
        // The callback must consume the whole body, or the loop takes its next token for an entry
        // name.
        if (!read_entry(name, stream->GetLine()))
            return 0;
    }
}
