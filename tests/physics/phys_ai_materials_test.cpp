// The core's AI material source and a shape's material table over it: names are texture names,
// resolved through the texture server's configurations ("ai_material") of a test texture server
// on a recording device, then the definitions "Materials\<value>.dc_def" (data containers with
// an "AI" record, handed out by path) and their integer "AI".
#include "core/datamgr/data_container.h"
#include "core/dde/dde_records.h"
#include "core/dde_fixture.h"
#include "physics/sim/phys_ai_materials.h"
#include "render/texture/tex_server.h"
#include "support/physics/recording_cd_shape.h"
#include "support/render/files_core.h"
#include "support/render/recording_rend_device.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace physics_test {
namespace {

// Two record types on one container: "AI" holds an integer, while "label" holds a string that an
// integer query has to refuse.
constexpr const char* kDefinitions = "struct AICode { INT8 code; };\n"
                                     "struct Named { STRING code; };\n"
                                     "extend MaterialDef { AICode AI; Named label; }\n";

// A recording device that hands out the test's texture server.
class CTexturesDevice : public CRecordingRendDevice {
public:
    using CRecordingRendDevice::CRecordingRendDevice;
    CTextureServer* GetTextureServer() override { return textures; }
    // Set after construction, because the texture server is itself built with this device.
    CTextureServer* textures = nullptr;
};

// A core over the test's folder whose render device is the test's.
class CTexturesCore : public CFilesCore {
public:
    using CFilesCore::CFilesCore;
    CRenderDeviceIface* GetRenderDevice() override { return device; }
    CRenderDeviceIface* device = nullptr;
};

// The core's source with the definitions of a table in place of the container manager.
class CTableSource : public CCoreAIMaterialSource {
public:
    explicit CTableSource(CEngineCore* core) : CCoreAIMaterialSource(core) {}
    CDataContainer* AcquireContainer(const char* path) override
    {
        // Noted before the lookup, so a path that yields no container is listed as well.
        paths.emplace_back(path);
        auto found = containers.find(path);
        if (found == containers.end())
            return nullptr;
        // Counts only containers really handed out. A failed lookup leaves nothing to give back,
        // so the count returns to 0 when acquires and releases match.
        ++held;
        return found->second;
    }
    void ReleaseContainer(CDataContainer*) override { --held; }
    std::map<std::string, CDataContainer*> containers;
    std::vector<std::string> paths;
    int held = 0;
};

class PhysAIMaterialSource : public dde_test::DDETest {
protected:
    void SetUp() override
    {
        // The base fixture has to be up before the definitions are linked, and they have to be
        // linked before the containers below can be extended with MaterialDef.
        DDETest::SetUp();
        ASSERT_EQ(LoadAndLink(kDefinitions), 1);
        m_service = std::make_unique<CDDE_RecordService>(*m_server, m_messages);
        SetDDERecordService(m_service.get());
        // Core, device and texture server refer to each other. Each is built with the ones before
        // it, and the two pointers back, device to server and core to device, are filled in once
        // all three exist.
        m_files = std::make_unique<CTexturesCore>(m_dir.Path());
        m_files->SetTexCache("", "TEXCACHE");
        m_device = std::make_unique<CTexturesDevice>(m_files.get());
        m_textures = std::make_unique<CTextureServer>(m_files.get(), m_device.get());
        m_device->textures = m_textures.get();
        m_files->device = m_device.get();
        // Textures with configurations: stone → rock (AI 3), glass → glassy (AI 0), cloth → a
        // definition that cannot be loaded; plain has no "ai_material"; bare no configuration.
        const std::pair<const char*, const char*> configs[] = {
            {"stone", "{ ai_material rock \"\" }\n"},
            {"glass", "{ ai_material glassy \"\" }\n"},
            {"cloth", "{ ai_material missing \"\" }\n"},
            {"plain", "{ force16bits 1 \"\" }\n"},
        };
        for (const auto& [name, text] : configs)
            fixture::WriteFile(m_dir / (std::string("DATA/TEXTURES/") + name + ".cfg"), text);
        // No image files are written, only configurations. The name "unknown" used in the first
        // test is deliberately absent here, so the server has never met it.
        for (const char* name : {"stone", "glass", "cloth", "plain", "bare"})
            m_textures->LoadTexture(Texture(name).c_str(), 0);
        MakeDefinition(m_rock, 3);
        MakeDefinition(m_glassy, 0);
        // Gets the extension but, unlike the two above, no "AI" record, which gives the query a
        // container that knows the type and still has no value.
        m_labelled.AddExtensionName("MaterialDef");
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp, since the texture server was built on the
        // device and the device on the core. The record service is withdrawn from global use
        // before it is destroyed, so no pointer to a dead service stays installed.
        m_textures.reset();
        m_device.reset();
        m_files.reset();
        SetDDERecordService(nullptr);
        m_service.reset();
        DDETest::TearDown();
    }
    static std::string Texture(const char* name) { return std::string("DATA\\TEXTURES\\") + name + ".tga"; }
    // A definition container whose "AI" record holds the code.
    static void MakeDefinition(CDataContainer& container, int8_t code)
    {
        container.AddExtensionName("MaterialDef");
        uint8_t* ai = container.GetDDEInterface()->GetNodeData("MaterialDef", "AI");
        ASSERT_NE(ai, nullptr);
        // The record is a single INT8, so one byte copied to its start sets the whole value.
        std::memcpy(ai, &code, 1);
    }

    TKeepLines<CBaseObject> m_messages;
    std::unique_ptr<CDDE_RecordService> m_service;
    std::unique_ptr<CTexturesCore> m_files;
    std::unique_ptr<CTexturesDevice> m_device;
    std::unique_ptr<CTextureServer> m_textures;
    CDataContainer m_rock, m_glassy, m_labelled;
};

TEST_F(PhysAIMaterialSource, ValuesComeFromTextureConfigurationsAndCodesFromTheDefinitions)
{
    CTableSource source(m_files.get());
    EXPECT_STREQ(source.GetAIMaterialValue(Texture("stone").c_str()), "rock");
    EXPECT_EQ(source.GetAIMaterialValue(Texture("plain").c_str()), nullptr) << "no \"ai_material\"";
    EXPECT_EQ(source.GetAIMaterialValue(Texture("bare").c_str()), nullptr) << "no configuration";
    EXPECT_EQ(source.GetAIMaterialValue(Texture("unknown").c_str()), nullptr) << "a texture the server does not know";
    int32_t code = 0;
    // The stored 8-bit code comes back widened to 32 bits.
    ASSERT_EQ(source.GetContainerInt(&m_rock, "AI", &code), 1);
    EXPECT_EQ(code, 3);
    // A value that no definition holds, so the check after the two refused queries shows that a
    // failure leaves the output untouched.
    code = 9;
    EXPECT_EQ(source.GetContainerInt(&m_labelled, "AI", &code), 0) << "no record";
    EXPECT_EQ(source.GetContainerInt(&m_labelled, "label", &code), 0) << "not an integer";
    EXPECT_EQ(code, 9);

    // Without a core there is neither a texture server nor a container manager to ask, and both
    // calls must answer null.
    CCoreAIMaterialSource without_device(nullptr);
    EXPECT_EQ(without_device.GetAIMaterialValue(Texture("stone").c_str()), nullptr);
    EXPECT_EQ(without_device.AcquireContainer("Materials\\rock.dc_def"), nullptr) << "no core, no containers";
}

TEST_F(PhysAIMaterialSource, TheTableResolvesEachTextureNameOnceInOrder)
{
    CTableSource source(m_files.get());
    // "missing" is left out of the table, so the cloth texture has a material value whose
    // definition cannot be acquired.
    source.containers = {{"Materials\\rock.dc_def", &m_rock}, {"Materials\\glassy.dc_def", &m_glassy}};
    CRecordingCDShape shape;
    const std::string names[] = {Texture("stone"), Texture("cloth"), Texture("glass"), Texture("plain")};
    const char* texts[] = {names[0].c_str(), names[1].c_str(), names[2].c_str(), names[3].c_str()};
    // Succeeds although only the first of the four names ends up with a definition: an entry that
    // cannot be resolved does not fail the table.
    ASSERT_EQ(shape.SetMaterials(texts, 4, &source), 1);
    ASSERT_EQ(shape.GetMaterialCount(), 4);
    EXPECT_EQ(shape.GetMaterialName(1), names[1]) << "an unresolved name keeps its place";
    // Three requests for four names: "plain" has no material value, so no path is built for it,
    // and "missing" is asked for once and not retried.
    EXPECT_EQ(source.paths,
              (std::vector<std::string>{"Materials\\rock.dc_def", "Materials\\missing.dc_def", "Materials\\glassy.dc_def"}));
    EXPECT_EQ(shape.GetMaterialInfo(0)->m_container, &m_rock);
    EXPECT_EQ(shape.GetMaterialInfo(0)->m_ai, 3);
    // The three ways to fail, a missing definition, a code of 0 and no value at all, leave the
    // same empty entry.
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(shape.GetMaterialInfo(i)->m_container, nullptr) << i;
        EXPECT_EQ(shape.GetMaterialInfo(i)->m_ai, 0) << i;
    }
    // Rock and glassy were acquired and glassy was released, 2 - 1 = 1; the failed request for
    // "missing" never counted.
    EXPECT_EQ(source.held, 1) << "the AI 0 definition went back at once";
    // Only the definition with AI 0 is reported; the missing definition and the texture without a
    // value pass silently.
    EXPECT_EQ(shape.lines, (std::vector<std::string>{"E Invalid material info : \"" + names[2] +
                                                     "\"->\"ai_material\"->\"glassy\""}));

    // A face mapped to the AI 0 entry answers with AI 0; 255 answers nothing.
    const uint8_t faces[2] = {2, CPhysCDShape::kNoMaterial};
    shape.SetFaceMaterialMap(0, faces, 2);
    // Starts at -1 so that an answer of 0 can be told from a variable that was never written. Face
    // 0 maps to entry 2, the glass texture.
    int ai = -1;
    ASSERT_EQ(shape.GetTriangleMaterial(0, 0, &ai, nullptr, nullptr), 1);
    EXPECT_EQ(ai, 0);
    EXPECT_EQ(shape.GetTriangleMaterial(0, 1, &ai, nullptr, nullptr), 0);
    // Clearing the table gives back the rock definition, the one container it still held.
    shape.ClearMaterials();
    EXPECT_EQ(source.held, 0);
}

} // namespace
} // namespace physics_test
