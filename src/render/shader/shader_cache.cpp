// The shader cache: loading and sharing by path, custom shaders by factory,
// reloading changed scripts, device loss and restore, the dump and the end.
#include "render/shader/shader_cache.h"

#include "core/core_imports.h"
#include "core/server/engine_core.h"
#include "core/translator/resource_translator.h"
#include "foundation/io/istream.h"
#include "foundation/kernel/assert.h"
#include "foundation/rtti/rtti.h"
#include "render/rend_device.h"
#include "render/shader/shader.h"

namespace {

constexpr const char* kShaderCacheSource = "shader_cache";

const char* TextOf(const CSharedStr& text)
{
    return text.GetText() ? text.GetText() : "";
}

} // namespace

CShaderCache::CShaderCache(CRendDevice* device)
    : m_device(device), m_core(device ? device->GetCore() : nullptr)
{
    if (!device)
        AssertFailed(kShaderCacheSource, __LINE__);
}

CShaderCache::~CShaderCache() { Done(); }

// ---- symbol sources, files and entries ----

ShaderSymbolSources CShaderCache::SymbolSources(bool with_scene) const
{
    ShaderSymbolSources sources;
    if (with_scene && m_core) {
        if (auto* scene = QueryCoreIface<CSceneIface>(m_core->GetScene()); scene && scene->GetAttributeSet())
            sources.push_back(scene->GetAttributeSet());
        if (m_core->GetAttributes())
            sources.push_back(m_core->GetAttributes());
    }
    if (m_device->GetAttributeSet())
        sources.push_back(m_device->GetAttributeSet());
    return sources;
}

bool CShaderCache::FileTime(const char* path, int64_t* time) const
{
    *time = 0;
    return m_core && m_core->FindFile(path, time);
}

std::unique_ptr<CIStream> CShaderCache::OpenScript(const char* path)
{
    if (!m_core)
        return nullptr;
    if (CResourceTranslator* translator = m_core->GetResourceTranslator())
        return translator->Translate(path, 0);
    return m_core->CreateIStream(path, 0, 0);
}

// Init may hand back another shader in custom, which then belongs to this method: it is deleted on
// failure and takes the place of the plain shader on success.
std::unique_ptr<CShader> CShaderCache::ReadShader(CIStream* stream, const ShaderSymbolSources& sources, const char* path)
{
    auto shader = std::make_unique<CShader>(m_device);
    CShader* custom = nullptr;
    if (!shader->Init(stream, &custom, sources, 1)) {
        // What the script made before it failed is not used again.
        delete custom;
        Error("error loading shader \"%s\"", path);
        return nullptr;
    }
    stream->Close();
    if (custom)
        shader.reset(custom);
    return shader;
}

ShaderHandle CShaderCache::AddEntry(std::unique_ptr<CShader> shader, const char* path, const char* source,
                                    int64_t file_time)
{
    auto entry = std::make_unique<t_shader_entry>();
    entry->cache = this;
    // The name is read before the shader is moved away, and kept is taken before the entry itself
    // moves into the table.
    entry->name = shader->GetName();
    entry->shader = std::move(shader);
    entry->references = 1;
    entry->path = path;
    entry->source = source;
    entry->file_time = file_time;
    const std::string name = TextOf(entry->name);
    t_shader_entry* kept = entry.get();
    const ShaderHandle handle = m_table.Add(std::move(entry));
    if (!handle) {
        Error("Shader \"%s\": the shader table is full", path);
        return 0;
    }
    kept->handle = handle;
    // The index has one handle for a name, so a later entry under the same name takes over here;
    // DeleteShader allows for that.
    m_entries[name] = handle;
    return handle;
}

ShaderHandle CShaderCache::Find(const char* name) const
{
    const auto found = m_entries.find(name ? name : "");
    return found == m_entries.end() ? 0 : found->second;
}

// The pointer holds until ReloadChanged swaps the shader or the entry is deleted, so holders
// should keep the handle and ask again.
CShader* CShaderCache::GetShaderObject(ShaderHandle handle) const
{
    const t_shader_entry* entry = m_table.Find(handle);
    return entry ? entry->shader.get() : nullptr;
}

const char* CShaderCache::GetEntryPath(ShaderHandle handle)
{
    const t_shader_entry* entry = m_table.Find(handle);
    return entry ? entry->path.GetText() : nullptr;
}

// ---- loading and sharing ----

ShaderHandle CShaderCache::GetShader(const char* path)
{
    // Whichever shader comes back carries a reference for the caller to release; 0 means that the
    // fallback could not be loaded either.
    const ShaderHandle handle = GetShaderNoFallback(path);
    return handle ? handle : GetShaderNoFallback(kFallbackShader);
}

ShaderHandle CShaderCache::GetShaderNoFallback(const char* path)
{
    if (!path)
        return 0;
    if (const ShaderHandle known = Find(path))
        return AddRef(known);
    std::unique_ptr<CIStream> stream = OpenScript(path);
    if (!stream) {
        Error("Cannot open shader \"%s\"", path);
        return 0;
    }
    std::unique_ptr<CShader> shader = ReadShader(stream.get(), SymbolSources(true), path);
    if (!shader)
        return 0;
    // The name becomes the key of the index, so it must be the path before AddEntry runs, or the
    // next request for this path would not find the shader and would load it again.
    shader->SetName(path);
    int64_t time = 0;
    // The time stays 0 when the file is not found, so a file that turns up later counts as newer
    // in ReloadChanged.
    FileTime(path, &time);
    return AddEntry(std::move(shader), path, path, time);
}

ShaderHandle CShaderCache::GetCustomShader(const char* factory, const char* instance)
{
    if (!factory || !instance || !m_core)
        return 0;
    if (const ShaderHandle known = Find(instance))
        return AddRef(known);
    CFactoryObject* made = m_core->CreateObject(factory);
    if (!made)
        return 0;
    auto* shader = IsKindOfClass(made->GetRTTI(), "CShader") ? dynamic_cast<CShader*>(made) : nullptr;
    if (!shader) {
        delete made;
        return 0;
    }
    std::unique_ptr<CShader> kept(shader);
    if (!kept->GetDevice())
        kept->SetDevice(m_device);
    if (!kept->SetName(instance))
        AssertFailed(kShaderCacheSource, __LINE__);
    // The factory name is stored as the source, with time 0; ReloadChanged passes over the entry
    // as long as no file is found by that name.
    return AddEntry(std::move(kept), instance, factory, 0);
}

ShaderHandle CShaderCache::AddRef(ShaderHandle handle)
{
    t_shader_entry* entry = m_table.Find(handle);
    if (!entry)
        return 0;
    ++entry->references;
    return handle;
}

void CShaderCache::Release(ShaderHandle handle)
{
    t_shader_entry* entry = m_table.Find(handle);
    if (!entry)
        return;
    if (entry->references <= 0)
        AssertFailed(kShaderCacheSource, __LINE__);
    if (--entry->references == 0)
        DeleteShader(handle);
}

// Release comes here at zero references. A call for a shader still in use is reported, yet the
// entry goes all the same.
void CShaderCache::DeleteShader(ShaderHandle handle)
{
    t_shader_entry* entry = m_table.Find(handle);
    if (!entry)
        return;
    if (entry->references != 0)
        Error("%s: shader \"%s\" stil referenced (%d)", "CShaderCache::DeleteShader", TextOf(entry->path),
              entry->references);
    // The name is dropped from the index only if it still leads to this handle, as another shader
    // may have taken it. The key is read from the entry, so this must precede the removal.
    const auto indexed = m_entries.find(TextOf(entry->name));
    if (indexed != m_entries.end() && indexed->second == handle)
        m_entries.erase(indexed);
    // The shader goes with the entry; the handle names nothing from here on.
    m_table.Remove(handle);
}

// ---- reloading ----

bool CShaderCache::ReloadChanged()
{
    // Each shader is replaced inside its entry, so handles and reference counts hold. The index
    // itself does not change, which keeps this loop valid.
    for (const auto& [name, handle] : m_entries) {
        t_shader_entry* entry = m_table.Find(handle);
        const char* source = entry->source.GetText();
        int64_t time = 0;
        // Skips entries without a source or file and those not newer: with a stored time of 100, a
        // file at 100 is left and one at 101 is reloaded.
        if (!source || !*source || !FileTime(source, &time) || time <= entry->file_time)
            continue;
        std::unique_ptr<CIStream> stream = m_core->CreateIStream(source, 0, 0);
        if (!stream) {
            Error("Cannot open shader \"%s\"", source);
            return false;
        }
        std::unique_ptr<CShader> shader = ReadShader(stream.get(), SymbolSources(false), source);
        // A script that fails to load leaves the old shader and its time in place, so the next
        // call tries it again; one that cannot be opened ends the whole round.
        if (!shader)
            continue;
        shader->SetName(name.c_str());
        entry->shader = std::move(shader);
        entry->file_time = time;
    }
    return true;
}

// ---- device loss, the dump and the end ----

bool CShaderCache::DeviceLost()
{
    // Direct3D 9 cannot reset a device while state blocks exist, so they are released here; the
    // shaders and their handles stay.
    for (const auto& [name, handle] : m_entries)
        m_table.Find(handle)->shader->ReleaseStateBlocks();
    return true;
}

bool CShaderCache::DeviceRestored()
{
    // A shader whose blocks cannot be made does not stop the others, and the result is true even
    // then.
    for (const auto& [name, handle] : m_entries)
        m_table.Find(handle)->shader->CreateStateBlocks();
    return true;
}

void CShaderCache::Dump()
{
    Log("------ loaded shaders ------");
    for (const auto& [name, handle] : m_entries) {
        const t_shader_entry* entry = m_table.Find(handle);
        Log("shader \"%s\", refcnt %d", TextOf(entry->path), entry->references);
    }
    Log("%d total shader(s) loaded", int(m_entries.size()));
}

void CShaderCache::Done()
{
    // What is still in the index here was not released by its holders. A second call, as from the
    // destructor after an explicit one, finds it empty and reports nothing.
    if (!m_entries.empty()) {
        Error("CShaderCache::Done(): shaders still referenced:");
        for (const auto& [name, handle] : m_entries)
            Log("%s %d", name.c_str(), m_table.Find(handle)->references);
    }
    // The shaders go after the report: their holders' handles name nothing from here on.
    for (const auto& [name, handle] : m_entries)
        m_table.Remove(handle);
    m_entries.clear();
}
