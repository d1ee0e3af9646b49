/*
 * Parses skeleton weight files into sorted bone lists and answers lookups by map name and then by
 * bone. LoadDir lists the files and hands each one to LoadFile, which builds a map record by
 * record and stores it only once its closing brace is read. Lookups rely on the order made there:
 * map names compare without letter case, bone names byte by byte.
 */
#include "anim/skl_weight_mgr.h"

#include "anim/manim_tokens.h"
#include "foundation/common/path_text.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/io/istream.h"
#include "foundation/io/text_lexer.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

CRTTI CSklWeightMgr::ms_rtti("CSklWeightMgr", sizeof(CSklWeightMgr), &CBaseObject::ms_rtti);

bool CSklWeightMgr::t_less_no_case::operator()(const std::string& a, const std::string& b) const
{
    // Names that differ only in letter case are one key, so "Upper" and "UPPER" share a slot.
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

// Binary search, which needs the strcmp order LoadFile sorts into; unlike map names, bone names
// must match in letter case. On 0 the caller's weight is left untouched.
int CSklWeightMgr::t_weight_map::GetWeight(const char* bone, float* weight) const
{
    auto found = std::lower_bound(entries.begin(), entries.end(), bone, [](const t_entry& entry, const char* name) {
        return strcmp(entry.bone.GetTextOrEmpty(), name) < 0;
    });
    if (!bone || found == entries.end() || strcmp(found->bone.GetTextOrEmpty(), bone) != 0)
        return 0;
    *weight = found->weight;
    return 1;
}

int CSklWeightMgr::LoadDir(const char* folder, int recursive)
{
    if (recursive) {
        Error("CSklWeightMgr::LoadDir: recursive listing is not supported");
        return 0;
    }
    CNameList names;
    const std::string pattern = std::string(folder) + "\\*.skl_def";
    if (!m_files || !m_files->FindFiles(pattern.c_str(), names, 0))
        return 0;
    const std::string upper_folder = UpperCase(folder);
    int errors = 0;
    for (const std::string& name : names) {
        const std::string normal = NormalizePath(name);
        // A listed name may already contain the folder; one that does not gets it put in front, so
        // "a.skl_def" becomes folder\a.skl_def.
        const std::string path = normal.find(upper_folder) == std::string::npos
                                     ? std::string(folder) + "\\" + name
                                     : normal;
        // A file that fails is only counted; the remaining ones still load and the result stays 1.
        if (!LoadFile(path.c_str()))
            ++errors;
        Log("%s: \"%s\" processed", "CSklWeightMgr", path.c_str());
    }
    Log("%d skeleton definition files processed, %d errors", int(names.size()), errors);
    return 1;
}

int CSklWeightMgr::LoadFile(const char* path)
{
    CTextLexer lexer(CTextLexer::BASIC);  // outlives the stream, which pops it when it closes
    CIStream stream;
    if (!m_files || !stream.Open(path, nullptr, m_files, 0, 0))
        return 0;
    stream.PushLexer(&lexer);
    for (;;) {
        t_manim_token token = ReadManimToken(&stream);
        // The end of the file counts as success only here, between records; inside the braces it
        // fails the load.
        if (token.Is(TK_EOF))
            return 1;
        if (!token.IsWord("skeleton")) {
            Error("%s: invalid record in \"%s\" on line %d", "CSklWeightMgr", stream.GetName(), stream.GetLine());
            return 0;
        }
        auto map = std::make_unique<t_weight_map>();
        std::string name;
        if (!ReadManimToken(&stream).Is(TK_LBRACE) || !ReadManimName(&stream, &name))
            return 0;
        map->name = CSharedStr(name.c_str());
        for (token = ReadManimToken(&stream); !token.Is(TK_RBRACE); token = ReadManimToken(&stream)) {
            if (token.Is(TK_EOF))
                return 0;
            if (!token.IsName())
                continue;
            float weight = 0.0f;
            if (!ReadManimNumber(&stream, &weight))
                return 0;
            // Clamps to 0..1: 1.7 becomes 1 and -0.2 becomes 0. NaN fails both comparisons and
            // also ends as 0.
            weight = weight > 1.0f ? 1.0f : weight > 0.0f ? weight : 0.0f;
            map->nonzero += weight > 0.0f;
            map->entries.push_back({CSharedStr(token.text.c_str()), weight});
        }
        // The stable sort keeps repeated bones in file order, so GetWeight finds the one listed
        // first.
        std::stable_sort(map->entries.begin(), map->entries.end(), [](const t_entry& a, const t_entry& b) {
            return strcmp(a.bone.GetTextOrEmpty(), b.bone.GetTextOrEmpty()) < 0;
        });
        // Indexing creates a null slot for a new name, so a filled one means a redefinition. The
        // later map wins and the earlier one is destroyed, along with the validity of pointers
        // FindWeightMap gave out for it.
        auto& slot = m_maps[name];
        if (slot)
            Log("%s: WARNING: redefinition of \"%s\"", "CSklWeightMgr", name.c_str());
        slot = std::move(map);
    }
}

const CSklWeightMgr::t_weight_map* CSklWeightMgr::FindWeightMap(const char* name) const
{
    auto found = m_maps.find(name ? name : "");
    return found == m_maps.end() ? nullptr : found->second.get();
}
