/*
 * Builds and tears down the world the scene-object tests run in, and records what happens there as
 * text. Game objects, their scripts and the subdivision append lines to a shared journal, which
 * keeps them in call order; messages printed on the console are collected apart from it and taken
 * through TakeErrors or TakeLines. SetUp starts the kernel, core, game and scene in that order,
 * and TearDown undoes them from the scene back. Entity and data-extension definitions are written
 * as files below the temporary root and parsed from there when a test asks for them.
 */
#include "scene_fixture.h"

#include "foundation/io/ostream.h"
#include "foundation/io/text_lexer.h"
#include "foundation/kernel/output_channels.h"
#include "foundation/platform_services.h"

#include <cstdio>

namespace scene_test {

namespace {

std::string Name(CBaseObject* object)
{
    const char* name = object ? object->GetSceneObjectName() : nullptr;
    return name ? name : "?";
}

// Note("text") of a recording object's script.
int Note(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    Journal().push_back(std::string(object->GetName()) + " script " + params->values[0].value.s);
    result->value.i = 1;
    return 1;
}

// A factory of recording game objects under a class name.
class CRecordingFactory : public CGameObjectFactory {
public:
    CRecordingFactory(const char* name, int compatible) : m_compatible(compatible) { SetName(name); }
    CGameSimObjectIface* CreateGameObject(CGameBase* game, CBaseObject* scene_object) override
    {
        return new CRecordingGameObject(scene_object, game, m_compatible);
    }

private:
    int m_compatible;
};

const char* const kRecorderScript = R"(OnCreate { Note("OnCreate"); }
OnDestroy { Note("OnDestroy"); }
)";

}  // namespace

std::vector<std::string>& Journal()
{
    // One journal for the whole process, made on first use; it outlives a test, which is why SetUp
    // clears it.
    static std::vector<std::string> journal;
    return journal;
}

std::string WrittenBytes(int binary, const std::function<int(COStream&)>& write)
{
    COStreamMem out;
    out.SetMode(binary, &g_TextLexer);
    // EXPECT rather than ASSERT, since ASSERT returns without a value and this function has to
    // return one; the bytes written so far are still given back.
    EXPECT_EQ(write(out), 1);
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&bytes, &length);
    // Copied by length, so the zero bytes of the binarized form survive and the result outlives
    // the stream.
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

std::string RowText(const Matrix44& m, int row)
{
    char text[128];
    std::snprintf(text, sizeof(text), "%g %g %g %g", double(m.m[4 * row]), double(m.m[4 * row + 1]),
                  double(m.m[4 * row + 2]), double(m.m[4 * row + 3]));
    return text;
}

// ---- the recording game object ----

CRecordingGameObject::CRecordingGameObject(CBaseObject* scene_object, CGameBase* game, int compatible)
    : CSimObject(g_EngineCore, scene_object, game), m_compatible(compatible)
{
    RegisterExportFunc("Note", Note, SV_BOOL, SV_STRING, SV_PARAMS_FIXED);
    Journal().push_back(Name(scene_object) + " made");
}

CRecordingGameObject::~CRecordingGameObject() { Journal().push_back(std::string(GetName()) + " deleted"); }

void* CRecordingGameObject::QueryInterface(uint32_t crc, uint32_t code)
{
    return AnswerCoreIface<CGameSimObjectIface>(this, crc, code);
}

const char* CRecordingGameObject::GetName() const
{
    const char* name = CSimObject::GetSceneObject() ? CSimObject::GetSceneObject()->GetSceneObjectName() : nullptr;
    return name ? name : "?";
}

int CRecordingGameObject::OnCreate(CGameBase*)
{
    // The line goes in before the base class runs the script, so the journal reads "start" and
    // then "script OnCreate". OnDestroy mirrors this with its line after the base call.
    Journal().push_back(std::string(GetName()) + " start");
    m_started = 1;
    return CSimObject::OnCreate();
}

void CRecordingGameObject::OnDestroy(CGameBase*)
{
    CSimObject::OnDestroy();
    Journal().push_back(std::string(GetName()) + " stop");
}

int CRecordingGameObject::OnSObjCreated()
{
    Journal().push_back(std::string(GetName()) + " created");
    return 1;
}

int CRecordingGameObject::OnSObjDestroyed()
{
    Journal().push_back(std::string(GetName()) + " destroyed");
    return 1;
}

void CRecordingGameObject::OnSetTransform(const Matrix44& new_local, const Matrix44& old_local)
{
    // Only the first row is noted, with the x translation as its last number; a move along y or z
    // alone shows the same row twice.
    Journal().push_back(std::string(GetName()) + " transform " + RowText(new_local, 0) + " from " +
                        RowText(old_local, 0));
}

bool CRecordingGameObject::Validate(CBaseObject* log)
{
    Journal().push_back(std::string(GetName()) + " validate");
    if (!m_valid)
        log->Error("game object of \"%s\" is not valid", GetName());
    return m_valid;
}

// ---- the recording subdivision ----

CSceneSubdivNode* CRecordingSubdivision::AddObject(CSceneObject* object)
{
    Journal().push_back("add " + Name(object));
    return nullptr;
}

CSceneSubdivNode* CRecordingSubdivision::AddObjectToRoot(CSceneObject* object)
{
    Journal().push_back("add to root " + Name(object));
    return nullptr;
}

bool CRecordingSubdivision::RemoveObject(CSceneObject* object)
{
    Journal().push_back("remove " + Name(object));
    return true;
}

bool CRecordingSubdivision::UpdateObject2(CSceneObject* object, const Vec3& new_min, const Vec3& new_max,
                                          const Vec3& old_min, const Vec3& old_max)
{
    char text[256];
    // Gives the x extents alone, old before new although the parameters come the other way round:
    // a box moved from -1..1 to 2..4 reads "update crate -1..1 -> 2..4". A longer text is cut at
    // 255 characters.
    std::snprintf(text, sizeof(text), "update %s %g..%g -> %g..%g", Name(object).c_str(), double(old_min.x),
                  double(old_max.x), double(new_min.x), double(new_max.x));
    Journal().push_back(text);
    return true;
}

// ---- the fixture ----

void SceneObjectTest::SetUp()
{
    KernelCoreTest::SetUp();
    Journal().clear();
    GetHeadlessPlatformServices().m_shown.clear();
    m_engine = std::make_unique<CSceneTestCore>(m_root.Root());
    m_scripts.m_text = kRecorderScript;
    m_game = std::make_unique<CMinimalGame>(m_engine.get());
    m_game->RegisterFactory(new CRecordingFactory("recorder", 1));
    m_game->RegisterFactory(new CRecordingFactory("stubborn", 0));
    // The classes of the demo level's command-list object, its camera tour's sequence and lamp and
    // its rail prop, which the game-object library makes.
    for (const char* game_class : {"game_base", "game_camera_mgr", "game_lightfx", "game_passive_obj"})
        m_game->RegisterFactory(new CRecordingFactory(game_class, 1));
    m_engine->PushGame(m_game.get());
    m_scene = std::make_unique<scene_support::CTestScene>(m_engine.get());
    m_scene->m_subdivision = &m_subdivision;
    m_console.m_lines.clear();
}

void SceneObjectTest::TearDown()
{
    // Destroy erases the entry from the vector, which ends the loop; the newest object goes first,
    // and the scene must still exist because Destroy takes the object out of it.
    while (!m_owned.empty())
        Destroy(m_owned.back().get());
    m_scene.reset();
    m_engine->PopGame();
    m_game.reset();
    // The global service pointer is cleared before its object dies. The service refers to the
    // definition server, and the server is built on the engine's file system, hence this order.
    SetDDERecordService(nullptr);
    m_records.reset();
    m_dde.reset();
    m_engine.reset();
    KernelCoreTest::TearDown();
}

int SceneObjectTest::DefineEntities(const std::string& text)
{
    fixture::WriteFile(m_root / "DATA/ENTITIES/test.edef", text);
    return m_engine->m_entities.ParseFile("DATA\\ENTITIES\\test.edef");
}

int SceneObjectTest::DefineExtensions(const std::string& text)
{
    fixture::WriteFile(m_root / "DATA/DDE/test.dde", text);
    m_dde = std::make_unique<CDDE_Server>(m_engine->GetFileSystem());
    // Link runs only after a load without errors. On failure the function leaves before a new
    // record service is installed.
    if (!m_dde->LoadDefinitions(kDDEDefinitionPattern) || m_dde->GetErrorCount() || !m_dde->Link())
        return 0;
    m_dde_messages = std::make_unique<CBaseObject>();
    m_records = std::make_unique<CDDE_RecordService>(*m_dde, *m_dde_messages);
    SetDDERecordService(m_records.get());
    return 1;
}

void SceneObjectTest::Destroy(CSceneObject* object)
{
    object->UnmapFromSubdivision(object);
    m_scene->RemoveObject(object);
    for (auto at = m_owned.begin(); at != m_owned.end(); ++at) {
        if (at->get() == object) {
            // Erasing the entry deletes the object and invalidates the iterator, so the function
            // leaves at once; the delete below is for objects that Make did not create.
            m_owned.erase(at);
            return;
        }
    }
    delete object;
}

int SceneObjectTest::ReadRecord(CSceneObject* object, const std::string& bytes, int binary)
{
    return scene_support::ReadObjectRecord(object, bytes, binary);
}

std::string SceneObjectTest::WriteRecord(CSceneObject* object, int binary)
{
    return WrittenBytes(binary, [&](COStream& out) { return object->WriteRecord(&out); });
}

std::string SceneObjectTest::TakeLines()
{
    std::string all;
    for (const auto& line : m_console.m_lines)
        all += line.second + "\n";
    m_console.m_lines.clear();
    return all;
}

std::string SceneObjectTest::TakeErrors()
{
    std::string all;
    for (const auto& line : m_console.m_lines) {
        if (line.first == kColourError)
            all += line.second + "\n";
    }
    // Lines of other colours are dropped too, so a TakeLines after this call finds nothing printed
    // earlier.
    m_console.m_lines.clear();
    return all;
}

}  // namespace scene_test
