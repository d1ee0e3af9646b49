// Every effect file of the test data (and of data/ once the game has one)
// compiles through both stages, and every pass's GLSL compiles and links on
// the layer: a translation that GL refuses shows here.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <list>
#include <sstream>

#include "effect_fixture.h"
#include "foundation/os/host_path.h"

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file. Binary mode keeps
// the bytes as they are on disk.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return in ? text.str() : std::string();
}

// Included files from the effect's own folder, else by their engine path
// from the source root or the shipped data's root.
class CFolderInclude final : public ID3DXInclude {
public:
    explicit CFolderInclude(std::string folder) : m_folder(std::move(folder)) {}

    // The include type and the parent's data are ignored, so a nested include is also looked up
    // from the effect's folder and not from its parent's. The first root with a regular file of
    // that name wins; on failure the outputs stay untouched.
    HRESULT Open(D3DXINCLUDE_TYPE, const char* name, const void*, const void** data, UINT* bytes) override
    {
        for (const std::string& root :
             {m_folder, std::string(CORVANE_SOURCE_DIR), std::string(CORVANE_SOURCE_DIR) + "/data"}) {
            const std::string path = HostPath((root + "/" + name).c_str());
            if (!std::filesystem::is_regular_file(path))
                continue;
            m_open.push_back(ReadFile(path));
            *data = m_open.back().data();
            *bytes = UINT(m_open.back().size());
            return S_OK;
        }
        return E_FAIL;
    }
    // The buffer is known by its address, not its name; an address that is not in the list removes
    // nothing and still succeeds.
    HRESULT Close(const void* data) override
    {
        m_open.remove_if([&](const std::string& text) { return text.data() == data; });
        return S_OK;
    }

private:
    std::string m_folder;
    // Owns the text of each open include until Close. Growing a vector would move its strings, and
    // a short string keeps its characters inside itself, so pointers already handed out could
    // dangle; list nodes stay put.
    std::list<std::string> m_open;
};

std::vector<std::filesystem::path> EffectFiles()
{
    std::vector<std::filesystem::path> files;
    for (const std::filesystem::path& root : {std::filesystem::path(CORVANE_TEST_DATA) / "effects",
                                             std::filesystem::path(CORVANE_SOURCE_DIR) / "data"}) {
        // Iterating over a missing directory would throw, and the data folder need not exist.
        if (!std::filesystem::is_directory(root))
            continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            std::string extension = entry.path().extension().string();
            std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
            if (entry.is_regular_file() && extension == ".fx")
                files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST_F(EffectTest, EveryEffectFileCompilesAndLinksItsPasses)
{
    const std::vector<std::filesystem::path> files = EffectFiles();
    // Without this floor a wrong data path would give an empty list, and the test would pass
    // without compiling anything.
    ASSERT_GE(files.size(), 4u);
    ID3DXEffectPool* pool = nullptr;
    ASSERT_EQ(D3DXCreateEffectPool(&pool), D3D_OK);
    // The fields must keep the order and sizes that the SetFVF flags below describe: position,
    // normal, diffuse colour and one texture coordinate pair, 9 * 4 = 36 bytes a vertex.
    struct t_vertex {
        float x, y, z, nx, ny, nz;
        D3DCOLOR color;
        float u, v;
    };
    const t_vertex triangle[3] = {{-1, -1, 0.5f, 0, 0, -1, 0xFFFFFFFF, 0, 1},
                                  {0, 1, 0.5f, 0, 0, -1, 0xFFFFFFFF, 0.5f, 0},
                                  {1, -1, 0.5f, 0, 0, -1, 0xFFFFFFFF, 1, 1}};
    for (const std::filesystem::path& file : files) {
        SCOPED_TRACE(file.string());
        CFolderInclude include(file.parent_path().string());
        std::string errors;
        ID3DXEffect* effect = Create(ReadFile(file.string()), &errors, pool, &include);
        ASSERT_NE(effect, nullptr) << errors;
        D3DXEFFECT_DESC desc;
        effect->GetDesc(&desc);
        for (UINT t = 0; t < desc.Techniques; ++t) {
            const FxHandle technique = effect->GetTechnique(t);
            D3DXTECHNIQUE_DESC technique_desc;
            effect->GetTechniqueDesc(technique, &technique_desc);
            SCOPED_TRACE(technique_desc.Name ? technique_desc.Name : "(technique)");
            ASSERT_EQ(effect->SetTechnique(technique), D3D_OK);
            UINT passes = 0;
            // The calls nest: SetTechnique, Begin, then BeginPass and EndPass for each pass, then
            // End. Begin reports the number of passes that the inner loop walks.
            ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
            for (UINT p = 0; p < passes; ++p) {
                SCOPED_TRACE(p);
                D3DXPASS_DESC pass;
                effect->GetPassDesc(effect->GetPass(technique, p), &pass);
                EXPECT_EQ(effect->BeginPass(p), D3D_OK) << "a shader does not compile on the layer";
                // Linking takes both stages, so a pass that lacks one is begun but not drawn. The
                // draw is what brings a link failure to light.
                if (pass.pVertexShaderFunction && pass.pPixelShaderFunction) {
                    s_device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1);
                    EXPECT_EQ(s_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof triangle[0]), D3D_OK)
                        << "the pass's shaders do not link";
                }
                effect->EndPass();
            }
            effect->End();
        }
        effect->Release();
    }
    EXPECT_EQ(pool->Release(), 0u);
}

}  // namespace
