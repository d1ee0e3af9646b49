/*
 * Turns shader text into materials, installs the service that light records are kept in, and
 * groups lights into sets for the forward pass. The service is registered globally, so a
 * CLightRecords object must outlive the use of its lights' records.
 */
#include "rbackend/forward_light_support.h"

#include "core/dde/dde_records.h"
#include "core/dde/dde_server.h"
#include "core/server/engine_core.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "render/shader/shader.h"
#include "scene/lighting/light.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace rbackend_test {

namespace {

class CFlaggedShader : public CShader {
public:
    using CShader::CShader;
    void AddSurfaceFlags(uint32_t flags)
    {
        // The material info is rebuilt after the flags change, because Init has already read the
        // text by then.
        AddFlags(flags);
        BuildMaterialInfo();
    }
};

}  // namespace

std::unique_ptr<CShader> MakeMaterial(CRendDevice* device, const char* text, uint32_t surface_flags)
{
    auto shader = std::make_unique<CFlaggedShader>(device);
    CSourceMem source;
    source.SetData(text, std::strlen(text));
    CIStream stream;
    stream.OpenSource("DATA\\SHADERS\\test.shader", &source, nullptr, 0);
    CShader* custom = nullptr;
    const bool read = shader->Init(&stream, &custom, {}, 1);
    // Init may hand back a second shader, which is owned here and freed whether or not the read
    // succeeded.
    delete custom;
    if (!read)
        return nullptr;
    if (surface_flags)
        shader->AddSurfaceFlags(surface_flags);
    return shader;
}

CLightRecords::CLightRecords(CEngineCore* core, const fixture::TempDir& dir)
{
    std::ifstream in(std::filesystem::path(CORVANE_SOURCE_DIR) / "data/DATA/DDE/engine.dde", std::ios::binary);
    fixture::WriteFile(dir / "DATA/DDE/engine.dde", std::string(std::istreambuf_iterator<char>(in), {}));
    m_dde = std::make_unique<CDDE_Server>(core->GetFileSystem());
    // Linking is tried only after a load without errors.
    m_ready = m_dde->LoadDefinitions(kDDEDefinitionPattern) && !m_dde->GetErrorCount() && m_dde->Link();
    m_records = std::make_unique<CDDE_RecordService>(*m_dde, m_messages);
    SetDDERecordService(m_records.get());
}

CLightRecords::~CLightRecords()
{
    // Uninstalled before it is destroyed, so the global pointer never dangles.
    SetDDERecordService(nullptr);
    m_records.reset();
}

int CLightSetRenderer::AddSet(const std::vector<CLight*>& lights)
{
    t_light_set set = {};
    for (CLight* light : lights) {
        set.lights[set.count++] = light;
        // Lights of other types raise count alone: two spots and one point give count 3, spots 2,
        // points 1.
        set.spots += light->GetLightType() == 1 ? 1 : 0;
        set.points += light->GetLightType() == 0 ? 1 : 0;
    }
    set.next = -1;
    m_sets.push_back(set);
    return int(m_sets.size()) - 1;
}

}  // namespace rbackend_test
