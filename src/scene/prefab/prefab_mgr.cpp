/*
 * Loads, caches, clones and saves prefab objects. LoadObjectFromLib calls Instantiate, which
 * clones the master in m_library when the path has one; otherwise ReadPrefabObject builds the
 * object from its file and a clone of it becomes the master. SavePrefab and ResavePrefabInstance
 * write through WritePrefabFile and leave m_library alone, so a master already held goes on
 * serving the old content until ReleaseAll.
 */
#include "scene/prefab/prefab_mgr.h"

#include "core/entity/entity.h"
#include "core/server/engine_core.h"
#include "foundation/common/path_text.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/text_lexer.h"
#include "foundation/os/timer.h"
#include "foundation/perf/perf_monitor.h"
#include "scene/graph/lexer_guards.h"
#include "scene/graph/relative_path.h"
#include "scene/graph/scene.h"
#include "scene/graph/temporary_file.h"
#include "scene/object/geometry_node.h"
#include "scene/object/scene_object.h"

namespace {

// Nothing reads this variable: its initialiser is there to register the maker under the name.
[[maybe_unused]] const int g_prefab_mgr_registered = AddCoreConstructor(
    "prefab_mgr", [](CEngineCore* core, CBaseObject*) -> CBaseObject* { return new CPrefabMgr(core); });

// Switches the physics of a geometry node.
void EnablePhysics(CSceneObject* object, int on)
{
    if (auto* node = dynamic_cast<CGeometryNode*>(object))
        node->EnablePhysics(on);
}

// A copy of the source on the same scene is written under the source's factory name (the factory
// is the scene's and goes with it).
CSceneObject* Copied(CSceneObject* copy, CSceneObject* source)
{
    if (copy && copy->GetScene() == source->GetScene())
        copy->SetFactory(source->GetFactory());
    return copy;
}

// The first byte of a binarized prefab is a token kind below the blanks of the text form.
bool IsBinarized(CEngineCore* core, const std::string& file)
{
    // A file that is empty or cannot be opened counts as text; Instantiate's own open then reports
    // a missing one.
    std::unique_ptr<CIStream> probe = core->CreateIStream(file.c_str(), 1, 0);
    unsigned char first = 0;
    return probe && probe->Read(&first, 1) && first >= TK_INTEGER && first <= TK_LBRACE;
}

// The core's "verbose" script variable (one that cannot be read counts as set).
bool Verbose(CEngineCore* core) { return core->GetScriptVar(CSV_VERBOSE).AsInt() != 0; }

}  // namespace

CPrefabMgr::~CPrefabMgr()
{
    if (!m_library.empty()) {
        Error("%s: %d prefab(s) still loaded", "CPrefabMgr::~CPrefabMgr", int(m_library.size()));
        for (const auto& [path, entry] : m_library) {
            const char* name = entry.master->GetPrefabName();
            Error("\"%s\" %d ref_cnt", name ? name : "", entry.count);
        }
    }
    ReleaseAll();
}

void* CPrefabMgr::QueryInterface(uint32_t crc, uint32_t code)
{
    if (void* iface = AnswerCoreIface<CPrefabMgrIface>(this, crc, code))
        return iface;
    return CBaseObject::QueryInterface(crc, code);
}

CBaseObject* CPrefabMgr::LoadPrefab(CBaseObject* scene, const char* name, uint32_t flags)
{
    auto* owner = dynamic_cast<CScene*>(scene);
    return owner ? LoadObjectFromLib(owner, name, int(flags & 1)) : nullptr;
}

// Each master is deleted through its unique_ptr. Objects already handed out are not in the map and
// stay, but the counts go, and the next request of a path reads its file again.
void CPrefabMgr::ReleaseAll() { m_library.clear(); }

CSceneObject* CPrefabMgr::LoadObjectFromLib(CScene* scene, const char* path, int fallback)
{
    CV_PERF_MONITOR("LoadObjectFromLib", nullptr);
    if (!scene || !path || !m_core)
        return nullptr;
    const double started = GetTimeSec();
    // Fallback works at two levels. Instantiate itself swaps in the placeholder when the file
    // cannot be opened; the second call covers a file that opens but yields no object, and a
    // failed clone. It passes 0, so a placeholder that cannot be opened is not tried again.
    CSceneObject* object = Instantiate(scene, path, fallback);
    if (!object && fallback)
        object = Instantiate(scene, kPlaceholder, 0);
    if (!object)
        return nullptr;
    if (Verbose(m_core))
        Log("LoadObjectFromLib(): \"%s\" took %.6f second(s)", path, GetTimeSec() - started);
    return object;
}

std::string CPrefabMgr::PrefabFile(const char* path) const
{
    if (!StaysInFolder(path))
        return "";
    const t_path_parts parts = SplitPath(path);
    // "SYSTEM\PREFAB_NOT_LOADED.DEF" becomes DATA\PREFABS\SYSTEM\PREFAB_NOT_LOADED.def under the
    // root. Nothing is put between dir and name, so dir must bring its own trailing separator.
    return JoinRootPath(m_core->GetRootDir(), (std::string(kFolder) + "\\" + parts.dir + parts.name + ".def").c_str());
}

CSceneObject* CPrefabMgr::Instantiate(CScene* scene, const char* path, int fallback)
{
    // The key is the path exactly as given, so two spellings of one file get two masters and two
    // counts.
    auto found = m_library.find(path);
    if (found != m_library.end()) {
        CSceneObject* master = found->second.master.get();
        CSceneObject* clone = Copied(master->Clone(scene, 0), master);
        if (!clone)
            return nullptr;
        ++found->second.count;
        // Masters are kept with physics off and SO_PREFAB_MASTER set; an object handed out must
        // have neither.
        EnablePhysics(clone, 1);
        clone->SetFlags(clone->GetFlags() & ~uint32_t(SO_PREFAB_MASTER));
        return clone;
    }
    std::string file = PrefabFile(path);
    std::unique_ptr<CIStream> stream =
        file.empty() ? nullptr : m_core->CreateIStream(file.c_str(), IsBinarized(m_core, file), 0);
    if (!stream) {
        Error("Cannot open file \"%s\"", file.empty() ? path : file.c_str());
        if (!fallback)
            return nullptr;
        // path stays the requested one, so the placeholder's object is named and stored under it,
        // and later requests clone it without trying the file again until ReleaseAll.
        file = PrefabFile(kPlaceholder);
        stream = m_core->CreateIStream(file.c_str(), IsBinarized(m_core, file), 0);
        if (!stream) {
            Error("Cannot open file \"%s\"", file.c_str());
            return nullptr;
        }
    }
    CSceneObject* object = ReadPrefabObject(scene, stream.get(), file);
    stream.reset();
    if (!object)
        return nullptr;
    object->SetName(SplitPath(path).name.c_str());
    object->SetFlags(object->GetFlags() | SO_PREFAB_INSTANCE);
    object->SetPrefabName(path);
    object->OnLoaded();
    object->PostSceneLoad();
    if (CEntity* entity = object->GetEntity())
        entity->ClearLinks();
    // Cloned last, so the master copies an object that has been named, loaded and cleared of its
    // entity links. If the clone fails, the object is still handed out, but the path gets no entry
    // and the next request reads the file again.
    std::unique_ptr<CSceneObject> master(Copied(object->Clone(scene, 0), object));
    if (master) {
        EnablePhysics(master.get(), 0);
        master->SetFlags(master->GetFlags() | SO_PREFAB_MASTER);
        m_library[path] = t_entry{std::move(master), 1};
    }
    return object;
}

CSceneObject* CPrefabMgr::ReadPrefabObject(CScene* scene, CIStream* stream, const std::string& file)
{
    CLexerGuard lexer(stream);
    CToken version = stream->NextToken();
    CToken factory = version.kind == TK_INTEGER ? stream->NextToken() : CToken();
    // The name and version are copied out before Clear gives up the tokens.
    const std::string factory_name = factory.kind == TK_STRING && factory.text ? factory.text : "";
    const bool parsed = version.kind == TK_INTEGER && factory.kind == TK_STRING;
    const int32_t format = version.value.i;
    version.Clear();
    factory.Clear();
    if (!parsed) {
        Error("Error parsing \"%s\"", file.c_str());
        return nullptr;
    }
    CBaseObject* made = scene->CreateByFactory(factory_name.c_str());
    auto* object = dynamic_cast<CSceneObject*>(made);
    if (!object) {
        // made may be an object of another kind, which has no other owner here; deleting null does
        // nothing.
        delete made;
        Error("Cannot create CSceneObject(\"%s\")", factory_name.c_str());
        return nullptr;
    }
    stream->PushVersion(format);
    // The result is held so that the pushed version is popped on failure as well.
    const int read = object->Init(stream);
    stream->PopVersion();
    if (!read) {
        delete object;
        return nullptr;
    }
    return object;
}

int CPrefabMgr::SavePrefab(CSceneObject* object, const char* path)
{
    const std::string file = object && m_core ? PrefabFile(path) : "";
    return file.empty() ? (Error("Cannot write to file \"%s\"", path ? path : ""), 0) : WritePrefabFile(object, file);
}

int CPrefabMgr::ResavePrefabInstance(CSceneObject* object)
{
    if (!object || !(object->GetFlags() & SO_PREFAB_INSTANCE))
        return 1;
    const char* name = object->GetPrefabName() ? object->GetPrefabName() : "";
    // Tested before SavePrefab so that a name leaving the folder is reported as one that cannot be
    // opened.
    if (!StaysInFolder(name)) {
        Error("Cannot open file \"%s\"", name);
        return 0;
    }
    return SavePrefab(object, name);
}

int CPrefabMgr::WritePrefabFile(CSceneObject* object, const std::string& file)
{
    const char* factory = object->GetFactoryName();
    // Version, factory name, record: ReadPrefabObject reads them back in this order, so both must
    // change together. The first failed write stops the chain, and an object without a factory
    // name never starts a file.
    const int written = factory && WriteThroughTemporary(file, 1, [&](COStream* stream) {
                            return stream->WriteInt(kFileVersion) && stream->WriteString(factory) &&
                                   object->WriteRecord(stream);
                        });
    if (!written)
        Error("Cannot write to file \"%s\"", file.c_str());
    return written;
}

void CPrefabMgr::MoveMastersToLayer(CLayer* from, CLayer* to)
{
    if (!from || !to)
        return;
    for (auto& [path, entry] : m_library) {
        if (entry.master->GetLayer() == from)
            entry.master->SetLayer(to);
    }
}

int32_t CPrefabMgr::GetRefCount(const char* path) const
{
    // A null path must not reach find, which would build a std::string from it.
    auto found = path ? m_library.find(path) : m_library.end();
    return found == m_library.end() ? 0 : found->second.count;
}

CSceneObject* CPrefabMgr::GetMaster(const char* path) const
{
    auto found = path ? m_library.find(path) : m_library.end();
    // The library keeps ownership: the pointer is good only until ReleaseAll.
    return found == m_library.end() ? nullptr : found->second.master.get();
}
