// The shader pool's shaders and their hand-out.
#include "render/shader/shader_pool.h"

#include "render/shader/shader.h"

#include <new>

// Builds the shaders up front and hands them out in index order. Slots below m_used are out and
// the rest are free, so Reset only rewinds that counter.
CRTTI CShaderPool::ms_rtti("CShaderPool", sizeof(CShaderPool), &CBaseObject::ms_rtti);
CRTTI CShaderPoolImp::ms_rtti("CShaderPoolImp", sizeof(CShaderPoolImp), &CShaderPool::ms_rtti);

CShaderPoolImp::CShaderPoolImp(CRendDevice* device) : m_device(device) {}

CShaderPoolImp::~CShaderPoolImp() = default;

// Earlier shaders are destroyed before count is checked, so pointers from Get die even when a
// negative count is refused.
bool CShaderPoolImp::Init(int count)
{
    m_shaders.clear();
    m_used = 0;
    if (count < 0)
        return false;
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<CShader> shader(new (std::nothrow) CShader(m_device));
        if (!shader)
            return false;
        m_shaders.push_back(std::move(shader));
    }
    return true;
}

CShader* CShaderPoolImp::Get()
{
    if (m_used >= int(m_shaders.size()))
        return nullptr;
    CShader* shader = m_shaders[size_t(m_used++)].get();
    shader->ClearFields();
    return shader;
}
