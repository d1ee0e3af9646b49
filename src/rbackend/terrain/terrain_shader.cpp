// The terrain shader: its block, its layer file and its registration.
#include "rbackend/terrain/terrain_shader.h"

#include "core/server/core_factory.h"
#include "core/server/engine_core.h"
#include "foundation/common/path_text.h"
#include "foundation/io/istream.h"
#include "foundation/io/text_lexer.h"
#include "foundation/io/token_number.h"
#include "foundation/io/token_text.h"
#include "foundation/rtti/link_lists.h"
#include "geometry/terrain/terrain_mat_layer.h"
#include "render/rend_device.h"

#include <string>

CRTTI CTerrainShader::ms_rtti("CTerrainShader", sizeof(CTerrainShader), &CShader::ms_rtti);

CTerrainShader::CTerrainShader(CRendDevice* device)
    : CShader(device), m_layers(std::make_unique<CTerrainMatLayer>(device))
{
    // Gives the layers a usable scale before any file is read, so they keep it when the layer file
    // cannot be opened.
    for (int layer = 0; layer < m_layers->GetLayerCount(); ++layer)
        m_layers->SetLayerScale(layer, kLayerScale);
    SetSortValue(kSortValue);
}

// Defined here because the header only forward-declares CTerrainMatLayer, and unique_ptr needs the
// complete type to delete it.
CTerrainShader::~CTerrainShader() = default;

int CTerrainShader::Parse(CIStream* stream)
{
    float numbers[5] = {};
    std::string name;
    // All five numbers must be read, though only two are used, because the file name comes after
    // them in the stream.
    for (float& number : numbers) {
        if (!ReadTokenAsFloat(stream, &number)) {
            Error("Error parsing CTerrainShader from \"%s\"", stream->GetName());
            return 0;
        }
    }
    if (!ReadTokenAsText(stream, &name)) {
        Error("Error parsing CTerrainShader from \"%s\"", stream->GetName());
        return 0;
    }
    SetParams(numbers[0], numbers[1]);
    // A stream without a name gives an empty folder, so the layer file's name is then used as it
    // stands. The parts are joined without adding a separator.
    const t_path_parts parts = SplitPath(stream->GetName() ? stream->GetName() : "");
    LoadLayers(parts.drive + parts.dir + name);
    return 1;
}

// Returns nothing, so a failure here is only reported and Parse still succeeds. A missing device
// or core ends in the same "Cannot load" message as a file that does not open.
void CTerrainShader::LoadLayers(const std::string& path)
{
    CEngineCore* core = GetDevice() ? GetDevice()->GetCore() : nullptr;
    std::unique_ptr<CIStream> file = core ? core->CreateIStreamText(path.c_str()) : nullptr;
    if (!file) {
        Error("Cannot load \"%s\"", path.c_str());
        return;
    }
    // The lexer must be in place before Read, which takes the file as tokens.
    file->PushLexer(&g_TextLexer);
    if (!m_layers->Read(file.get()))
        Error("CTerrainShader: the material layers of \"%s\" are malformed (line %d)", path.c_str(), file->GetLine());
    file->Close();
}

bool CTerrainShader::Init(CIStream* stream, CShader** custom, const ShaderSymbolSources&, int)
{
    // Cleared before parsing, so the caller gets null on failure too.
    if (custom)
        *custom = nullptr;
    return Parse(stream) != 0;
}

int CTerrainShader::ApplyMaterial(int, int, float, int)
{
    return 1;
}

int CTerrainShader::EndAll(int, int, int)
{
    return 1;
}

// Refreshes the member on each call and returns its address: the pointer lives as long as the
// shader, but its scales and handles are those of the latest call.
const t_terrain_material* CTerrainShader::GetTerrainMaterial()
{
    for (int layer = 0; layer < 3; ++layer) {
        m_material.layer_scales[layer] = m_layers->GetLayerScale(layer);
        m_material.layer_textures[layer] = m_layers->GetLayerTextureHandle(layer);
    }
    return &m_material;
}

void CTerrainShader::SetParams(float first, float second)
{
    m_params[0] = first;
    m_params[1] = second;
}

namespace {

int RegisterTerrainShader(CEngineCore* core)
{
    return RegisterCoreFactory(core, "terrain_shader", [core]() -> CFactoryObject* {
        // The device is looked up when a shader is made, not at registration, so the factory can
        // be registered before a device exists.
        CRendDevice* device = GetCoreRendDevice(core);
        return device ? new CTerrainShader(device) : nullptr;
    });
}

// Exists for its initialiser, which puts the registration function on the core's link list during
// static initialisation.
[[maybe_unused]] const int g_terrain_shader_registered = AddCoreLink(RegisterTerrainShader);

} // namespace
