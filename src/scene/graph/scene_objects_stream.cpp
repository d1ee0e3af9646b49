// The object store's sections of the scene file: "scene_objects" and
// "xref_objects".
#include "core/core_imports.h"
#include "core/events/core_event.h"
#include "core/server/engine_core.h"
#include "foundation/os/ui.h"
#include "scene/graph/lexer_guards.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_objects.h"
#include "scene/object/geometry_node.h"
#include "scene/object/scene_object.h"
#include "scene/prefab/prefab_mgr.h"

#include <strings.h>

#include <algorithm>
#include <chrono>

namespace {

// The core's "verbose" script variable (one that cannot be read counts as set).
bool Verbose(CScene* scene)
{
    // Without a core the answer is false, so nothing extra is logged.
    CEngineCore* core = scene->GetCore();
    return core && core->GetScriptVar(CSV_VERBOSE).AsInt() != 0;
}

// The next token when it is an INTEGER → true.
bool NextInteger(CIStream* stream, int32_t* value)
{
    // The value is copied out before Clear, which runs for a token of the wrong kind too. On
    // failure *value is left as it was.
    CToken token = stream->NextToken();
    const bool ok = token.kind == TK_INTEGER;
    if (ok)
        *value = token.value.i;
    token.Clear();
    return ok;
}

}  // namespace

// Takes over the object: it may be deleted here, so callers must not touch it afterwards. Without
// ask, a held name raises no question and AddObject renames the newcomer.
void CSceneObjects::InsertLoaded(CSceneObject* object, int ask)
{
    object->SetFlags(object->GetFlags() | SO_JUST_LOADED);
    CSceneObject* held = ask ? ObjectForName(object->GetName()) : nullptr;
    if (held) {
        if (!QuestionBox("Replace object \"%s\" ?", object->GetName())) {
            delete object;
            return;
        }
        // The old object must be out of the store before AddObject runs, or the new one would find
        // its name taken and be given a number instead of replacing it.
        held->UnmapFromSubdivision(held);
        RemoveObject(held);
        delete held;
    }
    AddObject(object);
    // Links are established only once the object is stored under its final name.
    object->EstablishSceneLinks();
}

// Reads pairs of a factory name and an object record until the closing brace. Each object is
// stored as soon as its record is read, so a later error does not undo the earlier ones.
int CSceneObjects::Init(CIStream* stream, int ask)
{
    CLexerGuard lexer(stream);
    if (CEngineCore* core = m_scene->GetCore()) {
        CCoreEvent loading(CE_LOADING_PROGRESS);
        core->PostEvent(&loading);
    }
    CToken token = stream->NextToken();
    bool ok = token.kind == TK_LBRACE;
    while (ok) {
        token.Clear();
        token = stream->NextToken();
        if (token.kind == TK_RBRACE) {
            token.Clear();
            return 1;
        }
        if (token.kind != TK_STRING) {
            ok = false;
            break;
        }
        // This points into the token's text, so the token is cleared only at the start of the next
        // round or after the loop, once the name is no longer needed.
        const char* factory = token.text ? token.text : "";
        if (Verbose(m_scene))
            Log("Loading object, factory %s", factory);
        // The factory may make something that is not a scene object; the cast then gives null and
        // the made object is deleted through its base pointer. Deleting null, when nothing was
        // made, does nothing.
        CBaseObject* made = m_scene->CreateByFactory(factory);
        CSceneObject* object = dynamic_cast<CSceneObject*>(made);
        if (!object) {
            delete made;
            Error("Cannot create factory(\"%s\") object", factory);
            continue;  // its record is not skipped: the next token fails the section
        }
        if (!object->Init(stream)) {
            delete object;
            ok = false;
            break;
        }
        if (Verbose(m_scene))
            Log("Object \"%s\" loaded", object->GetName() ? object->GetName() : "");
        InsertLoaded(object, ask);
    }
    token.Clear();
    Error("%s: syntax error", "CSceneObjects::Init");
    return 0;
}

int CSceneObjects::Write(COStream* stream, int models_only, int binarized_models, int selected_only)
{
    std::vector<CSceneObject*> objects;
    CollectObjects(&objects, 0);
    // Sorts a copy, so the store's own order is untouched. Objects of equal kind and sub-kind keep
    // the order they were added in, which makes the output repeatable.
    std::stable_sort(objects.begin(), objects.end(), [](CSceneObject* a, CSceneObject* b) {
        const int kind_a = a->GetSceneObjectType(), kind_b = b->GetSceneObjectType();
        return kind_a != kind_b ? kind_a < kind_b : a->GetHelperType() < b->GetHelperType();
    });
    COutLexerGuard lexer(stream);
    if (!stream->Printf("\"scene_objects\"\n") || !stream->Printf("{\n"))
        return 0;
    for (CSceneObject* object : objects) {
        const uint32_t sys = object->GetSysFlags();
        // Prefab instances are left to WriteXRefObjects, which picks them by the same flag.
        if ((sys & SCENE_OBJECT_DONT_SAVE) || (object->GetFlags() & SO_PREFAB_INSTANCE) ||
            (selected_only && !(sys & SCENE_OBJECT_SELECTED)))
            continue;
        const char* name = object->GetName() ? object->GetName() : "";
        if (!stream->IsBinary() && object->GetSceneObjectType() == 0 && object->GetHelperType() == 2) {
            InfoBox("WARNING: terrain object \"%s\" cannot be serialized in ASCII mode. Node will not save.", name);
            continue;
        }
        // Starts as success, so that with models_only an object that is not an animated model is
        // passed over without failing the section.
        int written = 1;
        if (models_only) {
            auto* model = object->IsAnimatedModel() ? dynamic_cast<CGeometryNode*>(object) : nullptr;
            if (model)
                written = model->WriteModelRef(stream, binarized_models);
        } else {
            // An object without a factory name fails the whole write, since Init could not create
            // it again from the file.
            const char* factory = object->GetFactoryName();
            written = factory && stream->Printf("\"%s\"\n", factory) && object->WriteRecord(stream);
            if (written && Verbose(m_scene))
                Log("Object \"%s\" serialized", name);
        }
        if (!written) {
            Error("error saving scene objects");
            return 0;
        }
    }
    return stream->Printf("}\n");
}

// Collects the instances first because their count is written ahead of the records. They go out in
// store order, without the sorting that Write does.
int CSceneObjects::WriteXRefObjects(COStream* stream, int selected_only)
{
    std::vector<CSceneObject*> instances;
    for (CSceneObject* object : m_order) {
        if ((object->GetFlags() & SO_PREFAB_INSTANCE) && !(object->GetSysFlags() & SCENE_OBJECT_DONT_SAVE) &&
            (!selected_only || (object->GetSysFlags() & SCENE_OBJECT_SELECTED)))
            instances.push_back(object);
    }
    COutLexerGuard lexer(stream);
    if (!stream->Printf("2\n%d\n", static_cast<int>(instances.size())))
        return 0;
    for (CSceneObject* object : instances) {
        const char* prefab = object->GetPrefabName() ? object->GetPrefabName() : "";
        if (!stream->Printf("\"%s\"\n", prefab) || !object->WritePrefabInstance(stream))
            return 0;
    }
    return 1;
}

// Each record is handled in a fixed order: load the prefab, note the layer it brought, apply the
// instance record, dissolve that layer, store the object. A failure returns 0 and leaves the
// instances stored before it in the scene.
int CSceneObjects::ReadXRefObjects(CIStream* stream, int ask)
{
    CLexerGuard lexer(stream);
    int32_t version = 0, count = 0;
    if (!NextInteger(stream, &version) || !NextInteger(stream, &count))
        return 0;
    const auto start = std::chrono::steady_clock::now();
    CEngineCore* core = m_scene->GetCore();
    CPrefabMgrIface* prefabs = core ? core->GetPrefabMgr() : nullptr;
    for (int32_t i = 0; i < count; ++i) {
        CToken token = stream->NextToken();
        // The text is copied because the token is cleared before the path is used.
        const std::string path = token.kind == TK_STRING && token.text ? token.text : "";
        const bool named = token.kind == TK_STRING;
        token.Clear();
        // The missing manager is noticed only here, so a section with a count of 0 still reads
        // successfully without one.
        if (!named || !prefabs)
            return 0;
        // Counted before loading so that a layer added by the prefab shows as a difference: 3
        // before and 4 after means the prefab brought its own. The layer is then taken from the
        // object before InitPrefabInstance, whose record may move the object elsewhere.
        const int32_t layers = m_scene->GetLayerCount();
        CBaseObject* loaded = prefabs->LoadPrefab(m_scene, path.c_str(), 1);
        CSceneObject* object = dynamic_cast<CSceneObject*>(loaded);
        if (!object) {
            delete loaded;
            return 0;
        }
        // A prefab file that brought its own layer: its masters move to the default layer and the
        // layer goes (an instance its record left there moves to the default layer too).
        CLayer* own_layer = m_scene->GetLayerCount() != layers ? object->GetLayer() : nullptr;
        if (!object->InitPrefabInstance(stream)) {
            delete object;
            return 0;
        }
        // A layer with the default name, in whatever letter case, is kept. Any other is emptied of
        // the masters and of this instance before DeleteLayer, so that neither is on it when it
        // goes.
        if (own_layer && strcasecmp(own_layer->GetName(), CLayerManager::kDefaultLayer) != 0) {
            if (auto* masters = dynamic_cast<CPrefabMgr*>(prefabs))
                masters->MoveMastersToLayer(own_layer, m_scene->GetLayer(CLayerManager::kDefaultLayer));
            if (object->GetLayer() == own_layer)
                object->SetLayer(m_scene->GetDefaultLayer());
            m_scene->DeleteLayer(own_layer, m_scene);
        }
        // Stored last, when the instance's layer is settled; with ask the user may still decline
        // it, and it is deleted.
        InsertLoaded(object, ask);
    }
    // The steady clock is not moved by changes of the system time. The count logged is the number
    // of records read, including instances the user declined.
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    Log("%d prefab(s) loaded in %.3f second(s)", count, elapsed.count());
    return 1;
}
