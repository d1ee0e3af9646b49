// Feeds arbitrary bytes to CDX9_HLSL_Shader::Parse as the custom block of a
// shader script, in the text form, the binarized form and as the binarized
// copy of their text tokens, under a shader-script name with a drive and one
// without. The scripts the block names come from a fake script library of a
// few texts: one that chooses an effect with the hardware predicates, one
// without events, one that does not compile and one that calls LoadFXFile
// wrongly; every other name is missing. No effect file exists, so every load
// fails. Whatever the bytes, Parse answers 1 or 0, the shader stays without
// an effect and draws nothing; never a crash.
#include "../core/quiet_kernel.h"
#include "../render/input_journal.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/platform_services.h"
#include "rbackend/hlsl/hlsl_shader.h"
#include "render/shader/shader_lexer.h"
#include "script/script_imports.h"
#include "script/server/script_server.h"
#include "support/render/files_core.h"
#include "support/render/recording_rend_device.h"
#include "support/render/shader_binarize.h"

#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace {

struct t_fake_script {
    const char* name;
    const char* text;
};

const t_fake_script kScripts[] = {
    {"pick.script", "variables Pick {\n    int sort_value = 7;\n}\n"
                    "OnCreate {\n"
                    "    if (Is_SM_3_0() && IsNVidia() && !IsFetch4Supported())\n"
                    "        LoadFXFile(\"shading_sm3.fx\");\n"
                    "    else if (Is_SM_2_b() || Is_SM_2_a() || IsATI() || IsGeForceFX())\n"
                    "        LoadFXFile(\"shading_sm2.fx\");\n"
                    "    else if (Is_SM_2_0() || Is_SM_1_4() || Is_SM_1_3() || Is_SM_1_1())\n"
                    "        LoadFXFile(\"..\\\\shading.fx\");\n"
                    "}\n"
                    "OnDestroy {\n    LoadFXFile(\"\");\n}\n"},
    {"plain.script", "variables Plain {\n    int sort_value = -3;\n}\n"},
    {"broken.script", "OnCreate {\n    if (Is_SM_3_0( {\n"},
    {"misuse.script", "variables Misuse {\n    string sort_value = \"x\";\n}\n"
                      "OnCreate {\n    LoadFXFile(5);\n    LoadFXFile();\n    IsNVidia(1);\n}\n"},
};

// Serves the scripts above by their file name (any folder, any case).
class CFakeScriptLibrary : public IScriptCore {
public:
    CFakeScriptLibrary() : m_server(this) {}
    std::unique_ptr<CSource> OpenScriptSource(const char* path) override
    {
        const char* name = path;
        for (const char* c = path; *c; ++c)
            if (*c == '\\' || *c == '/' || *c == ':')
                name = c + 1;
        for (const t_fake_script& script : kScripts) {
            if (strcasecmp(name, script.name) == 0) {
                auto source = std::make_unique<CSourceMem>();
                source->SetData(script.text, std::strlen(script.text));
                return source;
            }
        }
        return nullptr;
    }
    CScriptServer* GetScriptServer() override { return &m_server; }
    CBaseObject* GetErrorOutput() override { return &m_output; }

private:
    CScriptServer m_server;
    CBaseObject m_output;
};

// A core without files whose render device is the recording device (the predicates read its caps).
class CFuzzCore : public CFilesCore {
public:
    CRenderDeviceIface* GetRenderDevice() override { return m_device; }
    CRecordingRendDevice* m_device = nullptr;
};

struct t_fuzz_world {
    t_fuzz_world() { core.m_device = &device; }
    CFuzzCore core;
    CRecordingRendDevice device{&core};
    CFakeScriptLibrary scripts;  // made after the core: its script server is the current one
};

// Shader models 3.0, 2.0 and 1.1, so that the chooser script takes each of its branches.
void SetShaderModel(CRecordingRendDevice& device, int model)
{
    t_caps caps = *device.GetCaps();
    caps.ps_major = caps.vs_major = model;
    caps.ps_minor = caps.vs_minor = model == 1 ? 1 : 0;
    device.SetCaps(caps);
}

void ParseBlock(t_fuzz_world& world, const std::string& bytes, const char* stream_name, int binary)
{
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    CIStream stream;
    stream.OpenSource(stream_name, &source, nullptr, binary);
    // The shader script's lexer of that form, as the shader cache reads the block with.
    std::optional<CShaderLexer> text_lexer;
    std::optional<CShaderLexerBinary> binary_lexer;
    if (binary)
        stream.PushLexer(&binary_lexer.emplace());
    else
        stream.PushLexer(&text_lexer.emplace());
    CDX9_HLSL_Shader shader;
    shader.SetDevice(&world.device);
    const bool parsed = shader.Init(&stream, nullptr, {}, 1);
    const int sort = shader.GetSortValue();
    stream.PopLexer();
    if ((!parsed && sort != 0) || (sort != 0 && sort != 7 && sort != -3) || shader.GetEffect() != nullptr ||
        shader.GetTechniqueCount() != 0 || shader.GetPassCount() != 0 || shader.Apply(0, 0, 1.0f, 0, nullptr) != 0 ||
        shader.GetCurrentTechniqueName() != nullptr)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    static t_fuzz_world& world = *new t_fuzz_world;
    const CInputJournal journal(world.device);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    SetShaderModel(world.device, 1 + int(size % 3));
    for (const char* name : {"DATA\\SHADERS\\fuzz.shader", "C:\\GAME\\DATA\\SHADERS\\fuzz.shader"}) {
        ParseBlock(world, bytes, name, 0);
        ParseBlock(world, bytes, name, 1);
    }
    ParseBlock(world, BinarizeShaderScript(bytes), "DATA\\SHADERS\\fuzz.shader", 1);
    GetHeadlessPlatformServices().m_shown.clear();
    return 0;
}
