// CShaderCache: owns every shader object the engine loads. A shader is
// requested by its script path (byte-wise: "a.shader" and "A.shader" are two
// entries), loaded on first request, shared by reference count and destroyed
// with its last release. A script that cannot be opened or read gives the
// stand-by shader kFallbackShader instead (and nothing when that fails too).
// Custom shaders are made by factory name under an instance name. Scripts
// whose file became newer are read again by ReloadChanged; holders keep their
// handles and see the new shader. The render device makes the one cache in
// CreateServers (after the texture server), forwards its shader operations
// here, and calls DeviceLost / DeviceRestored around a device reset.
//
// Handles are 32-bit (ShaderHandle: slot and generation, 0 for none): once an
// entry goes, its handles name no shader. Scripts open through the core's
// resource translator (the core's plain stream without one); reloads through
// CEngineCore::CreateIStream; file times are CEngineCore::FindFile's seconds.
// Conditions of scripts see the current scene's attribute set, the core's and
// the device's, in this order. Main thread only.
#pragma once

#include "foundation/object/base_object.h"
#include "foundation/strings/shared_str.h"
#include "render/device/handle_table.h"
#include "render/render_types.h"
#include "render/shader/shader_condition.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class CEngineCore;
class CIStream;
class CRendDevice;
class CShader;

// The shader that stands in for one that cannot be loaded.
constexpr const char* kFallbackShader = "DATA\\SHADERS\\invalid_shader.shader";

class CShaderCache : public CBaseObject {
public:
    // One cached shader: what a handle names.
    struct t_shader_entry {
        CShaderCache* cache = nullptr;
        CSharedStr name;                 // the shader's name, the map key
        std::unique_ptr<CShader> shader;  // a CShader, or a custom shader derived from it
        int32_t references = 0;
        CSharedStr path;     // the name it was requested under (script path or instance name)
        CSharedStr source;   // the file watched for reloading (the script path; a custom shader's factory)
        int64_t file_time = 0;  // of the source when read (seconds since 1970; 0 when unknown)
        ShaderHandle handle = 0;
    };

    // The device is required (an internal error otherwise); the core is the device's.
    explicit CShaderCache(CRendDevice* device);
    // Runs Done.
    ~CShaderCache() override;
    CShaderCache(const CShaderCache&) = delete;
    CShaderCache& operator=(const CShaderCache&) = delete;

    // Reads again every script whose file is newer than when it was read, in key order → true;
    // false when a source could not be opened ("Cannot open shader \"%s\"", and the walk ends). A
    // script that no longer reads ("error loading shader \"%s\"") keeps its old shader.
    virtual bool ReloadChanged();
    // The entry's path, or null for a dead handle.
    virtual const char* GetEntryPath(ShaderHandle handle);
    // Loads or shares the script's shader → a handle with one more reference; the fallback
    // shader's when the script cannot be loaded; 0 when that fails too.
    virtual ShaderHandle GetShader(const char* path);
    // The same without the fallback: 0 after "Cannot open shader \"%s\"" or "error loading
    // shader \"%s\"" (no entry is made then).
    ShaderHandle GetShaderNoFallback(const char* path);
    // The cached entry of the instance name with one more reference; else a new object of the
    // factory, named after the instance, when it is a shader (its Init is not called) → its
    // handle; 0 for an unknown factory or an object of another class.
    virtual ShaderHandle GetCustomShader(const char* factory, const char* instance);
    // One more reference → the handle; 0 for a dead handle.
    virtual ShaderHandle AddRef(ShaderHandle handle);
    // One reference less; the entry goes with the last. A live entry without references is an
    // internal error; a dead handle does nothing.
    virtual void Release(ShaderHandle handle);
    // Destroys the entry, reporting "%s: shader \"%s\" stil referenced (%d)" first when it still
    // has references: its handles then name no shader.
    virtual void DeleteShader(ShaderHandle handle);
    // ReleaseStateBlocks / CreateStateBlocks of every shader in key order → true.
    virtual bool DeviceLost();
    virtual bool DeviceRestored();
    // Logs the loaded shaders in key order with their reference counts and the total.
    virtual void Dump();
    // Reports the entries still referenced ("CShaderCache::Done(): shaders still referenced:",
    // then "%s %d" per entry in key order) and destroys them.
    void Done();

    // The shader object of a live handle, or null.
    CShader* GetShaderObject(ShaderHandle handle) const;
    // The entry of a live handle, or null.
    const t_shader_entry* GetEntry(ShaderHandle handle) const { return m_table.Find(handle); }
    // The handle cached under the name (byte-wise), or 0.
    ShaderHandle Find(const char* name) const;
    int GetEntryCount() const { return m_table.Count(); }
    CRendDevice* GetDevice() const { return m_device; }

private:
    // The script of the path opened as a token stream for a first load (through the resource
    // translator), or null.
    std::unique_ptr<CIStream> OpenScript(const char* path);
    // Reads a shader from the stream with the sources → the shader to keep (the custom shader
    // when the script made one), or null after "error loading shader \"%s\"" (with the path).
    std::unique_ptr<CShader> ReadShader(CIStream* stream, const ShaderSymbolSources& sources, const char* path);
    // The symbol sources of conditions: the current scene's attribute set (with_scene) and the
    // core's when there are, then the device's.
    ShaderSymbolSources SymbolSources(bool with_scene) const;
    // Files a new entry for the shader under its name with one reference → its handle.
    ShaderHandle AddEntry(std::unique_ptr<CShader> shader, const char* path, const char* source, int64_t file_time);
    // The modification time of the file in seconds → true, or false when it cannot be read.
    bool FileTime(const char* path, int64_t* time) const;

    CRendDevice* m_device;
    CEngineCore* m_core;
    CHandleTable<t_shader_entry> m_table;
    std::map<std::string, ShaderHandle> m_entries;  // by name, byte order
};
