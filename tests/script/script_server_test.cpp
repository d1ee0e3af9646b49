// The script server: sharing compiled scripts by path, releasing, reloading
// changed files, entry points; script objects' persistence and "global"
// paths; the script extension object.
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/text_lexer.h"
#include "foundation/os/dir.h"
#include "script/server/script_cmd_interface.h"
#include "script/server/script_ext.h"
#include "script_fixture.h"

#include <cstdio>
#include <unistd.h>

namespace script_test {
namespace {

using t_item = CNTuple::t_item;

// A core with the "verbose" and "editor_mode" variables and file times of its own.
class CServerTestCore : public CTestScriptCore {
public:
    // A name that was not set reads as 0, because operator[] adds a zero entry, so switches are
    // off unless a test turns them on.
    int32_t GetScriptVarInt(const char* name) override { return m_vars[name]; }
    // Gives 0 and leaves *time untouched when the path has no time, even if the file itself can be
    // opened.
    int GetFileTime(const char* path, int64_t* time) override
    {
        auto it = m_times.find(path);
        if (it == m_times.end())
            return 0;
        *time = it->second;
        return 1;
    }
    IScriptScene* GetCurrentScene() override { return m_scene; }
    CScriptObject* GetCoreScriptObject() override { return m_core_object; }

    std::map<std::string, int32_t> m_vars;
    // Kept apart from the file texts, so that a test can have a file that loads but whose time
    // cannot be read.
    std::map<std::string, int64_t> m_times;
    IScriptScene* m_scene = nullptr;
    CScriptObject* m_core_object = nullptr;
};

// Runs the server on a core of its own beside the m_core of the base fixture, and keeps the
// objects that use its scripts.
class ScriptServerTest : public ScriptTest {
protected:
    void TearDown() override
    {
        // The objects go first, while the server that counts their references still exists. With
        // the core gone first, the server would find its scripts still referenced and report them.
        m_objects.clear();
        m_server_core.reset();
        ScriptTest::TearDown();
    }
    CScriptServer& Server() { return *m_server_core->GetScriptServer(); }
    void SetFile(const std::string& path, const std::string& text, int64_t time)
    {
        // Sets text and time together. A test that edits a file passes a higher time, since the
        // time is what ReloadChanged goes by.
        m_server_core->m_files[path] = text;
        m_server_core->m_times[path] = time;
    }
    CScriptObject& NewObject()
    {
        // Each object has its own allocation, so the references handed out stay valid when the
        // vector grows.
        m_objects.push_back(std::make_unique<CScriptObject>());
        return *m_objects.back();
    }
    // Runs the block through a bound handle → its int result (bool 0 without the function).
    static int32_t CallInt(CScriptObject& object, const char* block)
    {
        CScriptObject::t_sfunc handle;
        handle.Bind(block, &object);
        // The script is already in place when the handle is bound, so the handle is resolved by
        // hand. Handles bound before SetScript, as in the reload test, are called without this
        // step.
        handle.Resolve();
        return handle.pcall(0, {}).value.i;
    }

    std::unique_ptr<CServerTestCore> m_server_core = std::make_unique<CServerTestCore>();
    std::vector<std::unique_ptr<CScriptObject>> m_objects;
};

// SetScript("car.script") looks in this folder, so files meant for it are stored under the full
// path.
const char* const kCarPath = "DATA\\SCRIPTS\\car.script";
const char* const kCar = "variables G { int speed = 3; }\nSpeed { return global.speed; }\n";

TEST_F(ScriptServerTest, ObjectsShareOneScriptWithTheirOwnGlobals)
{
    SetFile(kCarPath, kCar, 1);
    CScriptObject& a = NewObject();
    CScriptObject& b = NewObject();
    ASSERT_EQ(a.SetScript("car.script"), 1) << TakeMessages();
    // The other spelling finds the script already loaded: both objects get the same pointer, the
    // count is 2 and the file was opened once.
    ASSERT_EQ(b.SetScript("CAR.SCRIPT"), 1);
    EXPECT_EQ(a.GetScript(), b.GetScript());
    EXPECT_EQ(Server().GetRefCount(a.GetScript()), 2);
    EXPECT_EQ(m_server_core->m_opens[kCarPath], 1);
    EXPECT_EQ(Server().FindScript("data\\scripts\\CAR.script"), a.GetScript());
    // Each object has its own copy of the globals, so 9 shows up in a while b still returns the
    // initial 3.
    a.GetGlobalBlock()->FindVariable("speed")->m_value.i = 9;
    EXPECT_EQ(CallInt(a, "Speed"), 9);
    EXPECT_EQ(CallInt(b, "Speed"), 3);

    CScriptObject& c = NewObject();
    // Copying adds a third reference and takes the current values of a, so c returns 9 and not the
    // 3 from the text.
    ASSERT_EQ(c.CopyScriptFrom(&a), 1);
    EXPECT_EQ(Server().GetRefCount(a.GetScript()), 3);
    EXPECT_EQ(CallInt(c, "Speed"), 9);

    CSimscriptCompiler* script = a.GetScript();
    a.ReleaseScript();
    b.ReleaseScript();
    EXPECT_EQ(a.GetGlobalBlock(), nullptr);
    // Two of the three references are gone and c still holds the last, so the script stays until c
    // releases it.
    EXPECT_EQ(Server().GetScriptCount(), 1);
    c.ReleaseScript();
    EXPECT_EQ(Server().GetScriptCount(), 0);
    EXPECT_EQ(Server().ReleaseScript(script), 0);
    EXPECT_EQ(TakeMessages(), "Script \"DATA\\SCRIPTS\\car.script\" not registered on script server\n");
    // A null name is a valid request for no script and succeeds. A file that cannot be opened
    // fails, and leaves neither a script in the object nor an entry in the server.
    EXPECT_EQ(a.SetScript(nullptr), 1);
    EXPECT_EQ(a.SetScript("missing.script"), 0);
    EXPECT_EQ(a.GetScript(), nullptr);
    EXPECT_NE(TakeMessages().find("Cannot open file"), std::string::npos);
    EXPECT_EQ(Server().GetScriptCount(), 0);
}

TEST_F(ScriptServerTest, PathsJoinFolderAndName)
{
    // Turns on the "Loading script" messages checked below.
    m_server_core->m_vars["verbose"] = 1;
    SetFile("car.script", kCar, 1);
    SetFile("DATA\\car.script", kCar, 1);
    std::unique_ptr<CGlobalBlock> g1, g2;
    // An empty folder means the bare name, unlike a null folder, which stands for the default one
    // in the attach test.
    CSimscriptCompiler* bare = Server().LoadScript("car.script", "", &g1, nullptr);
    ASSERT_NE(bare, nullptr);
    EXPECT_STREQ(bare->GetName(), "car.script");
    CSimscriptCompiler* folder = Server().LoadScript("car.script", "DATA\\", &g2, nullptr);
    ASSERT_NE(folder, nullptr);
    EXPECT_STREQ(folder->GetName(), "DATA\\car.script");
    // The message puts a backslash between folder and name whatever the folder holds, so it shows
    // one in front of the bare name and two after DATA. The registered names checked above have no
    // such extra character.
    EXPECT_EQ(TakeMessages(), "Loading script \"\\car.script\"\nLoading script \"DATA\\\\car.script\"\n");
    Server().Dump();
    EXPECT_EQ(TakeMessages(), "ScriptServer dump:\nScript \"car.script\" ref_cnt 1\n"
                              "Script \"DATA\\car.script\" ref_cnt 1\n2 script(s)\n");
    EXPECT_EQ(Server().ReleaseScript(bare), 1);
    // What is still referenced when the server goes is reported and freed.
    m_server_core.reset();
    EXPECT_EQ(TakeMessages(), "~CScriptServer: 1 scripts still referenced :\n\n"
                              "Script \"DATA\\car.script\" referenced 1 times\n");
}

TEST_F(ScriptServerTest, ReloadRunsTheNewProgramOnly)
{
    // In editor mode the file time is recorded at load. That is why the first ReloadChanged below,
    // with the time still 100, does nothing.
    m_server_core->m_vars["editor_mode"] = 1;
    SetFile(kCarPath,
            "variables G { int speed = 3; }\nSpeed { return global.speed; }\nFast { return 100; }\n"
            "Slow { return 1; }\n",
            100);
    CScriptObject& a = NewObject();
    CScriptObject& b = NewObject();
    CScriptObject::t_sfunc speed, fast;
    // Both handles are bound before the object has a script; SetScript is what makes them
    // callable.
    speed.Bind("Speed", &a);
    fast.Bind("Fast", &a);
    ASSERT_EQ(a.SetScript("car.script"), 1);
    ASSERT_EQ(b.SetScript("car.script"), 1);
    // Registering only stores that Speed runs Slow in the set "race". Speed still returns 5 until
    // the set is chosen further down.
    ASSERT_EQ(a.RegisterSFuncOverride("race", "Speed", "Slow"), 1);
    a.GetGlobalBlock()->FindVariable("speed")->m_value.i = 5;
    EXPECT_EQ(speed.pcall(0, {}).value.i, 5);
    Server().ReloadChanged();
    EXPECT_EQ(TakeMessages(), "");

    // Same globals, a body changed on the same line, one function gone: the handles follow the
    // new program, the gone one is unbound, the globals keep their values.
    SetFile(kCarPath,
            "variables G { int speed = 3; }\nSpeed { return global.speed + 1000; }\n\nSlow { return 2; }\n", 200);
    Server().ReloadChanged();
    EXPECT_EQ(TakeMessages(), "Reloading \"DATA\\SCRIPTS\\car.script\"\n"
                              "0.000 : \"unknown\" : function \"Fast\" is gone from the reloaded script "
                              "\"DATA\\SCRIPTS\\car.script\" and is unbound\n");
    // The kept global 5 plus the new 1000 gives 1005; a reset global would have given 1003.
    EXPECT_EQ(speed.pcall(0, {}).value.i, 1005);
    // A call through the unbound handle still returns, with a plain bool instead of the 100 from
    // before.
    EXPECT_EQ(fast.pcall(0, {}).type, SV_BOOL);
    // The override was registered against the old program and still works after the reload, where
    // it reaches the new Slow: 2 instead of 1.
    EXPECT_EQ(a.SetSFuncsOverrideSet("race"), 1);
    EXPECT_EQ(speed.pcall(0, {}).value.i, 2);
    a.SetSFuncsOverrideSet(nullptr);
    Server().ReloadChanged();
    EXPECT_EQ(TakeMessages(), "");

    // A broken edit is reported on every try and the old program keeps running.
    SetFile(kCarPath, "Speed { return ; ( }\n", 300);
    // The failed compile must not record the time 300 as loaded, or the second round would find
    // nothing newer and stay silent.
    for (int i = 0; i < 2; ++i) {
        Server().ReloadChanged();
        EXPECT_NE(TakeMessages().find("Error compiling \"DATA\\SCRIPTS\\car.script\" - changes ignored"),
                  std::string::npos);
    }
    EXPECT_EQ(speed.pcall(0, {}).value.i, 1005);

    // New globals: every user gets a fresh copy that fits the new program.
    SetFile(kCarPath, "variables G { float scale = 0.5; int speed = 7; }\nSpeed { return global.speed; }\n", 400);
    Server().ReloadChanged();
    TakeMessages();
    // The variables changed, so the 5 set earlier is dropped and the new initial value 7 counts.
    EXPECT_EQ(speed.pcall(0, {}).value.i, 7);
    EXPECT_EQ(CallInt(b, "Speed"), 7);
    EXPECT_EQ(b.GetGlobalBlock()->GetCount(), 2);
    // The reload leaves the reference count as it was, so the later releases still balance.
    EXPECT_EQ(Server().GetRefCount(a.GetScript()), 2);
}

// An object given a server's script with AttachScript (holding no reference) follows its reloads
// like the server's own users, and is detached with a log line when the server frees the script.
TEST_F(ScriptServerTest, AttachedObjectsFollowReloadsAndFrees)
{
    SetFile(kCarPath, kCar, 100);
    std::unique_ptr<CGlobalBlock> globals;
    // The one reference belongs to this test, not to the object, and has to be given back with
    // ReleaseScript. The null folder stands for the default script folder.
    CSimscriptCompiler* script = Server().LoadScript("car.script", nullptr, &globals, nullptr);
    ASSERT_NE(script, nullptr);
    CScriptObject& object = NewObject();
    object.AttachScript(script, std::move(globals));
    CScriptObject::t_sfunc speed;
    speed.Bind("Speed", &object);
    speed.Resolve();
    EXPECT_EQ(Server().GetRefCount(script), 1);

    SetFile(kCarPath, "variables G { int speed = 3; }\nSpeed { return global.speed + 1000; }\n", 200);
    Server().ReloadChanged();
    EXPECT_EQ(TakeMessages(), "Reloading \"DATA\\SCRIPTS\\car.script\"\n");
    // The attached object's handle runs the new body on the kept globals: 3 + 1000.
    EXPECT_EQ(speed.pcall(0, {}).value.i, 1003);

    // This was the last reference, so the server frees the script although the object still uses
    // it. The object loses its script and its globals, and the handle falls back to the bool
    // result.
    Server().ReleaseScript(script);
    EXPECT_EQ(TakeMessages(), "Script \"DATA\\SCRIPTS\\car.script\" freed while \"unknown\" still runs it: detached\n");
    EXPECT_EQ(object.GetScript(), nullptr);
    EXPECT_EQ(object.GetGlobalBlock(), nullptr);
    EXPECT_EQ(speed.pcall(0, {}).type, SV_BOOL);
}

// A script that asks for a reload while it runs finishes in the program it started in; the next
// call runs the new one.
TEST_F(ScriptServerTest, ReloadDuringARunLetsTheRunFinish)
{
    class CReloader : public CScriptObject {
    public:
        // The export is registered in the constructor, so it is there before the script gets to
        // call Reload().
        CReloader() { RegisterExportFunc("Reload", Reload, SV_BOOL, SV_PARAMS_FIXED); }
        static int Reload(CScriptObject*, t_script_params*, CScriptValue* result)
        {
            // A static handler has no fixture to ask, so it finds the server through GetCurrent().
            result->value.i = CScriptServer::GetCurrent()->ReloadChanged();
            return 1;
        }
    };
    SetFile(kCarPath, "Main { Reload(); return Tail() + 1; }\nTail { return 10; }\n", 100);
    m_objects.push_back(std::make_unique<CReloader>());
    CScriptObject& object = *m_objects.back();
    ASSERT_EQ(object.SetScript("car.script"), 1);
    SetFile(kCarPath, "Main { return Tail() + 2; }\nTail { return 20; }\n", 200);
    // Main goes on in the old program after the reload, and so does the Tail it calls afterwards:
    // 10 + 1 = 11. Mixing in the new Tail would give 21.
    EXPECT_EQ(CallInt(object, "Main"), 11);
    // The second call starts in the new program, 20 + 2 = 22. Its Main asks for no reload, so the
    // log below has a single line.
    EXPECT_EQ(CallInt(object, "Main"), 22);
    EXPECT_EQ(TakeMessages(), "Reloading \"DATA\\SCRIPTS\\car.script\"\n");
}

TEST_F(ScriptServerTest, FileTimesOutsideEditorMode)
{
    SetFile(kCarPath, kCar, 5);
    CScriptObject& a = NewObject();
    ASSERT_EQ(a.SetScript("car.script"), 1);
    // No time recorded: any readable time counts as newer.
    Server().ReloadChanged();
    EXPECT_EQ(TakeMessages(), "Reloading \"DATA\\SCRIPTS\\car.script\"\n");
    // The reload recorded the time 5, so the unchanged file is now left alone.
    Server().ReloadChanged();
    EXPECT_EQ(TakeMessages(), "");
    // With the time unreadable the server only reports it; there is no "Reloading" line.
    m_server_core->m_times.clear();
    Server().ReloadChanged();
    EXPECT_EQ(TakeMessages(), "unable to get \"DATA\\SCRIPTS\\car.script\" filetime\n");
    m_server_core->m_vars["editor_mode"] = 1;
    CScriptObject& b = NewObject();
    // Stores the text without a time. In editor mode the load asks for the time and reports that
    // it is missing, but SetScript still succeeds.
    m_server_core->m_files["DATA\\SCRIPTS\\b.script"] = kCar;
    ASSERT_EQ(b.SetScript("b.script"), 1);
    EXPECT_EQ(TakeMessages(), "unable to get \"DATA\\SCRIPTS\\b.script\" filetime\n");
}

TEST_F(ScriptServerTest, FileTimesAreModificationTimesInNanoseconds)
{
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/script_times_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/car.script";
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    // The digits below the second are not zero, so a time cut to whole seconds or milliseconds
    // fails the comparison.
    const int64_t stamp = 1700000000123456789LL;
    ASSERT_EQ(SetFileTimes(path.c_str(), stamp), 1);
    int64_t time = 0;
    ASSERT_EQ(m_core.GetFileTime(path.c_str(), &time), 1);  // the core's own form: the local file
    EXPECT_EQ(time / 1000, stamp / 1000);  // at least microseconds survive on every file system here
    EXPECT_EQ(m_core.GetFileTime((path + ".none").c_str(), &time), 0);
    // rmdir removes only an empty folder, so the file has to go first.
    std::remove(path.c_str());
    rmdir(folder);
}

TEST_F(ScriptServerTest, EntryPointsRunWithTheHandle)
{
    SetFile("auto.script", "variables G { int n = 4; }\nMain(handle h) { return global.n + 1; }\n", 1);
    CBaseObject handle;
    // The 1 means that the entry point was found and run; the script's own result, 4 + 1 = 5, is
    // not what comes back.
    EXPECT_EQ(Server().RunEntryPoint("auto.script", "Main", &handle), 1);
    EXPECT_EQ(Server().RunEntryPoint("auto.script", "Start", &handle), 0);
    EXPECT_EQ(TakeMessages(), "CBaseObject: undefined entrypoint Start in auto.script\n");
    // The entry point runs leave no script behind, whether the function was found or not.
    EXPECT_EQ(Server().GetScriptCount(), 0);
}

TEST_F(ScriptServerTest, CommandInterfaceRunsLinesOnTheCore)
{
    SetFile(kCarPath, kCar, 1);
    CScriptCmdInterface commands(m_server_core.get());
    // Without a core script object the line is not run: the answer is 0 and nothing is logged.
    EXPECT_EQ(commands.Execute("{ global.speed = 8; }", nullptr, 0), 0);
    CScriptObject& core = NewObject();
    ASSERT_EQ(core.SetScript("car.script"), 1);
    // The interface was made before this object was set, so it has to ask the core for the object
    // when a line is run.
    m_server_core->m_core_object = &core;
    EXPECT_EQ(commands.Execute("{ global.speed = 8; }", nullptr, 0), 1);
    EXPECT_EQ(core.GetGlobalBlock()->FindVariable("speed")->m_value.i, 8);
    commands.Message("%s", "dropped");
    EXPECT_EQ(TakeMessages(), "");
}

// Writes the object into a text stream and gives the text.
std::string Saved(CScriptObject& object)
{
    COStreamMem out;
    // Mode 0 selects the text form, which lets a test search the result for the script's name.
    out.SetMode(0, nullptr);
    EXPECT_TRUE(object.Write(&out, nullptr));
    const uint8_t* data = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&data, &length);
    // Copies the bytes, because the data pointer leads into the stream's own memory, which ends
    // with this function.
    return std::string(reinterpret_cast<const char*>(data), length);
}

bool Restore(CScriptObject& object, const std::string& text)
{
    // The source and the lexer are handed over by address, so they are declared before the stream
    // and outlive it.
    CSourceMem source;
    source.SetData(text.data(), text.size());
    CTextLexer lexer;
    CIStream in;
    in.OpenSource("saved", &source, &lexer, 0);
    return object.Read(&in, nullptr);
}

TEST_F(ScriptServerTest, ObjectsSaveAndRestoreTheirGlobals)
{
    SetFile(kCarPath, "variables G { int speed = 3; string tag = \"a b\"; vector v; }\n", 1);
    SetFile("DATA\\SCRIPTS\\other.script", "variables G { int speed = 3; }\n", 1);
    CScriptObject& a = NewObject();
    CScriptObject& b = NewObject();
    CScriptObject& other = NewObject();
    ASSERT_EQ(a.SetScript("car.script"), 1);
    ASSERT_EQ(b.SetScript("car.script"), 1);
    ASSERT_EQ(other.SetScript("other.script"), 1);
    a.GetGlobalBlock()->FindVariable("speed")->m_value.i = 12;
    // The space in the text checks that a string with several words comes back whole.
    a.GetGlobalBlock()->FindVariable("tag")->SetString("x y");
    const std::string saved = Saved(a);
    EXPECT_NE(saved.find("car.script"), std::string::npos) << saved;
    ASSERT_TRUE(Restore(b, saved)) << saved << TakeMessages();
    EXPECT_EQ(b.GetGlobalBlock()->FindVariable("speed")->m_value.i, 12);
    EXPECT_STREQ(b.GetGlobalBlock()->FindVariable("tag")->m_value.s, "x y");

    // The saved text holds three variables and other.script declares one, so the restore fails on
    // the count.
    EXPECT_FALSE(Restore(other, saved));
    EXPECT_EQ(TakeMessages(), "CGlobalBlock::Init(): global variables number mismatch\n");
    CScriptObject& bare = NewObject();
    // An object without a script can be saved and restored too; only globals that have no script
    // to go into are refused.
    const std::string plain = Saved(bare);
    EXPECT_TRUE(Restore(bare, plain)) << plain;
    EXPECT_FALSE(Restore(bare, saved));
    EXPECT_NE(TakeMessages().find("no script to restore them into"), std::string::npos);
}

TEST_F(ScriptServerTest, GlobalPathsReadAndWriteVariables)
{
    SetFile(kCarPath, "variables G { int speed = 3; vector v; }\n", 1);
    CScriptObject& a = NewObject();
    ASSERT_EQ(a.SetScript("car.script"), 1);
    // The tuple is a view of the caller's array. Each call overwrites the path before it, and a
    // path may have at most as many names as the array has items, here three.
    auto path_of = [](t_item* items, std::initializer_list<const char*> names) {
        int32_t n = 0;
        for (const char* name : names) {
            items[n].tag = CNTuple::TAG_STRING;
            items[n++].value.s = name;
        }
        return CNTuple(items, n);
    };
    t_item items[3], value_item;
    // A view as well: value_item is filled in and changed afterwards, and the writes below see its
    // current content.
    CNTuple value(&value_item, 1);
    value_item.tag = CNTuple::TAG_INT;
    value_item.value.i = 44;
    // The leading word matches in upper case too.
    EXPECT_TRUE(a.WriteCVar(path_of(items, {"GLOBAL", "speed"}), value));
    EXPECT_EQ(a.GetGlobalBlock()->FindVariable("speed")->m_value.i, 44);
    value_item.tag = CNTuple::TAG_FLOAT;
    value_item.value.f = 2.5f;
    // A third name reaches into a custom variable, here the x of the vector. The int below has no
    // parts, so the same form fails there.
    EXPECT_TRUE(a.WriteCVar(path_of(items, {"global", "v", "x"}), value));
    auto* v = static_cast<CCustTypeVector*>(a.GetGlobalBlock()->FindVariable("v")->m_value.custom);
    EXPECT_EQ(v->x, 2.5f);
    EXPECT_FALSE(a.WriteCVar(path_of(items, {"global", "speed", "x"}), value));
    EXPECT_FALSE(a.WriteCVar(path_of(items, {"global", "none"}), value));
    t_item read_item;
    CNTuple read(&read_item, 1);
    ASSERT_TRUE(a.ReadCVar(path_of(items, {"global", "speed"}), read));
    EXPECT_EQ(read_item.value.i, 44);

    int32_t type = 0;
    EXPECT_EQ(a.GetCVarAddress(path_of(items, {"global", "speed"}), &type),
              &a.GetGlobalBlock()->FindVariable("speed")->m_value);
    EXPECT_EQ(type, MT_I);
    // The type is also an input. With MT_XO_OLD passed in, a custom variable gives the marker -1
    // instead of an address; with 0 passed in, the type comes back as MT_CT.
    type = MT_XO_OLD;
    EXPECT_EQ(a.GetCVarAddress(path_of(items, {"global", "v"}), &type), reinterpret_cast<void*>(intptr_t(-1)));
    type = 0;
    a.GetCVarAddress(path_of(items, {"global", "v"}), &type);
    EXPECT_EQ(type, MT_CT);
}

// A scene with one factory ("light") and an object collection by name.
class CStandInScene : public IScriptScene {
public:
    CBaseObject* FindObjectByName(const char* name) override
    {
        auto it = m_objects.find(name);
        return it == m_objects.end() ? nullptr : it->second.get();
    }
    // The new object belongs to the caller until AddNewObject takes it over. An unknown factory
    // name gives null.
    CBaseObject* CreateObject(const char* factory_name) override
    {
        return std::string(factory_name) == "light" ? new CBaseObject : nullptr;
    }
    // Takes ownership. An object already stored under the name would be deleted here.
    void AddNewObject(CBaseObject* object, const char* name) override { m_objects[name].reset(object); }
    std::map<std::string, std::unique_ptr<CBaseObject>> m_objects;
};

TEST_F(ScriptServerTest, ExtensionCreatesNamedSceneObjects)
{
    CStandInScene scene;
    CScriptExt* ext = Server().GetScriptExt();
    // Calls CreateSceneObject by path. The returned bool says whether the call was accepted, while
    // the result item says whether an object was created. With numeric set, the name argument is
    // tagged as an int to give the call a wrong kind.
    auto create = [ext](const char* factory, const char* name, t_item& result, int numeric = 0) {
        t_item path_item, args[2];
        path_item.tag = CNTuple::TAG_STRING;
        path_item.value.s = "CreateSceneObject";
        args[0].tag = CNTuple::TAG_STRING;
        args[0].value.s = factory;
        args[1].tag = numeric ? CNTuple::TAG_INT : CNTuple::TAG_STRING;
        args[1].value.s = name;
        CNTuple path(&path_item, 1), arg_list(args, 2), out(&result, 1);
        return ext->CVarCall(path, arg_list, out);
    };
    t_item result;
    EXPECT_TRUE(create("light", "lamp", result));
    EXPECT_EQ(result.tag, CNTuple::TAG_BOOL);
    EXPECT_EQ(result.value.i, 0);  // no current scene
    m_server_core->m_scene = &scene;
    EXPECT_TRUE(create("light", "lamp", result));
    EXPECT_EQ(result.value.i, 1);
    EXPECT_EQ(scene.m_objects.size(), 1u);
    // The name is taken, so the call is accepted but creates nothing, and the scene still holds
    // one object.
    EXPECT_TRUE(create("light", "lamp", result));
    EXPECT_EQ(result.value.i, 0);
    EXPECT_TRUE(create("nothing", "other", result));
    EXPECT_EQ(result.value.i, 0);
    EXPECT_EQ(scene.m_objects.size(), 1u);
    result.tag = CNTuple::TAG_INT;
    result.value.i = 77;
    // An argument of the wrong kind rejects the whole call, and the 77 shows that the result item
    // is not written then.
    EXPECT_FALSE(create("light", nullptr, result, 1));
    EXPECT_EQ(result.value.i, 77);
    t_item wrong;
    wrong.tag = CNTuple::TAG_STRING;
    wrong.value.s = "createsceneobject";
    CNTuple path(&wrong, 1), none(nullptr, 0), out(&result, 1);
    EXPECT_FALSE(ext->CVarCall(path, none, out));
}

}  // namespace
}  // namespace script_test
