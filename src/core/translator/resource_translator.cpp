/*
 * Turns a source path into a stream on its converted copy, running a script function when no
 * usable copy exists. The constructor registers RegExt and runs the script's OnCreate, through
 * which the script can fill m_records. Translate looks the extension up there, derives the cached
 * path, decides whether the copy can be used and otherwise calls RunHandler. Extensions without a
 * record go straight to the source.
 */
#include "core/translator/resource_translator.h"

#include "core/server/engine_core.h"
#include "foundation/common/path_text.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/os/dir.h"
#include "foundation/strings/crc32.h"

#include <cstdio>
#include <strings.h>

CRTTI CResourceTranslator::ms_rtti("CResourceTranslator", sizeof(CResourceTranslator), &CScriptObject::ms_rtti);

namespace {

constexpr const char* kWho = "CResourceTranslator";
constexpr const char* kScriptFolder = "DATA\\SCRIPTS";

int ExportRegExt(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    result->value.i = 0;
    if (!ScriptParamIs(object, params, 0, SV_STRING, "RegExt") || !ScriptParamIs(object, params, 1, SV_STRING, "RegExt"))
        return 0;
    auto* translator = dynamic_cast<CResourceTranslator*>(object);
    if (translator)
        result->value.i = translator->RegExt(params->values[0].value.s, params->values[1].value.s);
    return 1;
}

// A handler's result item as success: a non-zero number or true.
bool IsNonZero(const CNTuple::t_item& item)
{
    // Strings and other kinds count as failure, so a handler has to return a number or a bool to
    // report success.
    switch (item.tag) {
    case CNTuple::TAG_BOOL:
    case CNTuple::TAG_INT: return item.value.i != 0;
    case CNTuple::TAG_FLOAT: return item.value.f != 0.0f;
    default: return false;
    }
}

} // namespace

bool CResourceTranslator::t_less_no_case::operator()(const std::string& a, const std::string& b) const
{
    // Makes ".tga" and ".TGA" the same key, for registration as well as for lookup.
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

CResourceTranslator::CResourceTranslator(CEngineCore* core) : CScriptObject(1), m_core(core)
{
    // Registered before the script runs, since OnCreate needs it to add its handlers.
    RegisterExportFunc("RegExt", ExportRegExt, SV_BOOL, SV_STRING, SV_STRING, SV_PARAMS_FIXED);
    CMultiFileSystem* fs = core->GetFileSystem();
    const std::string path = std::string(kScriptFolder) + "\\" + kScriptName;
    // Without the script the object stays usable: m_records is empty, so Translate opens each
    // source as it is.
    if (!fs || !fs->FileExists(path.c_str())) {
        Log("%s: no \"%s\", no resource translations", kWho, path.c_str());
        return;
    }
    if (SetScript(kScriptName))
        ExecuteScriptFunc2("OnCreate", this, 0);
}

int CResourceTranslator::RegExt(const char* extension, const char* handler)
{
    if (!extension || !handler || m_records.count(extension))
        return 0;
    t_record record{CSharedStr(extension), CSharedStr(handler)};
    // Checked at registration so that a misspelt handler is reported at once and not at the first
    // translation.
    if (!GetScriptFuncHandle(handler)) {
        Error("%s: undefined handler %s", kWho, handler);
        return 0;
    }
    m_records.emplace(extension, std::move(record));
    return 1;
}

std::string CResourceTranslator::GetCacheFolder(const char* extension)
{
    const char* root = m_core->GetScriptVar(CSV_CACHE_FOLDER).AsString();
    // Root TMP and extension ".tga" give TMP\CACHE.tga; without a root the result is the relative
    // CACHE.tga.
    const std::string folder = std::string("CACHE") + (extension ? extension : "");
    return root && *root ? std::string(root) + "\\" + folder : folder;
}

std::string CResourceTranslator::GetCachedPath(const char* source)
{
    const t_path_parts parts = SplitPath(source ? source : "");
    char crc[16];
    // The checksum covers the full path, which tells apart files of the same name in different
    // folders. Upper-casing first makes the letter case of the path irrelevant. The text takes 9
    // characters and a terminator, within the 16 bytes.
    std::snprintf(crc, sizeof(crc), "_%08X", Crc32(UpperCase(source ? source : "").c_str()));
    return GetCacheFolder(parts.ext.c_str()) + "\\" + UpperCase(parts.name + parts.ext + crc);
}

std::unique_ptr<CIStream> CResourceTranslator::Translate(const char* source, int flags)
{
    if (!source)
        return nullptr;
    // Flags of 3 ask for both binary and compressed. The same pair is used whether the source or
    // the cached file is opened.
    const int binary = flags & 1;
    const int compressed = (flags >> 1) & 1;
    const t_path_parts parts = SplitPath(source);
    const bool editor_mode = m_core->GetScriptVar(CSV_EDITOR_MODE).IsNonZero();
    auto record = m_records.find(parts.ext);
    if (record == m_records.end())
        return m_core->CreateIStream(source, binary, compressed);
    if (editor_mode) {
        const std::string folder = GetCacheFolder(parts.ext.c_str());
        if (!DirExists(folder.c_str()) && !MakeDir(folder.c_str())) {
            Error("%s: cannot create folder \"%s\"", kWho, folder.c_str());
            return nullptr;
        }
    }
    const std::string cached = GetCachedPath(source);
    CMultiFileSystem* fs = m_core->GetFileSystem();
    if (fs && fs->FileExists(cached.c_str())) {
        // Outside editor mode an existing copy is used without looking at the source, which may
        // even be absent.
        if (!editor_mode)
            return m_core->CreateIStream(cached.c_str(), binary, compressed);
        uint64_t source_time = 0;
        uint64_t cached_time = 0;
        const bool known = m_core->GetFileTime(source, &source_time) && m_core->GetFileTime(cached.c_str(), &cached_time);
        // Equal times count as up to date: a copy of time 200 serves a source of time 200, but one
        // of 201 is translated again. If either time cannot be read, the file is also translated
        // again, without the log line.
        if (known && source_time <= cached_time)
            return m_core->CreateIStream(cached.c_str(), binary, compressed);
        if (known)
            Log("Invalidating cached resource \"%s\" (\"%s\")", source, cached.c_str());
    }
    // Reached only when a translation is needed, and the handler is not run for a source the file
    // system lacks.
    if (!fs || !fs->FileExists(source))
        return nullptr;
    Log("Performing resource translation \"%s\" => \"%s\"", source, cached.c_str());
    if (!RunHandler(record->second, source, cached)) {
        Error("Error executing %s", record->second.handler.GetText());
        return nullptr;
    }
    return m_core->CreateIStream(cached.c_str(), binary, compressed);
}

int CResourceTranslator::RunHandler(const t_record& record, const char* source, const std::string& cached)
{
    // Looked up by name on each run: the script may have been reloaded since RegExt.
    CScriptBlock* block = GetScriptFuncHandle(record.handler.GetText());
    if (!block)
        return 0;
    const CScriptValue paths[] = {CScriptValue::String(source), CScriptValue::String(cached.c_str())};
    CNTuple::t_item result;
    const int ran = PExecScriptFunc2(block, this, paths, 2, 0, &result);
    // The result item is looked at only if the function ran, and it must be read before Clear.
    const int ok = ran && IsNonZero(result) ? 1 : 0;
    result.Clear();
    return ok;
}
