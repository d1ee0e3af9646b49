// Fixtures of the shader tests: a kernel whose console records every line, a
// constructed core (factories, scene, materials) with a test custom-shader
// factory, a symbol source, and a recording device that also hands out
// textures by name. Scripts are read from memory in the text or the
// binarized form.
#pragma once

#include "core/server/core_factory.h"
#include "foundation/platform_services.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "render_fixture.h"
#include "render/shader/shader.h"
#include "render/shader/shader_lexer.h"
#include "support/render/recording_rend_device.h"
#include "support/render/shader_binarize.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace render_test {

// A custom shader that reads its own tokens: one STRING.
class CTestCustomShader : public CShader {
public:
    bool Init(CIStream* stream, CShader**, const ShaderSymbolSources&, int) override
    {
        CToken token = stream->NextToken();
        const bool read = token.kind == ST_STRING;
        if (read)
            m_text = token.text;
        token.Clear();
        return read;
    }
    std::string m_text;
};

// A recording device whose textures are known by name: LoadTexture answers a handle for every
// name in m_known (0 for others), GetCachedBitmap a distinct stand-in texture per handle (never
// dereferenced), and both loads and releases are recorded.
class CTextureRecordingDevice : public CRecordingRendDevice {
public:
    TexHandle LoadTexture(const char* name, uint32_t flags) override
    {
        m_loads.push_back(std::string(name) + " " + std::to_string(flags));
        for (size_t i = 0; i < m_known.size(); ++i) {
            if (m_known[i] == name)
                return TexHandle(i + 1);
        }
        return 0;
    }
    IDirect3DBaseTexture9* GetCachedBitmap(TexHandle handle) override { return Texture(handle); }
    void ReleaseTexture(TexHandle handle) override { m_released.push_back(handle); }
    // The stand-in texture of a handle (null for 0).
    IDirect3DBaseTexture9* Texture(TexHandle handle)
    {
        return handle ? reinterpret_cast<IDirect3DBaseTexture9*>(&m_stand_ins[handle]) : nullptr;
    }

    std::vector<std::string> m_known;
    std::vector<std::string> m_loads;
    std::vector<TexHandle> m_released;

private:
    char m_stand_ins[256] = {};
};

// The script side of the shader fixtures, over a fixture with a core: symbol sources, a test
// custom-shader factory, and scripts read from memory into shaders on the fixture's device.
template <class Base>
class ShaderScriptsTest : public Base {
protected:
    static constexpr const char* kScriptPath = "DATA\\SHADERS\\TEST\\test.shader";

    void SetUp() override
    {
        Base::SetUp();
        if (this->HasFatalFailure())
            return;
        m_symbols = std::make_unique<CAttributeSet>(nullptr, nullptr, "Test", 0);
        m_symbols->AddInt("detail", 3, 0, 10);
        m_symbols->AddBool("Render\\shadows", 1);
        m_symbols->AddFloat("gamma", 1.5f, 0.0f, 4.0f);
        m_sources = {m_symbols.get()};
        this->m_core->RegisterFactory(new CFunctionFactory("test_custom", [] { return new CTestCustomShader; }));
        GetHeadlessPlatformServices().m_shown.clear();
    }
    void TearDown() override
    {
        m_symbols.reset();
        Base::TearDown();
    }

    // The device the fixture's shaders are made on.
    virtual CRendDevice* ShaderDevice() = 0;

    // Reads the script (in the binarized form when binary is set) into the shader → Init's result;
    // a custom shader the script made goes to *custom when given.
    bool Read(CShader& shader, const std::string& text, int binary = 0, std::unique_ptr<CShader>* custom = nullptr)
    {
        const std::string bytes = binary ? BinarizeShaderScript(text) : text;
        CSourceMem source;
        source.SetData(bytes.data(), bytes.size());
        CIStream stream;
        stream.OpenSource(kScriptPath, &source, nullptr, binary);
        CShader* made = nullptr;
        const bool read = shader.Init(&stream, &made, m_sources, 1);
        if (custom)
            custom->reset(made);
        else
            delete made;
        return read;
    }
    // A shader on the fixture's device with the script read and named after it, as the shader
    // cache does; expects the read to succeed.
    std::unique_ptr<CShader> Load(const std::string& text, int binary = 0)
    {
        auto shader = std::make_unique<CShader>(ShaderDevice());
        EXPECT_TRUE(Read(*shader, text, binary)) << text << "\n" << this->TakeLines();
        shader->SetName(kScriptPath);
        return shader;
    }

    std::unique_ptr<CAttributeSet> m_symbols;
    ShaderSymbolSources m_sources;
};

// Shaders on the recording device, which hands out textures by name and records no state blocks.
class ShaderTest : public ShaderScriptsTest<RenderCoreTest> {
protected:
    CRendDevice* ShaderDevice() override { return &m_device; }

    CTextureRecordingDevice m_device;
};

// Shaders on a headless Direct3D device: passes recorded as state blocks, device resets, and
// the device's texture server.
class ShaderDeviceTest : public ShaderScriptsTest<RenderDeviceTest> {
protected:
    CRendDevice* ShaderDevice() override { return m_device.get(); }
};

} // namespace render_test
