/*
 * Answers shader lookups, reference counts and load requests out of an in-memory table, so mesh
 * code can run without a render device. CTableCore holds the state and overrides the engine's
 * service getters; CShaderTableCore owns it through t_impl and fills it from the test. A script
 * goes through ParseTestShader into the table and comes back as a handle, which the engine side
 * then resolves, references and releases. Setters must run before the code that asks for the
 * service, since the getters answer whatever is set at that moment.
 */
#include "support/mesh/shader_table_core.h"

#include "core/server/engine_core.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "render/shader/shader.h"
#include "support/render/files_core.h"

#include <map>
#include <strings.h>

namespace {

// Only GetMeshServer has an effect here; sequence loading answers 0, so no sequence is ever handed
// out.
class CTestAnimEngine : public CAnimEngineIface {
public:
    uint32_t LoadSequence(const char*) override { return 0; }
    void ReleaseSequence(uint32_t) override {}
    void DumpModels() override {}
    CRefObjServer* GetMeshServer() override { return m_server; }
    CRefObjServer* m_server = nullptr;
};

// The count starts at 1 for whoever caused the shader to be added.
struct t_entry {
    std::unique_ptr<CShader> shader;
    int references = 1;
};

class CTableCore : public CFilesCore {
public:
    CBaseObject* GetShaderFromHandle(uint32_t handle) override
    {
        auto found = m_shaders.find(handle);
        return found == m_shaders.end() ? nullptr : found->second.shader.get();
    }
    uint32_t AddRefShader(uint32_t handle) override
    {
        auto found = m_shaders.find(handle);
        if (found == m_shaders.end())
            return 0;
        ++found->second.references;
        return handle;
    }
    // Only the count drops: the entry and its shader stay in the table at zero, so a test can
    // still read the count and the handle keeps resolving.
    void ReleaseShader(uint32_t handle) override
    {
        auto found = m_shaders.find(handle);
        if (found != m_shaders.end())
            --found->second.references;
    }
    CAnimEngineIface* GetAnimEngine() override { return m_engine ? m_engine : &m_anim; }
    void SetFiles(CMultiFileSystem* files) { m_file_system = files; }
    CRenderDeviceIface* GetRenderDevice() override { return m_device; }
    CBaseObject* GetModelCache() override { return m_model_cache; }
    CMAnimServerIface* GetMAnimServer() override { return m_manim_server; }
    uint32_t LoadShader(const char* name) override;

    std::map<uint32_t, t_entry> m_shaders;
    CTestAnimEngine m_anim;
    CAnimEngineIface* m_engine = nullptr;
    CRenderDeviceIface* m_device = nullptr;
    CBaseObject* m_model_cache = nullptr;
    CMAnimServerIface* m_manim_server = nullptr;
    CShaderTableCore* m_table = nullptr;
    std::map<std::string, ShaderHandle> m_named;  // upper-case names
    // Zero until LoadShader first needs the plain shader.
    ShaderHandle m_plain = 0;
    std::vector<std::string> m_loaded;
};

std::string Upper(std::string text)
{
    // The cast matters because toupper is undefined for negative char values.
    for (char& c : text)
        c = char(toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

struct CShaderTableCore::t_impl {
    CTableCore core;
};

// A shader made here already carries its first reference, so only the reuse path adds one. Three
// loads of unknown names therefore leave the plain shader at 3, while the first load of a named
// shader takes it from 1 to 2.
uint32_t CTableCore::LoadShader(const char* name)
{
    m_loaded.emplace_back(name);
    auto found = m_named.find(Upper(name));
    ShaderHandle handle = found != m_named.end() ? found->second : m_plain;
    if (!handle)
        handle = m_plain = m_table->AddShader("{ STAGE MTEX BLEND ONE ZERO 0 { } }");
    else
        AddRefShader(handle);
    return handle;
}

// The back pointer lets LoadShader create its plain shader through AddShader.
CShaderTableCore::CShaderTableCore() : m_impl(std::make_unique<t_impl>()) { m_impl->core.m_table = this; }

// Detaches the borrowed file system before the core's own destruction starts.
CShaderTableCore::~CShaderTableCore() { m_impl->core.SetFiles(nullptr); }

std::unique_ptr<CShader> ParseTestShader(const std::string& script)
{
    auto shader = std::make_unique<CShader>();
    CSourceMem source;
    source.SetData(script.data(), script.size());
    CIStream stream;
    stream.OpenSource("DATA\\SHADERS\\TEST\\mesh.shader", &source, nullptr, 0);
    CShader* custom = nullptr;
    if (!shader->Init(&stream, &custom, ShaderSymbolSources(), 1))
        return nullptr;
    delete custom;
    return shader;
}

ShaderHandle CShaderTableCore::AddShader(const std::string& script)
{
    std::unique_ptr<CShader> shader = ParseTestShader(script);
    if (!shader)
        return 0;
    // Handles start at 1, leaving 0 for failure. They stay unique only because entries are never
    // erased: with handles 1 to 3, erasing one would make the next handle 3 again.
    const ShaderHandle handle = ShaderHandle(m_impl->core.m_shaders.size() + 1);
    m_impl->core.m_shaders[handle].shader = std::move(shader);
    return handle;
}

CShader* CShaderTableCore::GetShader(ShaderHandle handle) const
{
    return static_cast<CShader*>(m_impl->core.GetShaderFromHandle(handle));
}

int CShaderTableCore::GetRefCount(ShaderHandle handle) const
{
    auto found = m_impl->core.m_shaders.find(handle);
    return found == m_impl->core.m_shaders.end() ? 0 : found->second.references;
}

void CShaderTableCore::SetMeshServer(CRefObjServer* server) { m_impl->core.m_anim.m_server = server; }

ShaderHandle CShaderTableCore::AddNamedShader(const std::string& name, const std::string& script)
{
    const ShaderHandle handle = AddShader(script);
    // Adding a name again redirects it to the new handle; the earlier shader keeps its own handle
    // in the table.
    m_impl->core.m_named[Upper(name)] = handle;
    return handle;
}

const std::vector<std::string>& CShaderTableCore::LoadedNames() const { return m_impl->core.m_loaded; }

void CShaderTableCore::SetRenderDevice(CRenderDeviceIface* device) { m_impl->core.m_device = device; }

void CShaderTableCore::SetAnimEngine(CAnimEngineIface* engine) { m_impl->core.m_engine = engine; }

void CShaderTableCore::SetFileSystem(CMultiFileSystem* files) { m_impl->core.SetFiles(files); }

void CShaderTableCore::LoadMaterials() { m_impl->core.LoadMaterials(); }

void CShaderTableCore::SetModelCache(CBaseObject* cache) { m_impl->core.m_model_cache = cache; }

void CShaderTableCore::SetMAnimServer(CMAnimServerIface* server) { m_impl->core.m_manim_server = server; }

CEngineCore* CShaderTableCore::Core() { return &m_impl->core; }
