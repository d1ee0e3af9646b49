// CTestEffectShader: the effect shader of the tests until the render
// backend's own exists. Registered as the custom-shader factory
// "dx_hlsl_shader" (RegisterTestEffectShader), it reads its block as the
// backend's does: one string naming a script in the shader script's folder,
// whose OnCreate calls LoadFXFile with an effect file name under DATA\HLSL10.
// The effect compiles on the device's Direct3D device through LoadEffectFile
// (so a device without one loads no effect), in one pool that all test effect
// shaders share; the effect operations of CShader go to that effect, matrices
// transposed for the effect's row vectors. GetShaderType answers 3, the two
// queries of effect shaders (drawn by the renderer, an effect shader) 1.
#pragma once

#include "render/shader/shader.h"

class CEngineCore;
class ID3DXEffect;

class CTestEffectShader : public CShader {
public:
    CTestEffectShader();
    ~CTestEffectShader() override;

    // The string, the script's load and its OnCreate → true when the script loaded.
    bool Init(CIStream* stream, CShader** custom, const ShaderSymbolSources& sources, int load_option) override;
    // Compiles the effect file (engine path) in place of the current one → true.
    bool LoadFXFile(const char* path);
    ID3DXEffect* GetEffect() const { return m_effect; }

    int FindTechnique(const char* name) override;
    FxHandle GetParamHandle(const char* name, FxHandle parent) override;
    int SetValue(FxHandle parameter, const void* data, uint32_t bytes) override;
    int SetMatrix(FxHandle parameter, const Matrix44& matrix) override;
    int CommitChanges() override;
    int BeginTechnique(int index, int* passes) override;
    int End() override;
    int BeginEffectPass(int pass) override;
    int EndEffectPass() override;
    int GetShaderType() override { return 3; }
    int IsDrawnByRenderer() override { return 1; }
    int IsEffectShader() override { return 1; }

private:
    class CScript;

    std::unique_ptr<CScript> m_script;
    ID3DXEffect* m_effect = nullptr;
};

// Registers "dx_hlsl_shader" with the core → RegisterFactory's result.
int RegisterTestEffectShader(CEngineCore* core);
