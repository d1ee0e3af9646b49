// CScene's scene file: the header, the sections framed for their owners, the
// post-load steps of a read, and the links bound after a load.
#include "scene/graph/scene.h"

#include "core/attribute/attr_set.h"
#include "core/server/engine_core.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/kernel/assert.h"
#include "foundation/os/timer.h"
#include "foundation/os/ui.h"
#include "game/base/game_base.h"
#include "physics/iface/phys_ctx.h"
#include "scene/graph/lexer_guards.h"
#include "scene/graph/scene_objects.h"
#include "scene/lighting/light_env.h"
#include "scene/object/scene_object.h"
#include "scene/object/soundscape.h"
#include "scene/scene_imports.h"
#include "scene/subdivision/scene_subdivision.h"

#include <strings.h>

#include <cstring>
#include <ctime>

namespace {

// Reads the next token → true when it has the kind; a STRING's text goes to *text, an
// INTEGER's value to *value.
bool NextSceneToken(CIStream* stream, int kind, std::string* text = nullptr, int32_t* value = nullptr)
{
    // The text is copied into the caller's string before Clear, since the token's own pointer is
    // not to be used afterwards. A token of the wrong kind is consumed and cleared too, so a
    // caller cannot try it again as another kind.
    CToken token = stream->NextToken();
    const bool ok = token.kind == kind;
    if (ok && text && token.text)
        *text = token.text;
    if (ok && value)
        *value = token.value.i;
    token.Clear();
    return ok;
}

// A text-form comment line; binarized streams carry none.
bool Comment(COStream* stream, const char* text)
{
    // A binarized stream yields true with nothing written, so a comment can stand in an && chain
    // of writes without ending it.
    return stream->IsBinary() || stream->Printf("// %s\n", text);
}

// Case is ignored, so "Scene_Water" in a file selects the same section as "scene_water".
bool Named(const std::string& name, const char* section) { return !strcasecmp(name.c_str(), section); }

int OnLoadedHook(CSceneObject* object) { return object->OnLoaded(); }
// PostSceneLoad has no result to pass on; the fixed 1 only gives it the hook signature that
// ForJustLoaded takes.
int PostSceneLoadHook(CSceneObject* object)
{
    object->PostSceneLoad();
    return 1;
}

}  // namespace

// A null stream gives 0, which the section loop passes up as a syntax error.
int SkipSection(CIStream* stream) { return stream && SkipTokenBlock(stream) ? 1 : 0; }

// Without a core, or with a current game that is not a CGameBase, the message is dropped, so a
// load also runs with nobody listening.
void CScene::NotifyProgress()
{
    CEngineCore* core = GetCore();
    if (auto* game = core ? dynamic_cast<CGameBase*>(core->GetCurrentGame()) : nullptr)
        game->OnGameMessage(kLoadProgressMessage, 0);
}

// Writes the header block in braces, then the sections, then the end mark that ReadSections stops
// at. A failed header ends the write at once, while a failed section still gets its end mark and
// shows only in the result.
int CScene::Write(COStream* stream, int32_t models_only, int32_t binarized_models, int32_t selected_only)
{
    if (!stream || !m_objects)
        return 0;
    char date[64] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    asctime_r(&local, date);
    // asctime_r ends its text with a newline. Comment adds its own, so this one is cut to keep the
    // date on a single comment line.
    if (char* newline = std::strchr(date, '\n'))
        *newline = 0;
    {
        COutLexerGuard lexer(stream, false);
        // ReadHeader takes the tokens in exactly this order: brace, name, info, flags, version,
        // settings, header value, then the layers and the closing brace. A field added or moved
        // here needs the same change there, with a version test if older files lack it.
        const bool header = stream->Printf("{\n") && Comment(stream, date) && Comment(stream, "scene name") &&
                            stream->WriteString(m_name.c_str()) && Comment(stream, "scene info") &&
                            stream->WriteString(m_info.c_str()) && Comment(stream, "scene flags") &&
                            stream->Printf("0x%08X\n", m_flags) && Comment(stream, "version") &&
                            stream->WriteInt(kWrittenVersion) && m_settings->Write(stream, 0) &&
                            stream->Printf("%d \n", m_header_value);
        if (!header || !WriteLayers(stream, selected_only) || !stream->Printf("}\n"))
            return 0;
    }
    const int written = WriteSections(stream, models_only, binarized_models, selected_only);
    COutLexerGuard lexer(stream, false);
    return stream->WriteString("scene_end") && written ? 1 : 0;
}

// The result covers the external references, the objects, the blend map and the water. The decal,
// light map, proxy and simulation sections are written when their owner exists and do not affect
// it.
int CScene::WriteSections(COStream* stream, int32_t models_only, int32_t binarized_models, int32_t selected_only)
{
    int written = stream->WriteString("xref_objects") && m_objects->WriteXRefObjects(stream, selected_only);
    // The call stands before "&& written" so that it runs even after an earlier section has
    // failed; the other way round, one failure would suppress the sections behind it.
    written = m_objects->Write(stream, models_only, binarized_models, selected_only) && written;
    if (m_decals)
        m_decals->WriteSection(stream);
    written = WriteTerrainBlendMap(stream) && written;
    if (m_light_maps)
        m_light_maps->WriteSection(stream);
    if (m_proxy) {
        COutLexerGuard lexer(stream, false);
        stream->WriteString("scene_proxy_obj") && m_proxy->WriteRecord(stream);
    }
    {
        COutLexerGuard lexer(stream, false);
        written = WriteSceneWater(stream, m_water) && written;
    }
    if (m_sim_ctx) {
        COutLexerGuard lexer(stream);
        if (stream->WriteString("scene_physsim"))
            WriteSceneSimState(m_sim_ctx.get(), stream, this);
    }
    return written;
}

// Loads a scene file, or with merge adds its content to the present scene. Bit 0 of parts asks for
// the scene objects. The result is 1 only after the post-load steps have run; those steps report
// their own failures and do not change it.
int CScene::Init(CIStream* stream, int32_t parts, int32_t merge)
{
    if (!stream || !HasHandle())
        return 0;
    if (!merge) {
        // A full load starts from an emptied scene, so a read that fails further on does not bring
        // the former content back. A merge keeps what is there, and also the scene's file name.
        Destroy();
        SetUp();
    }
    const double started = GetTimeSec();
    CV_ASSERT(!GetCore() || GetCore()->GetScene() == static_cast<CBaseObject*>(this));
    int script_loaded = 0;
    int read = 0;
    {
        CLexerGuard lexer(stream, false);
        if (!merge)
            m_file_name = stream->GetName() ? stream->GetName() : "";
        // Three outcomes: 1 goes on, 0 is a syntax error reported below, and a negative value
        // fails without that message, as for a version that ReadHeader has already reported.
        read = ReadHeader(stream, merge, &script_loaded);
        if (read > 0) {
            read = ReadSections(stream, parts, merge, started);
            // ReadHeader leaves its version pushed only when it returns 1 and pops it itself on
            // later failures, so the matching pop belongs in this branch alone.
            stream->PopVersion();
        }
    }
    if (read == 0)
        Error("%s: syntax error", "CScene::Init");
    if (read <= 0)
        return 0;
    RunPostLoadSteps(merge, script_loaded, started);
    return 1;
}

int CScene::ReadHeader(CIStream* stream, int32_t merge, int* script_loaded)
{
    std::string name, info;
    int32_t flags = 0, version = 0;
    // The fields go into locals first, because a merge must read them past but may not overwrite
    // the scene's own name, info and flags.
    if (!NextSceneToken(stream, TK_LBRACE) || !NextSceneToken(stream, TK_STRING, &name) || !NextSceneToken(stream, TK_STRING, &info) ||
        !NextSceneToken(stream, TK_INTEGER, nullptr, &flags) || !NextSceneToken(stream, TK_INTEGER, nullptr, &version))
        return 0;
    // Tested before the version is pushed or a scene field is set, so this exit has nothing to
    // undo. Both limits are inclusive.
    if (version < kOldestVersion || version > kWrittenVersion) {
        const char* format = version < kOldestVersion ? "Scene version is %d. At least version %d is needed"
                                                      : "Scene version is %d. At most version %d is read";
        const int32_t limit = version < kOldestVersion ? kOldestVersion : kWrittenVersion;
        InfoBox(format, version, limit);
        Error(format, version, limit);
        return -1;
    }
    if (!merge) {
        m_name = name;
        m_info = info;
        m_flags = uint32_t(flags);
    }
    m_version = version;
    stream->PushVersion(version);
    Log("%s: scene version is %d", "CScene::Init", version);
    // A merge still has to consume the file's settings to reach what follows them. They land in
    // this set, which is gone when the function returns, and the scene's settings stay as they
    // were.
    CAttributeSet merged(this, nullptr, "", 0);
    int ok = (merge ? merged.Read(stream) : m_settings->Read(stream)) ? 1 : 0;
    if (ok && !merge) {
        // The old subdivision is destroyed before its successor is created; with the second reset
        // alone, both would exist for a moment.
        m_subdivision.reset();
        m_subdivision.reset(dynamic_cast<CSceneSubdivision*>(GetCore() ? GetCore()->CreateObject("scene_subdiv_daabb")
                                                                       : nullptr));
        CV_ASSERT(m_subdivision);
        m_sim_ctx.reset();
        MakeSimCtx();
    }
    int32_t header_value = 0;
    // Files below version 6 have no such number. A version 5 header goes from the settings
    // straight to the layers, and a full load then stores 0.
    if (ok && version >= 6)
        ok = NextSceneToken(stream, TK_INTEGER, nullptr, &header_value);
    if (ok && !merge)
        m_header_value = header_value;
    ok = ok && ReadLayers(stream);
    // A merge leaves *script_loaded at the caller's 0, so the post-load steps do not run the
    // script's "OnLoaded" again.
    if (ok && !merge)
        *script_loaded = LoadSceneScript();
    // Marks still on objects from before are taken off ahead of the sections, so the post-load
    // hooks do not treat those objects as new.
    if (ok)
        ClearJustLoaded();
    if (ok && NextSceneToken(stream, TK_RBRACE))
        return 1;
    stream->PopVersion();
    return 0;
}

// Alternates section names and bodies until "scene_end" or the end of the stream; both count as
// success. Anything but a string where a name belongs gives 0.
int CScene::ReadSections(CIStream* stream, int32_t parts, int32_t merge, double started)
{
    for (;;) {
        CToken token = stream->NextToken();
        const int kind = token.kind;
        const std::string name = kind == TK_STRING && token.text ? token.text : "";
        token.Clear();
        if (kind == TK_EOF || (kind == TK_STRING && Named(name, "scene_end")))
            return 1;
        if (kind != TK_STRING)
            return 0;
        const int read = ReadSection(stream, name.c_str(), parts, merge);
        if (read <= 0)
            return read;
        // The bit is tested again because a skipped section also returns 1. The time runs from the
        // start of Init, header included.
        if (Named(name, "scene_objects") && (parts & 1))
            Log("%d scene object(s) loaded in %3.3f second(s)", m_objects->GetObjectCount(), GetTimeSec() - started);
        NotifyProgress();
    }
}

// The body has to be consumed even with no owner, or its first token would be taken for the next
// section's name. The skipper's result is passed on, so a body that cannot be skipped still fails
// the load.
int CScene::SkipAbsentSection(CIStream* stream, const char* name, int (*skip)(CIStream*))
{
    Log("%s: section \"%s\" skipped: the scene has no owner for it", "CScene::Init", name);
    return skip(stream);
}

// The name is already consumed and the stream stands at the body, which the chosen branch must
// read to its end. The result follows Init's convention: positive goes on, 0 is a syntax error,
// negative fails without that message. An unknown name gives 0 and ends the load.
int CScene::ReadSection(CIStream* stream, const char* name, int32_t parts, int32_t merge)
{
    const std::string section = name;
    if (Named(section, "xref_objects"))
        return m_objects->ReadXRefObjects(stream, merge);
    if (Named(section, "scene_objects")) {
        if (!(parts & 1))
            return SkipSection(stream);
        return m_objects->Init(stream, merge) ? 1 : -1;
    }
    if (Named(section, "scene_decals"))
        return m_decals ? m_decals->ReadSection(stream, merge) : SkipAbsentSection(stream, name, SkipDecalSection);
    if (Named(section, "scene_lmaps"))
        return m_light_maps ? m_light_maps->ReadSection(stream, merge) : SkipAbsentSection(stream, name, SkipLightMapSection);
    if (Named(section, "terrain_blendmap"))
        return ReadTerrainBlendMap(stream);
    if (Named(section, "scene_water")) {
        // A merged file keeps the water of the scene it is merged into.
        t_scene_water merged;
        return ReadSceneWater(stream, merge ? &merged : &m_water, this) ? 1 : -1;
    }
    if (Named(section, "scene_physsim"))
        return m_sim_ctx ? ReadSceneSimState(m_sim_ctx.get(), stream, this) : SkipAbsentSection(stream, name);
    if (Named(section, "scene_proxy_obj")) {
        if (!merge && m_proxy)
            return m_proxy->Init(stream);
        // With no proxy, or in a merge, the record is read into a throwaway object just to move
        // the stream past it. If that object cannot be made, read is 0 and the load fails.
        CHelperObject* temporary = NewSceneObject<CHelperObject>(this);
        const int read = temporary && temporary->Init(stream);
        delete temporary;
        return read;
    }
    Error("%s: unknown field \"%s\"", "CScene::Init", name);
    return 0;
}

void CScene::ClearJustLoaded() { ForJustLoaded(nullptr); }

// Works on a list gathered up front: objects that a hook adds are not visited in this pass, and a
// hook must not delete an object still ahead in the list. A null hook takes the mark off instead.
int CScene::ForJustLoaded(int (*hook)(CSceneObject*))
{
    std::vector<CSceneObject*> objects;
    m_objects->CollectObjects(&objects, 0);
    int all = 1;
    for (CSceneObject* object : objects) {
        if (!(object->GetFlags() & SO_JUST_LOADED))
            continue;
        // The hook is called before its result is folded in, so one failure does not keep the
        // remaining objects from their call.
        if (hook)
            all &= hook(object) ? 1 : 0;
        else
            object->SetFlags(object->GetFlags() & ~uint32_t(SO_JUST_LOADED));
    }
    return all;
}

void CScene::RunPostLoadSteps(int32_t merge, int script_loaded, double started)
{
    // Links come first, so that OnLoaded finds parents and reference targets already resolved.
    ResolveSceneLinks();
    if (!ForJustLoaded(OnLoadedHook))
        Error("Deserialization failed !");
    NotifyProgress();
    Log("Scene loaded in %3.3f second(s)", GetTimeSec() - started);
    // The AI's waypoint set: the object of that name that answers as one.
    m_waypoints = CObjRef();
    CSceneObject* named = ObjectForName("ai_waypoints");
    // The name alone is not enough: an object that does not answer the interface leaves the
    // reference empty, as reset above, and the load goes on.
    if (IAIWaypointSet* waypoints = QueryCoreIface<IAIWaypointSet>(named)) {
        m_waypoints = CObjRef(*named->GetSceneObjectRef());
        for (int i = 0, count = waypoints->GetWaypointCount(); i < count; ++i)
            waypoints->PrepareWaypoint(i);
    } else {
        Error("No AI-waypoints present");
    }
    NotifyProgress();
    if (!merge && m_ai_sectors) {
        const double build_started = GetTimeSec();
        m_ai_sectors->AfterLoad();
        Log("AI-sectors subdiv build took %.3f second(s)", GetTimeSec() - build_started);
    }
    // An object of this name already in the scene, as may be the case in a merge, keeps a second
    // one from being made.
    if (!ObjectForName(CSoundscape::kName)) {
        if (auto* soundscape = dynamic_cast<CSoundscape*>(CreateByFactory(CSoundscape::kName))) {
            Log("Creating soundscape");
            soundscape->SetName(CSoundscape::kName);
            // Built from the scene on every load: a save does not carry it.
            soundscape->SetSysFlags(soundscape->GetSysFlags() | SCENE_OBJECT_DONT_SAVE);
            if (!soundscape->BuildObstructions())
                soundscape->Error("error building soundscape");
            // A refused object has no owner, so it is deleted here.
            if (!m_objects->AddObject(soundscape))
                delete soundscape;
        }
    }
    // A level whose samples cannot be placed in a tree loads without one: its objects then find no
    // sample, and the level stays playable.
    if (CLightEnv* env = GetLightEnv(); env && !env->RebuildSampleTree())
        Error("%s: the light-environment sample tree cannot be built", "CScene::Init");
    NotifyProgress();
    ForJustLoaded(PostSceneLoadHook);
    NotifyProgress();
    // A merge leaves gravity and environment alone, as the merged file's settings were dropped in
    // ReadHeader. In a full load both are set before Prepare and the zero-length step.
    if (!merge && m_sim_ctx) {
        const Vec3 gravity(m_settings->GetFloat("Physics\\gravity-x"), m_settings->GetFloat("Physics\\gravity-y"),
                           m_settings->GetFloat("Physics\\gravity-z"));
        m_sim_ctx->SetGravity(&gravity);
        m_sim_ctx->SetEnvironment(m_settings->GetFloat("Physics\\environment density"),
                                  m_settings->GetFloat("Physics\\environment viscosity"));
        m_sim_ctx->Prepare();
        int stepped = 0;
        m_sim_ctx->Step(0.0f, &stepped);
    }
    if (m_light_maps)
        m_light_maps->AfterLoad();
    NotifyProgress();
    if (CEngineCore* core = GetCore())
        core->LoadDeferredTextures(0);
    NotifyProgress();
    if (auto* actuators = QueryCoreIface<CActuatorMgrIface>(m_actuators.get()))
        actuators->ConvertLegacyActuators();
    NotifyProgress();  // the actuators' finished load
    // The marks had to last until here, since both hook passes above select their objects by them.
    ClearJustLoaded();
    // Built before the script event, so the script's handler finds it in place; validated after
    // the event, so that what the handler changed is covered too.
    if (m_subdivision)
        m_subdivision->Build();
    if (script_loaded)
        RunSceneScriptEvent("OnLoaded", nullptr);
    if (m_subdivision && !m_subdivision->Validate()) {
        // The box only while editing: a designer can mend the level, a player cannot.
        if (CEngineCore* core = GetCore(); core && core->GetScriptVar(CSV_EDITOR_MODE).AsInt() > 0)
            InfoBox("ERROR: Invalid scene spatial subdivision !");
        Error("%s: invalid scene subdivision", "CScene::Init");
    }
    // The renderer back end and the sound system forget what they kept of the scene before.
    if (CEngineCore* core = GetCore())
        core->ResetComponentState();
}

void CScene::ResolveSceneLinks()
{
    std::vector<CSceneObject*> objects;
    m_objects->CollectObjects(&objects, 0);
    for (CSceneObject* object : objects) {
        const char* parent_name = object->GetParentName();
        // No parent name means the object was stored without a parent, and there is nothing to
        // link.
        if (!parent_name || !*parent_name)
            continue;
        const char* name = object->GetName() ? object->GetName() : "";
        if (CSceneObject* parent = object->GetParent()) {
            Error("object \"%s\" already has parent \"%s\"", name, parent->GetName() ? parent->GetName() : "");
            continue;
        }
        const std::string wanted = parent_name;
        CSceneObject* parent = ObjectForName(wanted.c_str());
        if (!parent) {
            InfoBox("Cannot link \"%s\" to parent \"%s\". Parent not found.", name, wanted.c_str());
            continue;
        }
        const char* node = object->GetParentNodeName();
        const std::string node_name = node ? node : "";
        // A link to itself, a cycle or a node the parent cannot bind: the object stays where it is.
        if (!parent->AddChild(object, node_name.empty() ? nullptr : node_name.c_str()))
            Error("cannot link \"%s\" to parent \"%s\" (node \"%s\"): link refused", name, wanted.c_str(),
                  node_name.c_str());
    }
    // A separate pass, so that targets are resolved only after the parent links of the whole list
    // have been tried.
    for (CSceneObject* object : objects)
        object->ResolveRefTargets();
    // The navigation nodes are not stored: their graphs list them.
    CObjList* nodes = AllocObjList();
    for (CSceneObject* object : objects)
        if (INavigGraphNodes* graph = QueryCoreIface<INavigGraphNodes>(object))
            graph->ListNodes(nodes);
    // The cast is unchecked: a graph may list only CSceneObjects in ListNodes.
    for (CBaseObject* node = nodes->First(); node; node = nodes->Next())
        static_cast<CSceneObject*>(node)->ResolveRefTargets();
    FreeObjList(nodes);
}
