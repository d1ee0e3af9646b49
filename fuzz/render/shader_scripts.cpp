// Feeds arbitrary bytes to CShader::Init as a shader script in the text form,
// in the binarized form, and as the binarized copy of their text tokens, on a
// recording device that hands out textures by name, with a symbol source and
// a custom-shader factory that reads one string. Whatever the bytes, a read
// either gives a shader of at most four passes of at most six stages, which
// is then drawn over time and recorded again as after a device reset, or
// fails with its syntax error; never a crash, a hang or unbounded memory.
#include "../core/quiet_kernel.h"
#include "core/attribute/attr_set.h"
#include "core/server/core_factory.h"
#include "core/server/engine_core.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/platform_services.h"
#include "render/shader/shader.h"
#include "render/shader/shader_lexer.h"
#include "support/render/recording_rend_device.h"
#include "support/render/shader_binarize.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Reads its own tokens: one STRING.
class CFuzzCustomShader : public CShader {
public:
    bool Init(CIStream* stream, CShader**, const ShaderSymbolSources&, int) override
    {
        CToken token = stream->NextToken();
        const bool read = token.kind == ST_STRING;
        token.Clear();
        return read;
    }
};

// Textures whose names start with a letter from a to m exist; each has a stand-in texture.
class CFuzzDevice : public CRecordingRendDevice {
public:
    TexHandle LoadTexture(const char* name, uint32_t) override
    {
        const char first = char(name[0] | 0x20);
        return first >= 'a' && first <= 'm' ? TexHandle(first - 'a' + 1) : 0;
    }
    IDirect3DBaseTexture9* GetCachedBitmap(TexHandle handle) override
    {
        return handle < sizeof(m_stand_ins) ? reinterpret_cast<IDirect3DBaseTexture9*>(&m_stand_ins[handle]) : nullptr;
    }

private:
    char m_stand_ins[16] = {};
};

struct t_fuzz_world {
    t_fuzz_world()
    {
        core.RegisterFactory(new CFunctionFactory("fuzz_custom", [] { return new CFuzzCustomShader; }));
        symbols.AddInt("detail", 2, 0, 4);
        symbols.AddBool("shadows", 1);
        symbols.AddFloat("gamma", 1.0f, 0.0f, 2.0f);
    }
    CEngineCore core;
    CFuzzDevice device;
    CAttributeSet symbols{nullptr, nullptr, "Fuzz", 0};
    ShaderSymbolSources sources{&symbols};
};

void ReadAndDraw(t_fuzz_world& world, const std::string& bytes, int binary)
{
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    CIStream stream;
    stream.OpenSource("DATA\\SHADERS\\fuzz.shader", &source, nullptr, binary);
    CShader shader(&world.device);
    CShader* custom = nullptr;
    const bool read = shader.Init(&stream, &custom, world.sources, 1);
    delete custom;
    if (shader.GetPassCount() > CShader::kMaxPasses)
        std::abort();
    if (!read)
        return;
    for (int pass = 0; pass < shader.GetPassCount(); ++pass) {
        if (shader.GetPass(pass)->stage_count > CShader::kMaxStages)
            std::abort();
        for (float t : {0.0f, 0.75f, 3.5f, -2.0f}) {
            shader.BeginPassAnimated(pass, &world.device, t);
            shader.EndPassAnimated(pass, &world.device);
        }
    }
    shader.ReleaseStateBlocks();
    shader.CreateStateBlocks();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    static t_fuzz_world& world = *new t_fuzz_world;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    ReadAndDraw(world, bytes, 0);
    ReadAndDraw(world, bytes, 1);
    ReadAndDraw(world, BinarizeShaderScript(bytes), 1);
    world.device.ClearJournal();
    world.device.m_draws.clear();
    GetHeadlessPlatformServices().m_shown.clear();
    return 0;
}
