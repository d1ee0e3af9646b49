#include "core/streams/definition_files.h"

#include "foundation/common/path_text.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/io/istream.h"

int ListDefinitionFiles(CMultiFileSystem* files, const char* folder, const char* pattern,
                        std::vector<std::string>& paths)
{
    CNameList names;
    if (!files || !files->FindFiles(pattern, names, 0))
        return 0;
    for (const std::string& name : names) {
        // Archive matches come with their folder; loose files of the data folder as bare names.
        const std::string upper = UpperCase(name);
        paths.push_back(upper.find(folder) == std::string::npos ? std::string(folder) + "\\" + name : upper);
    }
    return 1;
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
        const std::string name = token.text;
        token.Clear();
        if (!read_entry(name, stream->GetLine()))
            return 0;
    }
}
