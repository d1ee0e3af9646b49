// A constructed engine core (no Init) for the mesh tests: it is
// g_EngineCore while it lives; its shader services answer from a table of
// test shaders read from script texts (without a device) and count each
// handle's references; its animation engine hands out a mesh server the test
// chooses. The kernel must be started around it.
#pragma once

#include "render/render_types.h"

#include <memory>
#include <string>

class CRefObjServer;
class CShader;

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

private:
    struct t_impl;
    std::unique_ptr<t_impl> m_impl;
};
