/*
 * Loads a Direct3D effect by reading the whole file into memory and passing the bytes to D3DX,
 * which calls back into the include object for the files the effect includes. The include object
 * lives on the stack of the load call, so any include buffer still held is freed when that call
 * returns.
 */
#include "render/effect/effect_file.h"

#include "core/server/engine_core.h"
#include "render/rend_device.h"

HRESULT CEffectFileInclude::Open(D3DXINCLUDE_TYPE, const char* name, const void*, const void** data, UINT* bytes)
{
    int32_t size = 0;
    std::unique_ptr<uint8_t[]> file = m_core->LoadFile(name, &size);
    if (!file)
        return E_FAIL;
    *data = file.get();
    *bytes = UINT(size);
    // The map takes ownership after the address has been handed out; moving the unique_ptr leaves
    // the heap block where it is, so the caller's pointer stays valid until Close erases it.
    m_open[file.get()] = std::move(file);
    return S_OK;
}

HRESULT CEffectFileInclude::Close(const void* data)
{
    m_open.erase(data);
    return S_OK;
}

bool LoadEffectFile(CRendDevice* device, ID3DXEffectPool* pool, const char* path, ID3DXEffect** effect,
                    const char* who)
{
    *effect = nullptr;
    device->Log("Loading %s", path);
    CEngineCore* core = device->GetCore();
    int32_t size = 0;
    std::unique_ptr<uint8_t[]> file = core->LoadFile(path, &size);
    if (!file)
        return false;
    CEffectFileInclude include(core);
    ID3DXBuffer* errors = nullptr;
    const HRESULT hr = D3DXCreateEffect(device->GetD3DDevice(), file.get(), UINT(size), nullptr, &include,
                                        D3DXFX_NOT_CLONEABLE, pool, effect, &errors);
    if (FAILED(hr)) {
        device->Error("%s: \"%s\" : %s", who, path, errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
        *effect = nullptr;
    }
    if (errors)
        errors->Release();
    return SUCCEEDED(hr);
}
