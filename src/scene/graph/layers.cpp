/*
 * Maps names to layers without regard to letter case and ties each scene object to one of them by
 * plain pointer. The manager's constructor makes the default layer, because a CLayerObject takes
 * it as soon as it is built; ReadLayer then moves the object to the layer its record names, which
 * GetLayer makes if needed. Layers keep their address while the map grows or a file is read, so
 * those pointers stay good until a layer is deleted, which is why its objects go first.
 */
#include "scene/graph/layers.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/kernel/assert.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"

#include <strings.h>

#include <set>
#include <string>
#include <vector>

CRTTI CLayerObject::ms_rtti("CLayerObject", sizeof(CLayerObject), &CBaseObject::ms_rtti);
CRTTI CLayerManager::ms_rtti("CLayerManager", sizeof(CLayerManager), &CBaseObject::ms_rtti);

namespace {

// The next token when it has the kind: an INTEGER's value into *value, a STRING's text into *text.
bool Next(CIStream* stream, int kind, int32_t* value = nullptr, std::string* text = nullptr)
{
    CToken token = stream->NextToken();
    const bool ok = token.kind == kind;
    if (ok && value)
        *value = token.value.i;
    if (ok && text)
        *text = token.text ? token.text : "";
    token.Clear();
    return ok;
}

bool IsDefaultName(const char* name) { return name && strcasecmp(name, CLayerManager::kDefaultLayer) == 0; }

}  // namespace

CLayerObject::CLayerObject(CLayerManager* owner) : m_layer(owner->GetDefaultLayer()), m_owner(owner) {}

// Records below version 17 hold the name alone. From 17 on the part version comes first: part 4 is
// integer, members, name; part 2 is integer, name and one more integer, read and dropped at the
// end.
int CLayerObject::ReadLayer(CIStream* stream, int32_t record_version)
{
    int32_t part_version = 0;
    if (record_version >= 17) {
        if (!Next(stream, TK_INTEGER, &part_version))
            return 0;
        if (part_version >= 4 && !Read(stream, nullptr))
            return 0;
    }
    std::string name;
    if (!Next(stream, TK_STRING, nullptr, &name))
        return 0;
    CLayer* layer = m_owner->GetLayer(name.c_str());
    CV_ASSERT(layer != nullptr);
    SetLayer(layer);
    return part_version != 2 || Next(stream, TK_INTEGER) ? 1 : 0;
}

// Writes the form ReadLayer expects from record version 17 on. An object without a layer is saved
// under the default name, so the reader finds a string there.
int CLayerObject::WriteLayer(COStream* stream, int32_t)
{
    CLayer* layer = GetLayer();
    return stream->WriteInt(kLayerPartVersion) && Write(stream, nullptr) &&
                   stream->WriteString(layer ? layer->GetName() : CLayerManager::kDefaultLayer)
               ? 1
               : 0;
}

CLayerManager::CLayerManager(CEngineCore* core) : m_core(core) { SetDefaultLayer(); }

CLayerManager::~CLayerManager() { DeleteAllLayers(); }

CLayer* CLayerManager::GetLayer(const char* name)
{
    const std::string key = name ? name : "";
    auto found = m_layers.find(key);
    if (found != m_layers.end())
        return found->second.get();
    auto layer = std::make_unique<CLayer>();
    layer->m_name = key.c_str();
    CLayer* made = layer.get();
    m_layers.emplace(key, std::move(layer));
    Renumber();
    return made;
}

CLayer* CLayerManager::FindLayer(const char* name) const
{
    auto found = m_layers.find(name ? name : "");
    return found == m_layers.end() ? nullptr : found->second.get();
}

void CLayerManager::ListLayers(std::vector<CLayer*>* layers) const
{
    for (const auto& [name, layer] : m_layers)
        layers->push_back(layer.get());
}

CLayer* CLayerManager::SetDefaultLayer()
{
    m_default = GetLayer(kDefaultLayer);
    return m_default;
}

// Indices shift as layers come and go: with alpha, default_layer and Zoo at 0, 1 and 2, adding
// beta moves default_layer to 2 and Zoo to 3.
void CLayerManager::Renumber()
{
    int32_t index = 0;
    for (auto& entry : m_layers)
        entry.second->m_index = index++;
}

// Walks a list borrowed from the scene's pool; only objects that are a CSceneObject reach the
// visit. The list is in use until the last object, so a visit just looks or collects and leaves
// deleting to its caller, as DeleteLayer does.
template <typename TVisit>
void CLayerManager::VisitStoredObjects(CScene* scene, TVisit visit)
{
    CV_ASSERT(scene != nullptr);
    CObjList* all = scene->GetListPool().AllocList();
    scene->ListObjects(all);
    for (CBaseObject* object = all->First(); object; object = all->Next()) {
        if (auto* scene_object = dynamic_cast<CSceneObject*>(object))
            visit(scene_object);
    }
    scene->GetListPool().FreeList(all);
}

void CLayerManager::CollectLayerObjects(CLayer* layer, CObjList* list, CScene* scene)
{
    CV_ASSERT(layer != nullptr && list != nullptr);
    VisitStoredObjects(scene, [&](CSceneObject* object) {
        if (object->GetLayer() == layer)
            list->Add(object);
    });
}

int CLayerManager::DeleteLayer(CLayer* layer, CScene* scene)
{
    CV_ASSERT(layer != nullptr && scene != nullptr);
    if (IsDefaultName(layer->GetName())) {
        Log("Cannot delete default layer");
        return 0;
    }
    std::vector<CSceneObject*> doomed;
    VisitStoredObjects(scene, [&](CSceneObject* object) {
        if (object->GetLayer() == layer)
            doomed.push_back(object);
    });
    // Unmapping and unstoring need the living object, so the delete comes last. The objects go
    // before the layer, because they hold a bare pointer to it.
    for (CSceneObject* object : doomed) {
        object->UnmapFromSubdivision(object);
        scene->RemoveObject(object);
        delete object;
    }
    // The erase frees the layer, so its name is read first and the caller's pointer is dead
    // afterwards. The assert catches a layer that belongs to another manager.
    auto found = m_layers.find(layer->GetName());
    CV_ASSERT(found != m_layers.end() && found->second.get() == layer);
    m_layers.erase(found);
    Renumber();
    return 1;
}

int CLayerManager::ReadLayers(CIStream* stream)
{
    const int version = stream->GetVersion();
    int32_t count = 0;
    if (!Next(stream, TK_INTEGER, &count))
        return 0;
    for (int32_t i = 0; i < count; ++i) {
        std::string name;
        // Before version 15 a record is a bare name; default_layer is passed over because the
        // manager has it already.
        if (version < 15) {
            if (!Next(stream, TK_STRING, nullptr, &name))
                return 0;
            if (!IsDefaultName(name.c_str()))
                GetLayer(name.c_str());
            continue;
        }
        auto layer = std::make_unique<CLayer>();
        if (!Next(stream, TK_INTEGER) || !Next(stream, TK_STRING, nullptr, &name) ||
            !Next(stream, TK_INTEGER, &layer->m_flags))
            return 0;
        layer->m_name = name.c_str();
        auto found = m_layers.find(name);
        if (found == m_layers.end()) {
            m_layers.emplace(name, std::move(layer));
            continue;
        }
        // The new record replaces the registered layer; objects and the default keep the layer they hold.
        found->second->m_name = layer->m_name;
        found->second->m_flags = layer->m_flags;
    }
    // Layers put in by emplace carry index 0 until this pass, so one run at the end places them
    // all.
    Renumber();
    return 1;
}

int CLayerManager::WriteLayers(COStream* stream, int selected_only)
{
    std::vector<CLayer*> layers;
    if (selected_only) {
        CScene* scene = dynamic_cast<CScene*>(this);
        CV_ASSERT(scene != nullptr);
        std::set<CLayer*> selected;
        VisitStoredObjects(scene, [&](CSceneObject* object) {
            if ((object->GetSysFlags() & SCENE_OBJECT_SELECTED) && !IsDefaultName(object->GetLayer()->GetName()))
                selected.insert(object->GetLayer());
        });
        // Walking the map instead of the set gives name order, not pointer order, and each layer
        // once: selected objects on b, a and b write 2 layers, a then b.
        for (auto& entry : m_layers) {
            if (selected.count(entry.second.get()))
                layers.push_back(entry.second.get());
        }
    } else {
        for (auto& entry : m_layers) {
            if (!IsDefaultName(entry.first.c_str()))
                layers.push_back(entry.second.get());
        }
    }
    if (!stream->WriteInt(int32_t(layers.size())))
        return 0;
    for (CLayer* layer : layers) {
        stream->WriteInt(1);
        stream->WriteString(layer->GetName());
        stream->WriteInt(layer->m_flags);
    }
    return 1;
}

void CLayerManager::DeleteAllLayers()
{
    m_layers.clear();
    // The clear has just freed the layer this pointed to.
    m_default = nullptr;
}
