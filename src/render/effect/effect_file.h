// Effect files of the engine: an HLSL effect is read whole through the
// core's file systems (folders or mounted archives) and created on the
// device in the render backend's shared pool, its included files coming
// through the same file systems. Include names are taken as written, from
// the data folders, not relative to the including file.
#pragma once

#include "platform/effect/d3dx_effect.h"

#include <cstdint>
#include <map>
#include <memory>

class CEngineCore;
class CRendDevice;

// D3DX's include source over CEngineCore::LoadFile: Open hands out the whole file (E_FAIL, with the
// core's report, when it cannot be read); Close frees it.
class CEffectFileInclude final : public ID3DXInclude {
public:
    explicit CEffectFileInclude(CEngineCore* core) : m_core(core) {}
    CEffectFileInclude(const CEffectFileInclude&) = delete;
    CEffectFileInclude& operator=(const CEffectFileInclude&) = delete;
    ~CEffectFileInclude() = default;

    HRESULT Open(D3DXINCLUDE_TYPE type, const char* name, const void* parent, const void** data,
                 UINT* bytes) override;
    HRESULT Close(const void* data) override;

private:
    CEngineCore* m_core;
    std::map<const void*, std::unique_ptr<uint8_t[]>> m_open;
};

// Logs "Loading %s", reads the file through the device's core and creates the effect (not
// cloneable) on the device's Direct3D device in the pool → true with the effect. A file that cannot
// be read answers false (the core reports it); a failed creation reports "%s: \"%s\" : %s" with
// `who`, the path and the compiler's text, and answers false.
bool LoadEffectFile(CRendDevice* device, ID3DXEffectPool* pool, const char* path, ID3DXEffect** effect,
                    const char* who);
