#include "support/mesh/shader_table_core.h"

#include "core/server/engine_core.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "render/shader/shader.h"

#include <map>

namespace {

class CTestAnimEngine : public CAnimEngineIface {
public:
    uint32_t LoadSequence(const char*) override { return 0; }
    void ReleaseSequence(uint32_t) override {}
    void DumpModels() override {}
    CRefObjServer* GetMeshServer() override { return m_server; }
    CRefObjServer* m_server = nullptr;
};

struct t_entry {
    std::unique_ptr<CShader> shader;
    int references = 1;
};

class CTableCore : public CEngineCore {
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
    void ReleaseShader(uint32_t handle) override
    {
        auto found = m_shaders.find(handle);
        if (found != m_shaders.end())
            --found->second.references;
    }
    CAnimEngineIface* GetAnimEngine() override { return &m_anim; }

    std::map<uint32_t, t_entry> m_shaders;
    CTestAnimEngine m_anim;
};

} // namespace

struct CShaderTableCore::t_impl {
    CTableCore core;
};

CShaderTableCore::CShaderTableCore() : m_impl(std::make_unique<t_impl>()) {}

CShaderTableCore::~CShaderTableCore() = default;

ShaderHandle CShaderTableCore::AddShader(const std::string& script)
{
    auto shader = std::make_unique<CShader>();
    CSourceMem source;
    source.SetData(script.data(), script.size());
    CIStream stream;
    stream.OpenSource("DATA\\SHADERS\\TEST\\mesh.shader", &source, nullptr, 0);
    CShader* custom = nullptr;
    if (!shader->Init(&stream, &custom, ShaderSymbolSources(), 1))
        return 0;
    delete custom;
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
