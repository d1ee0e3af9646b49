// A constructed engine core (no Init) for the mesh tests: it is
// g_EngineCore while it lives; its shader services answer from a table of
// test shaders read from script texts (without a device) and count each
// handle's references; its animation engine hands out a mesh server the test
// chooses. The kernel must be started around it. Shaders loaded by name
// (LoadShader, as mesh records do) answer a shader added under that name, or
// a plain shader made on first use; every name asked for is noted. The
// render device is the one the test sets (none at first).
#pragma once

#include "render/render_types.h"

#include <memory>
#include <string>
#include <vector>

class CAnimEngineIface;
class CBaseObject;
class CEngineCore;
class CMAnimServerIface;
class CMultiFileSystem;
class CRefObjServer;
class CRenderDeviceIface;
class CShader;

// A shader read from the script ("{ ... }") without a device, or null when it does not read.
std::unique_ptr<CShader> ParseTestShader(const std::string& script);

class CShaderTableCore {
public:
    CShaderTableCore();
    ~CShaderTableCore();
    CShaderTableCore(const CShaderTableCore&) = delete;
    CShaderTableCore& operator=(const CShaderTableCore&) = delete;

    // A shader read from the script ("{ ... }") with one reference held by the test → its handle.
    ShaderHandle AddShader(const std::string& script);
    CShader* GetShader(ShaderHandle handle) const;
    // References the handle holds (the test's own included).
    int GetRefCount(ShaderHandle handle) const;
    // The server GetAnimEngine()->GetMeshServer() answers (null: none).
    void SetMeshServer(CRefObjServer* server);
    // A shader that LoadShader answers for the name (any case) → its handle.
    ShaderHandle AddNamedShader(const std::string& name, const std::string& script);
    // The names LoadShader was asked for, in call order.
    const std::vector<std::string>& LoadedNames() const;
    void SetRenderDevice(CRenderDeviceIface* device);
    // The animation engine GetAnimEngine answers (null: the table's own, serving SetMeshServer's
    // server) and the file system GetFileSystem answers (borrowed; null: none).
    void SetAnimEngine(CAnimEngineIface* engine);
    void SetFileSystem(CMultiFileSystem* files);
    // Loads the game materials (DATA\MATERIALS\*.mdef of the file system SetFileSystem gave) as
    // the core's material manager, which shader scripts name with AI_MATERIAL.
    void LoadMaterials();
    // The model cache GetModelCache answers (borrowed; null: none).
    void SetModelCache(CBaseObject* cache);
    // The meta-animation server GetMAnimServer answers (borrowed; null: none).
    void SetMAnimServer(CMAnimServerIface* server);
    CEngineCore* Core();

private:
    struct t_impl;
    std::unique_ptr<t_impl> m_impl;
};
