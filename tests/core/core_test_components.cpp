// The test components of the core tests: every constructor the core builds
// from and factories under the names the test data uses. Each records what
// the core does with it in the journal; on destruction it records its name
// and the name of the factory that made it.
#include "startup_fixture.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/bin_lexer.h"
#include "foundation/net/netdrv.h"
#include "foundation/object/sound_emitter.h"
#include "foundation/rtti/link_lists.h"
#include "script/server/script_server.h"

#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>

namespace core_test {

// The list is a function-local static, so it is built at the first call and can be used at any
// point of static initialisation. It lasts for the whole process, which is why SetUp clears it for
// each test.
std::vector<std::string>& Journal()
{
    static std::vector<std::string> journal;
    return journal;
}

void Record(const std::string& line) { Journal().push_back(line); }

// Returns copies of the matching lines in journal order, so later recording does not change a
// result already taken.
std::vector<std::string> JournalLines(const std::string& prefix)
{
    std::vector<std::string> lines;
    for (const std::string& line : Journal()) {
        // Searching backwards from position 0 can match only at the start of the line.
        // "soundsys_null" thus finds "soundsys_null Init" but not "delete soundsys_null of
        // soundsys_null".
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    }
    return lines;
}

// The switches with which a test steers the components. Most are read at the moment of the call,
// so a change takes effect on existing objects; null_sound_init is read when the factory makes the
// sound system. The last loader id is kept here too, so resetting the settings restarts the ids at
// 1.
t_component_settings& Settings()
{
    static t_component_settings settings;
    return settings;
}

// Holds the device's loads with the handle each one got and its releases, in short forms such as
// "load x -> 1" and "release 1", apart from the lines of the other components.
std::vector<std::string>& DeviceLog()
{
    static std::vector<std::string> log;
    return log;
}

// The emitters find their entry by its index, so entries must keep their places for as long as an
// emitter may still be used.
std::vector<t_played_sound>& PlayedSounds()
{
    static std::vector<t_played_sound> sounds;
    return sounds;
}

namespace {

// Records "delete <name>" and, when a factory made it, " of <factory name>" as it goes.
class CJournalComponent : public CBaseObject {
public:
    explicit CJournalComponent(const char* name) : m_name(name) {}
    // As the base destructor, this runs after the derived class's destructor and members. Whatever
    // a component owns is therefore recorded as deleted before the component itself. An object
    // made without a factory has no factory name and gets no "of" part.
    ~CJournalComponent() override
    {
        const char* factory = GetFactoryName();
        Record("delete " + m_name + (factory ? std::string(" of ") + factory : ""));
    }
    std::string m_name;
};

class CTestManimServer : public CJournalComponent, public CMAnimServerIface {
public:
    CTestManimServer() : CJournalComponent("manim_server") {}
    // The class names the one interface it stands for, and AnswerCoreIface matches it against crc
    // and code. The other components here follow the same pattern.
    void* QueryInterface(uint32_t crc, uint32_t code) override
    {
        return AnswerCoreIface<CMAnimServerIface>(this, crc, code);
    }
    CMAnimCtx* Load(const char*, int, int) override { return nullptr; }
    int Release(CMAnimCtx*) override { return 0; }
    void Dump() override { Record("manim_server Dump"); }
};

// A loaded prefab: answers PrecachedCall with its value doubled; records its deletion.
class CTestPrefab : public CBaseObject, public CPrefabIface {
public:
    // The prefab enters itself into the manager's list and takes itself out on destruction, so a
    // caller may delete it directly and the manager will not delete it again.
    CTestPrefab(std::vector<CTestPrefab*>& live, const std::string& name) : m_live(live), m_name(name)
    {
        live.push_back(this);
    }
    ~CTestPrefab() override
    {
        Record("delete prefab " + m_name);
        std::erase(m_live, this);
    }
    void* QueryInterface(uint32_t crc, uint32_t code) override { return AnswerCoreIface<CPrefabIface>(this, crc, code); }
    // The value has to point to an int: 21 gives 42. Null is not checked.
    int PrecachedCall(void* value) override { return 2 * *static_cast<int*>(value); }
    // A reference to the manager's own vector, so a prefab must not outlive its manager.
    std::vector<CTestPrefab*>& m_live;
    std::string m_name;
};

// Loads prefabs named anything but "missing" into a scene; the prefabs nobody deleted go with it,
// as they would with their scene.
class CTestPrefabMgr : public CJournalComponent, public CPrefabMgrIface {
public:
    CTestPrefabMgr() : CJournalComponent("prefab_mgr") {}
    ~CTestPrefabMgr() override
    {
        // Each delete shortens the list through the prefab's destructor, so the loop takes the
        // last entry anew each time instead of iterating. If the prefab did not remove itself, the
        // loop would delete the same pointer again.
        while (!m_live.empty())
            delete m_live.back();
    }
    void* QueryInterface(uint32_t crc, uint32_t code) override { return AnswerCoreIface<CPrefabMgrIface>(this, crc, code); }
    // The call is recorded before the name is checked, so a failed load appears in the journal as
    // well. The new prefab is not stored here, because its constructor enters it into m_live.
    CBaseObject* LoadPrefab(CBaseObject* scene, const char* name, uint32_t flags) override
    {
        Record(std::string("prefab_mgr LoadPrefab ") + name + " " + std::to_string(flags) + (scene ? " into scene" : ""));
        return std::string(name) == "missing" ? nullptr : new CTestPrefab(m_live, name);
    }
    // Just records the call; the prefabs stay alive until they are deleted or the manager goes.
    void ReleaseAll() override { Record("prefab_mgr ReleaseAll"); }
    std::vector<CTestPrefab*> m_live;
};

// The id a recording loader hands out for a name: 0 for a name ending in "missing", else one more
// than the last.
uint32_t LoaderId(const char* name)
{
    // One counter serves shaders, textures, sequences and sounds, so ids are unique across them:
    // after 23 shaders the next texture gets 24. A missing name returns 0 and leaves the counter
    // alone.
    return std::string(name).ends_with("missing") ? 0 : ++Settings().last_loader_id;
}

class CTestCoreRender : public CJournalComponent, public CCoreRenderIface {
public:
    CTestCoreRender() : CJournalComponent("core_render") {}
    void* QueryInterface(uint32_t crc, uint32_t code) override
    {
        return AnswerCoreIface<CCoreRenderIface>(this, crc, code);
    }
    // Comparing with the global shows whether the core published itself before initialising its
    // components. The result comes from the settings; 0 makes start-up fail.
    int Init(CEngineCore* core) override
    {
        Record(core == g_EngineCore ? "core_render Init" : "core_render Init with another core");
        return Settings().core_render_init;
    }
    CBaseObject* GetRenderDevice() override { return m_device.get(); }
    // Takes ownership: a device held before is deleted, and null just drops it. GetRenderDevice
    // lends the pointer without giving it away.
    void SetRenderDevice(CBaseObject* device) override { m_device.reset(device); }
    int IsReady() override { return 1; }
    float GetFovX() override { return 90.0f; }
    float GetFovY() override { return 73.0f; }
    // Members are destroyed before the base class, so "delete render_device" is recorded before
    // "delete core_render".
    std::unique_ptr<CBaseObject> m_device;
};

class CTestSceneRenderer : public CJournalComponent, public CSceneRendererIface {
public:
    CTestSceneRenderer() : CJournalComponent("scene_renderer") {}
    void* QueryInterface(uint32_t crc, uint32_t code) override
    {
        return AnswerCoreIface<CSceneRendererIface>(this, crc, code);
    }
    int Render(t_render_request& request) override
    {
        Record("scene_renderer Render " + std::to_string(request.a) + " " + std::to_string(request.b) + " flags " +
               std::to_string(request.flags) + (request.core_render ? " with core render" : ""));
        return 0;
    }
    void DrawOccluders() override { Record("scene_renderer DrawOccluders"); }
    void BuildOcclusionMap() override { Record("scene_renderer BuildOcclusionMap"); }
    void OcclusionPrePass(IRenderCamera*, CBaseObject*) override {}
    int ResetScene() override { return 1; }
    void PreRender() override {}
    void WorldMoved(float, float) override {}
};

class CTestAnimEngine : public CJournalComponent, public CAnimEngineIface {
public:
    CTestAnimEngine() : CJournalComponent("anim_engine") {}
    void* QueryInterface(uint32_t crc, uint32_t code) override { return AnswerCoreIface<CAnimEngineIface>(this, crc, code); }
    uint32_t LoadSequence(const char* name) override
    {
        Record(std::string("anim_engine LoadSequence ") + name);
        return LoaderId(name);
    }
    void ReleaseSequence(uint32_t id) override { Record("anim_engine ReleaseSequence " + std::to_string(id)); }
    void DumpModels() override { Record("anim_engine DumpModels"); }
    CRefObjServer* GetMeshServer() override { return nullptr; }
};

// Reads one INTEGER token and writes it again; checks that it is the current scene meanwhile.
class CTestScene : public CJournalComponent, public CSceneIface {
public:
    CTestScene() : CJournalComponent("scene") {}
    void* QueryInterface(uint32_t crc, uint32_t code) override { return AnswerCoreIface<CSceneIface>(this, crc, code); }
    int Read(CIStream* stream, int32_t a, int32_t b) override
    {
        // Reading can happen without a script server, so both steps are checked for null and the
        // line then simply lacks "for scripts".
        IScriptCore* script_core = CScriptServer::GetCurrent() ? CScriptServer::GetCurrent()->GetCore() : nullptr;
        // The suffixes show that the scene was already installed in the engine, and in the script
        // core, while it is still being read.
        Record(std::string("scene Read ") + std::to_string(a) + " " + std::to_string(b) +
               (g_EngineCore->GetScene() == this ? " current" : " not current") +
               (script_core && script_core->GetCurrentScene() == this ? " for scripts" : ""));
        // The binary lexer is in force for this one token. It is popped straight away so that
        // whoever reads on from the stream gets the previous lexer back.
        stream->PushLexer(&g_BinLexer);
        CToken token = stream->NextToken();
        stream->PopLexer();
        // A token of another kind becomes -1, which makes the result below 0. The value is copied
        // before Clear empties the token.
        m_value = token.kind == TK_INTEGER ? token.value.i : -1;
        token.Clear();
        // Fails either on demand through the settings or because of the data; a negative integer
        // in the stream counts as failure too.
        return Settings().scene_read && m_value >= 0;
    }
    void PrepareForSave() override { Record("scene PrepareForSave"); }
    int Write(COStream* stream, int32_t a, int32_t b, int32_t c) override
    {
        Record("scene Write " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
        // Writes one more than was read, so a test can tell a rewritten scene from a copied one: a
        // scene that read 5 writes 6, and one that was never read writes 0 from its initial -1.
        return stream->WriteInt(m_value + 1);
    }
    CBaseObject* FindObjectByName(const char*) override { return nullptr; }
    CBaseObject* CreateObject(const char*) override { return nullptr; }
    void AddNewObject(CBaseObject*, const char*) override {}
    CSndListenerQuery* GetVisitorContext() override { return nullptr; }
    CBaseObject* GetSceneObject() override { return nullptr; }
    CEntityEventRouter* GetEntityRouter() override { return nullptr; }
    int32_t m_value = -1;
};

// Render device, shader cache object and display device in one object. The two getters return
// this, so those pointers live as long as the device and must not be deleted on their own.
class CTestDevice : public CJournalComponent, public CRenderDeviceIface, public IDisplayDevice {
public:
    CTestDevice() : CJournalComponent("render_device") {}
    void* QueryInterface(uint32_t crc, uint32_t code) override
    {
        return AnswerCoreIface<CRenderDeviceIface>(this, crc, code);
    }
    int SupportsHWInstancing() override { return Settings().hw_instancing; }
    int SupportsATIInstancing() override { return Settings().ati_instancing; }
    // Both outputs are written even when the settings make the query fail, so a caller has to go
    // by the result and not by the values. Neither pointer may be null.
    int QueryNVShadowMaps(int32_t* smap16, int32_t* smap32) override
    {
        *smap16 = Settings().nv16;
        *smap32 = Settings().nv32;
        return Settings().nv_query;
    }
    int QueryATIShadowMaps(int32_t* smap16, int32_t* smap32) override
    {
        *smap16 = Settings().ati16;
        *smap32 = Settings().ati32;
        return Settings().ati_query;
    }
    // Shaders and textures get handles from 1 on (0 for a name ending in "missing"); each shader
    // handle holds an object of its own. Loads and releases go to the journal and the device log.
    uint32_t LoadShader(const char* name) override
    {
        Record(std::string("render_device LoadShader ") + name);
        const uint32_t handle = LoaderId(name);
        // A failed load has handle 0 and gets no object. The others each get a separate one, so
        // handles can be told apart by the pointer GetShaderFromHandle returns.
        if (handle)
            m_shaders[handle] = std::make_unique<CBaseObject>();
        DeviceLog().push_back(std::string("load ") + name + " -> " + std::to_string(handle));
        return handle;
    }
    // The release is recorded even for a handle that is not in the map, where the erase does
    // nothing. A double release therefore shows up as two lines.
    void ReleaseShader(uint32_t handle) override
    {
        Record("render_device ReleaseShader " + std::to_string(handle));
        DeviceLog().push_back("release " + std::to_string(handle));
        m_shaders.erase(handle);
    }
    CBaseObject* GetShaderFromHandle(uint32_t handle) override
    {
        // find is used because indexing the map would add an empty entry for an unknown handle.
        // After its release a handle gives null.
        auto found = m_shaders.find(handle);
        return found == m_shaders.end() ? nullptr : found->second.get();
    }
    CBaseObject* GetShaderCacheObject() override { return this; }
    // No references are counted: a single ReleaseShader drops the object however often this was
    // called.
    uint32_t AddRefShader(uint32_t handle) override { return handle; }
    uint32_t CreateCustomShader(const char*, const char*) override { return 0; }
    uint32_t LoadTexture(const char* name, uint32_t flags) override
    {
        Record(std::string("render_device LoadTexture ") + name + " " + std::to_string(flags));
        // Textures share the id counter with the shaders but have no entry in the map, so a
        // texture handle passed to GetShaderFromHandle gives null.
        const uint32_t handle = LoaderId(name);
        DeviceLog().push_back(std::string("texture ") + name + " flags " + std::to_string(flags) + " -> " +
                              std::to_string(handle));
        return handle;
    }
    void ReleaseTexture(uint32_t handle) override
    {
        Record("render_device ReleaseTexture " + std::to_string(handle));
        DeviceLog().push_back("release texture " + std::to_string(handle));
    }
    // Puts both arguments into one number so that a test can see them arrive in the right order: 3
    // and 4 give 304.
    int32_t QueryDevice(int32_t a, int32_t b) override { return a * 100 + b; }
    void LoadDeferredTextures(int32_t value) override { Record("render_device LoadDeferredTextures " + std::to_string(value)); }
    IDisplayDevice* GetDisplayDevice() override { return this; }
    void DumpTextures() override { Record("render_device DumpTextures"); }
    void DumpShaders() override { Record("render_device DumpShaders"); }
    void DumpBuffers() override { Record("render_device DumpBuffers"); }
    int IsFullscreen() override { return 0; }
    int SetDisplayMode(int, int, int, int, int) override { return 1; }

private:
    std::map<uint32_t, std::unique_ptr<CBaseObject>> m_shaders;
};

class CTestRenderer : public CJournalComponent, public CRendererBackendIface {
public:
    CTestRenderer() : CJournalComponent("renderer") {}
    void* QueryInterface(uint32_t crc, uint32_t code) override
    {
        return AnswerCoreIface<CRendererBackendIface>(this, crc, code);
    }
    int Init(CRenderDeviceIface* device) override
    {
        Record(device ? "renderer Init device" : "renderer Init null");
        return 1;
    }
    // Records only whether a device came along. "renderer Done device" in the shutdown list means
    // that the device was still there when the renderer was taken down.
    void Done(CRenderDeviceIface* device) override { Record(device ? "renderer Done device" : "renderer Done null"); }
    void FlushCaches() override { Record("renderer FlushCaches"); }
};

class CTestPhysics : public CJournalComponent, public CPhysicsEngineIface {
public:
    CTestPhysics() : CJournalComponent("physics") {}
    void* QueryInterface(uint32_t crc, uint32_t code) override
    {
        return AnswerCoreIface<CPhysicsEngineIface>(this, crc, code);
    }
    void Dump(CEngineCore*) override { Record("physics Dump"); }
};

// Serves two factories, the null system and the broken one, which differ in their name and in what
// Init returns. The name starts the lines it records, so a test can follow both in one journal.
class CTestSound : public CJournalComponent, public CSoundSystemIface {
public:
    CTestSound(const char* name, int init_result) : CJournalComponent(name), m_init_result(init_result) {}
    void* QueryInterface(uint32_t crc, uint32_t code) override { return AnswerCoreIface<CSoundSystemIface>(this, crc, code); }
    int Init() override
    {
        Record(m_name + " Init");
        return m_init_result;
    }
    int SetVolume(float volume) override
    {
        m_volume = volume;
        // A stream prints the volume in its short form, 0.5, where std::to_string would give
        // 0.500000. The expected lines in the tests rely on that.
        std::ostringstream text;
        text << m_name << " SetVolume " << volume;
        Record(text.str());
        return 1;
    }
    float GetVolume() override { return m_volume; }
    void ResetOcclusionCache() override { Record(m_name + " ResetOcclusionCache"); }
    uint32_t CreateSoundEmitter(const char* path, uint32_t flags) override
    {
        Record(m_name + " CreateSoundEmitter " + path + " " + std::to_string(flags));
        return LoaderId(path);
    }
    void ReleaseSound(uint32_t id) override { Record(m_name + " ReleaseSound " + std::to_string(id)); }
    void Dump() override { Record(m_name + " Dump"); }
    void ShutdownMusic() override { Record(m_name + " ShutdownMusic"); }
    // Records the shader, where the source puts it and whether a listener came along; the
    // sound's emitter records the volume set on it and where it is moved.
    CSoundEmitter* PlaySoundShader(const char* name, CObjSndSpatialReqHandler* source, CBaseObject* context,
                                   float gain_scale, float gain_offset, int32_t, CSndListenerQuery* listener) override
    {
        // The size before the push is the index the new entry will get: with two sounds in the
        // list the emitter gets 2.
        auto emitter = std::make_shared<CRecordEmitter>(PlayedSounds().size());
        // The two gains are stored as their sum, 1 and 0.5 as 1.5, so one number shows that both
        // arrived. The entry also takes the shared pointer, since the caller gets a raw one that
        // must stay valid after this function returns.
        t_played_sound played{name, {}, listener != nullptr, gain_scale + gain_offset, emitter};
        // The position has to be filled in before the push, because the list stores a copy. The
        // source must not be null.
        source->GetPosition(context, 0, &played.position);
        PlayedSounds().push_back(played);
        return emitter.get();
    }
    int m_init_result;
    float m_volume = 0.0f;

private:
    // The emitter of the played sound with the index.
    class CRecordEmitter : public CSoundEmitter {
    public:
        // An index is kept instead of a pointer to the entry, because the vector may move its
        // entries when another sound is added.
        explicit CRecordEmitter(size_t index) : CSoundEmitter(nullptr), m_index(index) {}
        int SetVolume(float volume) override
        {
            PlayedSounds()[m_index].volume = volume;
            return 1;
        }
        int SetPosition(const Vec3* position) override
        {
            // Overwrites the position taken at the start of the sound, so the entry shows where
            // the sound was moved last.
            PlayedSounds()[m_index].position = *position;
            return 1;
        }
        size_t m_index;
    };
};

// Client and server are the same class and differ in the name given by their factory. It answers
// for CGameIface, while the lines it received are reached through CTestGameIface.
class CTestGame : public CJournalComponent, public CTestGameIface {
public:
    explicit CTestGame(const char* name) : CJournalComponent(name) {}
    void* QueryInterface(uint32_t crc, uint32_t code) override { return AnswerCoreIface<CGameIface>(this, crc, code); }
};

// A factory that records its deletion.
class CJournalFactory : public CFunctionFactory {
public:
    using CFunctionFactory::CFunctionFactory;
    ~CJournalFactory() override { Record(std::string("factory ") + GetName() + " deleted"); }
};

// Ownership depends on the result: the core keeps a factory it accepted and deletes it at
// shutdown, while a refused one is still owned here and deleted at once. That deletion is recorded
// too, so a refused duplicate leaves a "factory ... deleted" line.
int RegisterJournalFactory(CEngineCore* core, const char* name, CFunctionFactory::t_make make)
{
    auto* factory = new CJournalFactory(name, std::move(make));
    const int registered = core->RegisterFactory(factory);
    if (!registered)
        delete factory;
    return registered;
}

// The results are joined with &=, which does not stop at the first refusal: the remaining
// factories are still offered, and a single 0 makes the whole result 0.
int RegisterTestFactories(CEngineCore* core)
{
    int registered = RegisterJournalFactory(core, "test_renderer", [] { return new CTestRenderer; });
    registered &= RegisterJournalFactory(core, "default_physics_engine", [] { return new CTestPhysics; });
    // The setting is read inside the lambda, so it counts at the time the sound system is made and
    // not when the factory is registered.
    registered &= RegisterJournalFactory(
        core, "soundsys_null", [] { return new CTestSound("soundsys_null", Settings().null_sound_init); });
    registered &= RegisterJournalFactory(core, "test_sound_broken", [] { return new CTestSound("test_sound_broken", 0); });
    registered &= RegisterJournalFactory(core, "game_server", [] { return new CTestGame("game_server"); });
    registered &= RegisterJournalFactory(core, "game_client", [] { return new CTestGame("game_client"); });
    // The name is taken a few lines above, so the core refuses this one and the callback returns
    // 0, which stops start-up.
    if (Settings().register_twice)
        registered &= RegisterJournalFactory(core, "game_server", [] { return new CTestGame("game_server"); });
    // Uses the core's own constant, so the test renderer answers to whatever name the core falls
    // back to.
    if (Settings().shipped_renderer)
        registered &= RegisterJournalFactory(core, CEngineCore::kShippedRenderer, [] { return new CTestRenderer; });
    return registered;
}

// A plain journal component is enough here, but it needs its name as an argument, so it gets a
// function of its own instead of ConstructPlain.
CBaseObject* MakeModelCache(CEngineCore*, CBaseObject*) { return new CJournalComponent("model_cache"); }

// Registration happens while this variable is initialised, before a test runs. The single &
// evaluates all the calls, where && would skip the rest after a 0. The order of the calls is not
// fixed by the language, so none may rely on another. Nobody reads the result.
[[maybe_unused]] const int g_registered = AddCoreLink(RegisterTestFactories) &
                                          AddCoreConstructor("manim_server", ConstructPlain<CTestManimServer>) &
                                          AddCoreConstructor("prefab_mgr", ConstructPlain<CTestPrefabMgr>) &
                                          AddCoreConstructor("core_render", ConstructPlain<CTestCoreRender>) &
                                          AddCoreConstructor("scene_renderer", ConstructPlain<CTestSceneRenderer>) &
                                          AddCoreConstructor("anim_engine", ConstructPlain<CTestAnimEngine>) &
                                          AddCoreConstructor("model_cache", MakeModelCache) &
                                          AddCoreConstructor("scene", ConstructPlain<CTestScene>) &
                                          AddCoreConstructor("render_device", ConstructPlain<CTestDevice>);

// The environment variables that decide the user folder.
const char* const kUserEnv[3] = {"XDG_DATA_HOME", "HOMEDRIVE", "HOMEPATH"};

} // namespace

// Moves the process into the temporary folder and points the user folder there as well. Both are
// state of the whole process, so the old values are saved first for TearDown.
void StartupTest::SetUp()
{
    LoggingTest::SetUp();
    Journal().clear();
    Settings() = t_component_settings{};
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    m_old_cwd = cwd;
    for (int i = 0; i < 3; ++i) {
        // The value is copied into a string, as the pointer from getenv may become invalid when
        // the variable is changed below. A variable that was not set leaves its entry empty.
        if (const char* value = std::getenv(kUserEnv[i]))
            m_old_env[i] = value;
    }
    setenv("XDG_DATA_HOME", (m_dir / "xdg").c_str(), 1);
    unsetenv("HOMEDRIVE");
    unsetenv("HOMEPATH");
    ASSERT_EQ(chdir(m_dir.Path().c_str()), 0);
}

// Undoes SetUp. The engine goes first, because its shutdown still writes to the profile and has to
// find the test's folder and environment in place.
void StartupTest::TearDown()
{
    m_engine.reset();
    OpenHtmlLog(nullptr);
    // An expectation instead of an assertion, so that a failure here does not skip restoring the
    // environment.
    EXPECT_EQ(chdir(m_old_cwd.c_str()), 0);
    for (int i = 0; i < 3; ++i) {
        // A variable that did not exist before is removed; setting it to an empty text would not
        // be the same.
        if (m_old_env[i])
            setenv(kUserEnv[i], m_old_env[i]->c_str(), 1);
        else
            unsetenv(kUserEnv[i]);
    }
    LoggingTest::TearDown();
}

// Builds a core.ini from the few values the tests vary; the other settings are left to the core's
// defaults. The names go in unescaped, so they must not contain quotation marks. One test cuts the
// text at the indented "Soundsystem" line, so changing that indentation makes its search fail.
std::string StartupTest::CoreIni(const std::string& renderer, const std::string& sound, int xres, const char* volume)
{
    return " \"Core\"\n {\n 0\n 3\n"
           "     \"Rendering subsystem\"\n     {\n     1\n     2 \"renderer backend\" \"" +
           renderer +
           "\"\n     0\n     }\n"
           "     \"Render core\"\n     {\n     2\n     0 \"xres\" " +
           std::to_string(xres) +
           " 32 4096\n     6 \"editor mode\" 0\n     0\n     }\n"
           "     \"Soundsystem\"\n     {\n     2\n     2 \"soundsystem backend\" \"" +
           sound + "\"\n     1 \"volume\" " + volume + " 0 1\n     0\n     }\n }\n";
}

// The additional variables go inside the Core block after the standard ones, where a repeated name
// replaces the earlier value. The additional handlers go behind the closing brace. Swapping the
// two arguments therefore gives a broken script.
std::string StartupTest::CoreExec(const std::string& more, const std::string& variables)
{
    return "variables Core {\n string game_server_factory = \"game_server\";\n"
           " string game_client_factory = \"game_client\";\n int verbose = 0;\n" +
           variables + "}\n" + more;
}

void StartupTest::WriteStartableData()
{
    Write("core.ini", CoreIni("test_renderer", "soundsys_null"));
    Write("core.exec", CoreExec());
}

// Removing a folder that does not exist is no error, so this may be called before the first start.
void StartupTest::ForgetProfile() { std::filesystem::remove_all(m_dir / "PROFILES"); }

// The new engine is constructed before the assignment destroys one that is still held. A test that
// starts the core twice therefore resets m_engine first, so that two engines do not overlap. The
// result of Init is returned, and m_engine stays set after a failed start as well.
int StartupTest::StartCore(const char* user_name)
{
    m_engine = std::make_unique<CEngineCore>();
    return m_engine->Init(0, 0, nullptr, user_name);
}

// Reads the log file again at each call, so the result covers what has been logged up to now.
std::vector<t_log_line> StartupTest::LogLines() const { return test_support::ReadHtmlLogLines(GetHtmlLogPath()); }

std::vector<std::string> StartupTest::LogWith(const std::string& text) const
{
    std::vector<std::string> found;
    for (const std::string& line : LogTexts()) {
        if (line.find(text) != std::string::npos)
            found.push_back(line);
    }
    return found;
}

std::vector<std::string> StartupTest::LogTexts(uint32_t colour) const
{
    std::vector<std::string> texts;
    for (const t_log_line& line : LogLines()) {
        // Colour 0 stands for no filter and lets each line through.
        if (!colour || line.colour == colour)
            texts.push_back(line.text);
    }
    return texts;
}

std::string StartupTest::ProfileDir() const
{
    // The profile folder is named after the host, so the name is asked for at run time and the
    // tests can place files there before the core starts.
    CNetDrv net;
    return m_dir / ("PROFILES/" + std::string(net.GetHostName()));
}

} // namespace core_test
