#include "game/game_base_fixture.h"

#include "core/dde/dde_records.h"
#include "core/dde/dde_server.h"
#include "core/entity/entity_mgr.h"

#include <cctype>
#include <cstdio>

namespace game_test {

// Name() asks the scene object for its name, so a scene object that is set must still be alive
// when its game object is deleted.
CTestGameObject::~CTestGameObject() { Journal().push_back(Name() + " deleted"); }

void* CTestGameObject::QueryInterface(uint32_t crc, uint32_t code)
{
    return AnswerCoreIface<CGameSimObjectIface>(this, crc, code);
}
CBaseObject* CTestGameObject::GetBoundSceneObject() const { return m_scene_object; }
CBaseObject* CTestGameObject::GetObject() { return this; }
// The answer is the flag given at construction, whatever object is asked about.
int CTestGameObject::IsCompatible(CBaseObject*) { return m_compatible; }
int CTestGameObject::OnCreate(CGameBase*)
{
    Journal().push_back(Name() + " OnCreate");
    return 1;
}
void CTestGameObject::OnDestroy(CGameBase*) { Journal().push_back(Name() + " OnDestroy"); }
int CTestGameObject::IsSceneExtension() { return 0; }
int CTestGameObject::OnEvent(const CGameObjectEvent& event)
{
    Journal().push_back(Name() + " event " + std::to_string(event.type));
    m_events.push_back(event);
    // The hook runs after the journal line and the stored event, so it already finds this event
    // last in m_events. An event of type 3 on "box" is journalled as "box event 3".
    if (m_on_event)
        m_on_event(event);
    return 1;
}
int CTestGameObject::OnInputAction(const CGameObjectEvent& event)
{
    Journal().push_back(Name() + " action " + std::to_string(event.type));
    // Input actions go into the same list as events, and just the journal text ("action" or
    // "event") tells them apart. The hook is not called for them.
    m_events.push_back(event);
    return 1;
}
void CTestGameObject::RunScriptEvent(const char* name) { Journal().push_back(Name() + " " + name); }
int CTestGameObject::BeginAsDummy(CGameSceneIface*)
{
    if (m_dummy)
        Journal().push_back(Name() + " begun as dummy");
    return m_dummy;
}
CBaseObject* CTestGameObject::GetSceneObject() { return m_scene_object; }
int CTestGameObject::GetVelocities(Vec3*, float*, Vec3*, float*) { return 0; }
int CTestGameObject::CheckCmdList(CCmdList*, CBaseObject*) { return 1; }

// Gives "?" when there is no scene object or it has no name, so journal lines can be built in
// either case.
std::string CTestGameObject::Name() const
{
    const char* name = m_scene_object ? m_scene_object->GetSceneObjectName() : nullptr;
    return name ? name : "?";
}

CTestSceneObject::CTestSceneObject(const std::string& name, uint32_t flags) : m_name(name), m_flags(flags) {}

CTestSceneObject::~CTestSceneObject()
{
    // The entity goes first, then the game object, whose destructor still reads m_name through
    // Name(). The journal of a deleted "box" therefore reads "box deleted" and then "box scene
    // object deleted".
    m_entity.reset();
    delete m_game_object;
    Journal().push_back(m_name + " scene object deleted");
}

void* CTestSceneObject::QueryInterface(uint32_t crc, uint32_t code)
{
    return AnswerCoreIface<CGameSceneObjectIface>(this, crc, code);
}
// An empty name is reported as null, not as an empty string.
const char* CTestSceneObject::GetSceneObjectName() const { return m_name.empty() ? nullptr : m_name.c_str(); }
CBaseObject* CTestSceneObject::GetBoundGameObject() const { return m_game_object; }
const CObjReferenceable* CTestSceneObject::GetSceneObjectRef() const { return &m_ref; }
const Matrix44& CTestSceneObject::GetWorldMatrix() { return m_matrix; }
CAIMaterial* CTestSceneObject::GetAIMaterial() { return nullptr; }
int CTestSceneObject::RayTest(const Vec3&, const Vec3&, CAIMaterial**) { return 0; }
CEntity* CTestSceneObject::GetEntity() { return m_entity.get(); }
// Replaces the entity held so far. A null definition just removes it, and the result is then null.
CEntity* CTestSceneObject::SetEntity(CEntityDef* def)
{
    m_entity.reset(def ? new entity_stand_ins::CStandInEntity(def, this) : nullptr);
    return m_entity.get();
}
uint32_t CTestSceneObject::GetFlags() { return m_flags; }
void CTestSceneObject::SetFlags(uint32_t flags) { m_flags = flags; }
int CTestSceneObject::IsStatic() { return m_static; }
void CTestSceneObject::SetName(const char* name) { m_name = name ? name : ""; }
const char* CTestSceneObject::GetSecondName() { return m_second_name.c_str(); }
void CTestSceneObject::SetPosition(const Vec3& position) { m_position = position; }
int CTestSceneObject::Init()
{
    Journal().push_back(m_name + " Init");
    return 1;
}
// A refused script returns 0 and leaves m_script as it was.
int CTestSceneObject::AttachScript(const char* name) { return m_script_ok ? (m_script = name, 1) : 0; }
CGameSimObjectIface* CTestSceneObject::GetGameObject() { return m_game_object; }
// The object bound here is deleted with the scene object. The previous pointer is overwritten
// without a delete, and null or an object of another class leaves no game object bound.
void CTestSceneObject::BindGameObject(CGameSimObjectIface* game_object)
{
    m_game_object = dynamic_cast<CTestGameObject*>(game_object);
}
int CTestSceneObject::IsGeometryNode() { return m_geometry_node; }
void CTestSceneObject::SwitchOn(int on) { m_switched_on = on; }
int CTestSceneObject::IsAnimatedModel() { return m_animated; }
void CTestSceneObject::SetAnimationTime(float time) { m_animation_time = time; }
void CTestSceneObject::ReleaseLinks() { Journal().push_back(m_name + " ReleaseLinks"); }

// Deletes the game object held so far, which journals its deletion, before making the new one.
CTestGameObject* CTestSceneObject::MakeGameObject()
{
    delete m_game_object;
    m_game_object = new CTestGameObject(this);
    return m_game_object;
}

namespace {

// Reads one token of the kind (with the text when given) and records the step.
int ReadToken(const char* step, CIStream* stream, int kind, const char* text)
{
    // Recorded before reading, so a step that fails still shows in the journal.
    Journal().push_back(step);
    // The cast gives both branches the common base pointer type. The lexer is pushed for this one
    // token and popped again, so the stream's own lexer is back for the caller.
    stream->PushLexer(stream->IsBinary() ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer);
    CToken token = stream->NextToken();
    stream->PopLexer();
    // The text is compared before Clear() is called on the token. With a null text the kind alone
    // decides; otherwise a token without text fails.
    const bool ok = token.kind == kind && (!text || (token.text && std::string(token.text) == text));
    token.Clear();
    return ok ? 1 : 0;
}

}  // namespace

void* CTestScene::QueryInterface(uint32_t crc, uint32_t code)
{
    // The scene answers two interfaces. The second is tried when the first gives null.
    if (void* iface = AnswerCoreIface<CGameSceneIface>(this, crc, code))
        return iface;
    return AnswerCoreIface<CSceneIface>(this, crc, code);
}
int CTestScene::Read(CIStream* stream, int32_t, int32_t)
{
    return ReadToken("scene read", stream, TK_STRING, "test_scene");
}
void CTestScene::PrepareForSave() {}
int CTestScene::Write(COStream* stream, int32_t, int32_t, int32_t)
{
    // With m_write_ok unset the save fails before anything is written.
    return m_write_ok && stream->WriteString(m_file_text.c_str());
}
int CTestScene::InitSimulationState(CIStream* stream)
{
    // Reads in the order WriteSimulationState writes: the string, then an integer of any value.
    // When the string does not match, the integer is not read and "state value" is missing from
    // the journal.
    return ReadToken("state read", stream, TK_STRING, "sim_state") &&
           ReadToken("state value", stream, TK_INTEGER, nullptr);
}
int CTestScene::WriteSimulationState(COStream* stream)
{
    return stream->WriteString(m_state_text.c_str()) && stream->WriteInt(7);
}
CBaseObject* CTestScene::FindObjectByName(const char* name)
{
    // The first match in order of adding wins; AddObject does not refuse duplicate names.
    for (auto& object : m_objects) {
        if (object->m_name == name)
            return object.get();
    }
    return nullptr;
}
CBaseObject* CTestScene::CreateObject(const char*) { return nullptr; }
void CTestScene::AddNewObject(CBaseObject*, const char*) {}
CSndListenerQuery* CTestScene::GetVisitorContext() { return nullptr; }
CBaseObject* CTestScene::GetSceneObject() { return nullptr; }
CEntityEventRouter* CTestScene::GetEntityRouter() { return nullptr; }
CPhysSimCtx* CTestScene::GetPhysSimCtx() { return m_phys; }
// A free name is used as it is. Otherwise its trailing digits are counted up until a free name
// turns up: a taken "box7" becomes "box8", or "box9" if that is taken too.
int CTestScene::MakeUniqueName(const char* name, std::string* unique)
{
    if (!FindObjectByName(name)) {
        *unique = name;
        return 1;
    }
    std::string stem = name;
    size_t digits = stem.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(stem[digits - 1])))
        --digits;
    // Without trailing digits the count starts at -1, so the first candidate for a taken "box" is
    // "box0". Leading zeros are lost: "box07" gives "box8".
    int number = digits < stem.size() ? std::stoi(stem.substr(digits)) : -1;
    stem.resize(digits);
    for (;;) {
        const std::string candidate = stem + std::to_string(++number);
        if (!FindObjectByName(candidate.c_str())) {
            *unique = candidate;
            return 1;
        }
    }
}
// The scene takes ownership of the object.
int CTestScene::AddObject(CBaseObject* object)
{
    m_objects.emplace_back(dynamic_cast<CTestSceneObject*>(object));
    return 1;
}
int CTestScene::RemoveObject(CBaseObject* object)
{
    for (auto& held : m_objects) {
        if (held.get() == object) {
            // Released before the erase, which would otherwise delete the object: ownership passes
            // to the caller. The erase shifts the list, so the loop must end here.
            held.release();
            std::erase(m_objects, nullptr);
            return 1;
        }
    }
    return 0;
}
void CTestScene::ListObjects(std::vector<CBaseObject*>& objects)
{
    // Appends to the caller's list without clearing it.
    for (auto& object : m_objects)
        objects.push_back(object.get());
}
void CTestScene::DeleteObject(CBaseObject* object)
{
    // Takes the object out of the list first, so that it is deleted once. An object the scene does
    // not hold is deleted as well.
    RemoveObject(object);
    delete object;
}
// Copies the name, flags, geometry flag and entity; a game object is made anew, not copied. The
// clone is not added to the scene and still bears the original's name, so the caller owns it and
// must see to a unique name.
CBaseObject* CTestScene::CloneObject(CBaseObject* object)
{
    auto* original = dynamic_cast<CTestSceneObject*>(object);
    auto* clone = new CTestSceneObject(original->m_name, original->m_flags);
    clone->m_geometry_node = original->m_geometry_node;
    if (original->m_entity)
        clone->m_entity.reset(static_cast<entity_stand_ins::CStandInEntity*>(original->m_entity->Clone(clone)));
    if (original->m_game_object)
        clone->MakeGameObject();
    return clone;
}
int CTestScene::BeginSimulation(CGameBase* game)
{
    m_game = game;
    return 1;
}
CGameBase* CTestScene::GetSimGame() { return m_game; }

// The scene owns the new object; the returned pointer is good until the object is deleted.
CTestSceneObject* CTestScene::Add(const std::string& name, uint32_t flags)
{
    auto* object = new CTestSceneObject(name, flags);
    object->MakeGameObject();
    AddObject(object);
    return object;
}

CBaseObject* CTestPrefabMgr::LoadPrefab(CBaseObject*, const char* name, uint32_t)
{
    // The name "missing" is how a test gets a failed load. Any other name yields a new object with
    // a game object, owned by the caller and not yet in the scene.
    if (std::string(name) == "missing")
        return nullptr;
    auto* object = new CTestSceneObject(name);
    object->MakeGameObject();
    return object;
}
void CTestPrefabMgr::ReleaseAll() {}

CGameTestCore::CGameTestCore(const std::string& root) : CFilesCore(root) {}
CGameTestCore::~CGameTestCore()
{
    m_entities.reset();
    // The global record service is cleared before its object dies with the members, but left alone
    // if another service has been set since.
    if (m_dde_records && GetDDERecordService() == m_dde_records.get())
        SetDDERecordService(nullptr);
}
CPrefabMgrIface* CGameTestCore::GetPrefabMgr() { return &m_prefabs; }
CDDE_Server* CGameTestCore::GetDDEServer() { return m_dde.get(); }
CEntityMgr* CGameTestCore::GetEntityMgr() { return m_entities.get(); }
int CGameTestCore::LoadDataDefinitions()
{
    m_dde = std::make_unique<CDDE_Server>(GetFileSystem());
    // On failure neither the record service nor the entity manager is made, and the global service
    // stays untouched.
    if (!m_dde->LoadDefinitions(kDDEDefinitionPattern) || !m_dde->Link())
        return 0;
    m_dde_records = std::make_unique<CDDE_RecordService>(*m_dde, *this);
    SetDDERecordService(m_dde_records.get());
    m_entities = std::make_unique<CEntityMgr>(this);
    return m_entities->Init();
}

CTestGameObjectFactory::CTestGameObjectFactory(const char* name, int compatible) : m_compatible(compatible)
{
    SetName(name);
}
CGameSimObjectIface* CTestGameObjectFactory::CreateGameObject(CGameBase*, CBaseObject* scene_object)
{
    return new CTestGameObject(scene_object, m_compatible);
}

// The parent is CGameBase, since CMinimalGame, the direct base, declares no type record of its
// own.
CRTTI CTestGame::ms_rtti("CTestGame", sizeof(CTestGame), &CGameBase::ms_rtti);

CTestGame::CTestGame(CEngineCore* core) : CMinimalGame(core)
{
    // Both statics are shared by every CTestGame: the member table belongs to the class, and the
    // flag lets later games skip attaching it again.
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"test_counter", 0, CV_MEMBER_OFFSET(test_counter), 4, MT_I4, MF_READ | MF_WRITE | MF_SERIALISE, nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, 1, "tests/game/game_base_fixture");
}
CTestGame::~CTestGame() = default;

// Keeps each line with its colour, whether or not m_keep_printed is set. Text beyond 1023
// characters is cut off.
void CTestGame::Print(uint32_t colour, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    m_printed.emplace_back(colour, text);
}
int CTestGame::BeginSimulation(int32_t a, int32_t b)
{
    Journal().push_back("begin simulation " + std::to_string(a) + " " + std::to_string(b));
    return 1;
}
int CTestGame::EndSimulation()
{
    Journal().push_back("end simulation");
    return 1;
}
CGameProgressKeeper* CTestGame::GetProgressKeeper() { return m_keeper; }

CGameScriptCore::CGameScriptCore() : m_server(this) {}
CGameScriptCore::~CGameScriptCore() = default;
std::unique_ptr<CSource> CGameScriptCore::OpenScriptSource(const char* path)
{
    // Scripts come from the m_files map by exact path, not from disk; an unknown path gives null.
    auto found = m_files.find(path);
    if (found == m_files.end())
        return nullptr;
    auto source = std::make_unique<CSourceMem>();
    source->SetData(found->second.data(), found->second.size());
    return source;
}
CScriptServer* CGameScriptCore::GetScriptServer() { return &m_server; }
CBaseObject* CGameScriptCore::GetErrorOutput() { return &m_output; }
int CGameScriptCore::ReadCVarValue(const CNTuple& path, CNTuple::t_item& out)
{
    // The core works on tuples and the script side on single items, hence the one-item tuple
    // around the caller's item. Without m_paths_core the base class handles the call, as in the
    // two methods below.
    CNTuple value(&out, 1);
    return m_paths_core ? m_paths_core->ReadCVarValue(path, value) : IScriptCore::ReadCVarValue(path, out);
}
int CGameScriptCore::WriteCVarValue(const CNTuple& path, CNTuple::t_item& value, CBaseObject* start)
{
    CNTuple values(&value, 1);
    return m_paths_core ? m_paths_core->WriteCVarValue(path, values, start)
                        : IScriptCore::WriteCVarValue(path, value, start);
}
int CGameScriptCore::CVarCall(const CNTuple& path, CNTuple& args, CNTuple::t_item& out)
{
    CNTuple result(&out, 1);
    return m_paths_core ? m_paths_core->CoreCVarCall(path, args, result) : IScriptCore::CVarCall(path, args, out);
}

GameBaseTest::GameBaseTest() = default;
GameBaseTest::~GameBaseTest() = default;

void GameBaseTest::SetUp()
{
    KernelCoreTest::SetUp();
    // The journal outlives a single test, so entries left by an earlier one are dropped here.
    Journal().clear();
    m_engine = std::make_unique<CGameTestCore>(m_root.Root());
    m_scene = std::make_unique<CTestScene>();
    m_engine->SetScene(m_scene.get());
    m_game = std::make_unique<CTestGame>(m_engine.get());
    m_game->m_device = &m_device;
    // Discards what the start printed, so a test sees just its own lines.
    TakeLines();
}

void GameBaseTest::TearDown()
{
    // The game goes before the compiler and engine it was given pointers to. The engine lets go of
    // the scene before the scene is destroyed.
    m_game.reset();
    m_compiler.reset();
    m_engine->SetScene(nullptr);
    m_scene.reset();
    m_engine.reset();
    KernelCoreTest::TearDown();
}

// Colour 0 returns lines of every colour. Lines of other colours are left out of the result but
// cleared too: after TakeErrors() on one plain and one error line, the plain one can no longer be
// read.
std::string GameBaseTest::TakeLines(uint32_t colour)
{
    std::string all;
    for (const auto& line : m_console.m_lines) {
        if (!colour || line.first == colour)
            all += line.second + "\n";
    }
    m_console.m_lines.clear();
    return all;
}

std::string GameBaseTest::TakeErrors() { return TakeLines(kColourError); }

void GameBaseTest::GiveScript(const std::string& text)
{
    // The text must be in the map before CompileFile, which opens it by this name through the
    // script core.
    m_script_core.m_files["test.script"] = text;
    m_compiler = std::make_unique<CSimscriptCompiler>(&m_script_core);
    std::unique_ptr<CGlobalBlock> globals;
    // A failed compile leaves this function at once, so the game gets no script, but the calling
    // test runs on unless it checks for the failure.
    ASSERT_EQ(m_compiler->CompileFile("test.script", "", "", &globals), 1);
    // The game takes over the globals but gets a plain pointer to the compiler, which the fixture
    // must therefore keep alive.
    m_game->AttachScript(m_compiler.get(), std::move(globals));
}

namespace {

// The game tests' scenes: the core's "scene" constructor makes test scenes (the scene library,
// which fills it in the program, is not linked here).
[[maybe_unused]] const int g_scene_constructor = AddCoreConstructor("scene", ConstructPlain<CTestScene>);

}  // namespace

}  // namespace game_test
