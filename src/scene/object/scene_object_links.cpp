// CSceneObject: parent links and children, reference targets with their
// resolution by name, and the lists of the reference-target iterator.
#include "scene/object/scene_object.h"

#include "foundation/kernel/assert.h"
#include "foundation/os/ui.h"
#include "scene/graph/scene.h"
#include "scene/object/ref_targets.h"

#include <strings.h>

#include <cstring>

namespace {

// Texts of a target entry: null stands for "".
const char* Text(const char* text) { return text ? text : ""; }

// The handle yields an untyped address, so the object is converted to its CBaseObject part before
// the comparison. A null object matches an entry whose handle yields null. Letter case is ignored
// in both texts, and a null text matches "".
bool SameTarget(const CSceneObject::t_ref_target& entry, CSceneObject* object, const char* first, const char* second)
{
    return entry.target.Get() == static_cast<void*>(object ? static_cast<CBaseObject*>(object) : nullptr) &&
           strcasecmp(entry.first.c_str(), Text(first)) == 0 && strcasecmp(entry.second.c_str(), Text(second)) == 0;
}

// Null and an object without a handle both give an empty reference.
CObjRef HandleOf(CSceneObject* object)
{
    return object && object->HasHandle() ? CObjRef(*object->GetSceneObjectRef()) : CObjRef();
}

// The prefix of navigation-node names and the longest graph name between its two dollar signs.
constexpr const char* kNavigPrefix = "ngraph$";
constexpr size_t kMaxGraphName = 255;

}  // namespace

// ---- links ----

int CSceneObject::IsLinkedUnder(CSceneObject* object)
{
    // The walk starts at the parent, so an object is not linked under itself.
    for (CSceneObject* parent = GetParent(); parent; parent = parent->GetParent()) {
        if (parent == object)
            return 1;
    }
    return 0;
}

int CSceneObject::HasDescendant(CSceneObject* object)
{
    if (!m_children)
        return 0;
    // Searches depth first through all levels below; the object itself does not count.
    for (CSceneObject* child : *m_children) {
        if (child == object || child->HasDescendant(object))
            return 1;
    }
    return 0;
}

void CSceneObject::CopyChildList(CObjList* list)
{
    if (!m_children)
        return;
    for (CSceneObject* child : *m_children)
        list->Add(child);
}

int CSceneObject::AddChild(CSceneObject* child, const char* node_name)
{
    // A link to itself would make every walk up the chain endless.
    if (!child || child == this || IsLinkedUnder(child))
        return 0;
    // The names may be the child's own (as a load left them): they go with its old link record.
    const std::string node = node_name ? node_name : "";
    InvalidateSubtree(false);
    // Leaving the old parent makes the child's world transform its local one, which the placement
    // below builds on.
    child->NotifyParentUnlink();
    child->m_link = std::make_unique<t_link>();
    if (node_name) {
        child->m_link->binding = CreateNodeBinding(node.c_str());
        if (!child->m_link->binding)
            return 0;
    }
    if (!m_children)
        m_children = std::make_unique<std::list<CSceneObject*>>();
    child->m_link->parent = this;
    child->m_link->parent_name = m_name.GetTextOrEmpty();
    // RemoveChild erases through this stored iterator without searching; a std::list keeps it
    // valid while other children come and go.
    child->m_link->entry = m_children->insert(m_children->end(), child);
    // The local transform is rebased so that the child stays where it was: the inverse of parent
    // world times binding, multiplied by the child's former transform. With an unrotated parent at
    // x = 10 and the child at x = 12, the new local x is 2. A placement without an inverse is
    // replaced by identity.
    Matrix44 placement = GetWorldTM();
    if (child->m_link->binding)
        placement = placement.Multiply(child->m_link->binding->GetMatrix());
    Matrix44 inverse;
    if (!Matrix33Inverse(placement, inverse))
        inverse.SetIdentity();
    child->SetLocalTM(inverse.Multiply(child->m_local), 1);
    return 1;
}

int CSceneObject::RemoveChild(CSceneObject* child)
{
    // A child that is not linked to this object counts as already removed and gives 1.
    if (!child || !child->m_link || child->m_link->parent != this)
        return 1;
    InvalidateSubtree(false);
    // The world transform is copied while the link still exists, because afterwards GetWorldTM
    // would return the local transform alone. Storing the copy as the local transform keeps the
    // child in place.
    const Matrix44 world = child->GetWorldTM();
    m_children->erase(child->m_link->entry);
    // An empty list is released, so the other methods can take a null m_children to mean no
    // children.
    if (m_children->empty())
        m_children.reset();
    child->m_link.reset();
    child->SetLocalTM(world, 1);
    return 1;
}

void CSceneObject::NotifyParentUnlink()
{
    if (CSceneObject* parent = GetParent())
        parent->RemoveChild(this);
}

void CSceneObject::RemoveAllChildren()
{
    if (!m_children)
        return;
    // The walk uses a copy because RemoveChild erases from m_children and frees it with the last
    // child.
    const std::list<CSceneObject*> children = *m_children;
    for (CSceneObject* child : children)
        RemoveChild(child);
}

const char* CSceneObject::GetParentName()
{
    return m_link ? m_link->parent_name.c_str() : nullptr;
}

const char* CSceneObject::GetParentNodeName()
{
    if (!m_link)
        return nullptr;
    // A live binding supplies the name; the name kept in the link serves only when there is none.
    if (m_link->binding)
        return m_link->binding->GetName();
    return m_link->node_name.empty() ? nullptr : m_link->node_name.c_str();
}

// No binding is made here, so AddChild returns 0 when it is given a node name and reaches this
// method.
std::unique_ptr<INodeBinding> CSceneObject::CreateNodeBinding(const char*) { return nullptr; }

// ---- reference targets ----

int CSceneObject::AddRefTarget(CSceneObject* object, const char* first, const char* second)
{
    // An entry that is already present is a success, but OnRefTargetsChanged does not run for it.
    if (HasRefTarget(object, first, second))
        return 1;
    if (!m_ref_targets)
        m_ref_targets = std::make_unique<std::list<t_ref_target>>();
    m_ref_targets->push_back({HandleOf(object), Text(first), Text(second)});
    OnRefTargetsChanged();
    return 1;
}

int CSceneObject::RemoveRefTarget(CSceneObject* object, const char* first, const char* second)
{
    if (!m_ref_targets)
        return 0;
    for (auto at = m_ref_targets->begin(); at != m_ref_targets->end(); ++at) {
        if (SameTarget(*at, object, first, second)) {
            // The erase invalidates the iterator and the list itself may go next, so the loop must
            // end here.
            m_ref_targets->erase(at);
            if (m_ref_targets->empty())
                m_ref_targets.reset();
            OnRefTargetsChanged();
            return 1;
        }
    }
    return 0;
}

int CSceneObject::HasRefTarget(CSceneObject* object, const char* first, const char* second)
{
    if (!m_ref_targets)
        return 0;
    for (const t_ref_target& entry : *m_ref_targets) {
        if (SameTarget(entry, object, first, second))
            return 1;
    }
    return 0;
}

int CSceneObject::ClearRefTargets()
{
    // Names still waiting in m_queued_targets are kept, and the hook runs even when there was
    // nothing to clear.
    m_ref_targets.reset();
    OnRefTargetsChanged();
    return 1;
}

int CSceneObject::AddRefTargetByName(const char* name, const char* first, const char* second)
{
    if (!m_queued_targets)
        m_queued_targets = std::make_unique<std::vector<t_queued_target>>();
    // The name is not looked up until ResolveRefTargets, so an unknown one is accepted here too.
    // Repeated names are queued again.
    m_queued_targets->push_back({Text(name), Text(first), Text(second)});
    OnRefTargetsChanged();
    return 1;
}

int CSceneObject::ResolveRefTargets()
{
    // Taking the queue first leaves m_queued_targets null, so a name added from a hook during the
    // loop starts a new queue instead of growing the vector being walked. Each name gets one
    // attempt.
    std::unique_ptr<std::vector<t_queued_target>> queue = std::move(m_queued_targets);
    CScene* scene = GetScene();
    if (!queue || !scene)
        return 1;
    const size_t prefix = std::strlen(kNavigPrefix);
    for (const t_queued_target& entry : *queue) {
        const std::string& name = entry.name;
        // For "ngraph$cave$n12" the prefix is 7 characters long and the next dollar sign is at 11,
        // so the graph is the 4 characters "cave" and the node is "n12". Without a second dollar
        // sign, or with a graph name over 255 characters, the whole text is looked up as an object
        // name.
        const size_t second_dollar = name.compare(0, prefix, kNavigPrefix) == 0 ? name.find('$', prefix) : std::string::npos;
        if (second_dollar != std::string::npos && second_dollar - prefix <= kMaxGraphName) {
            const std::string graph = name.substr(prefix, second_dollar - prefix);
            // An unknown navigation node is skipped without a message, unlike an unknown object
            // below.
            if (CSceneObject* node = scene->NavigNodeForName(graph.c_str(), name.c_str() + second_dollar + 1))
                AddRefTarget(node, entry.first.c_str(), entry.second.c_str());
            continue;
        }
        CSceneObject* target = scene->ObjectForName(name.c_str());
        if (!target) {
            InfoBox("Object \"%s\" cannot bound to ref-parent \"%s\"", m_name.GetTextOrEmpty(), name.c_str());
            Error("Object \"%s\" cannot bound to ref-parent \"%s\"", m_name.GetTextOrEmpty(), name.c_str());
            continue;
        }
        AddRefTarget(target, entry.first.c_str(), entry.second.c_str());
    }
    return 1;
}

std::string CSceneObject::TargetRecordName(CSceneObject* target)
{
    const char* name = target->GetName() ? target->GetName() : "";
    const char* graph = target->GetNavigGraphName();
    // This is the form ResolveRefTargets takes apart again; a target without a graph is recorded
    // by its plain name.
    return graph ? std::string(kNavigPrefix) + graph + "$" + name : std::string(name);
}

// ---- the iterator's lists ----

CRefTargetList* CSceneObject::AcquireRefTargetList()
{
    CScene* scene = GetScene();
    CV_ASSERT(scene != nullptr);
    CObjList* objects = scene->GetListPool().AllocList();
    CV_ASSERT(objects != nullptr);
    // The caller holds the list until it passes it to ReleaseRefTargetList, which also returns the
    // pooled object list.
    auto* list = new CRefTargetList(objects);
    if (m_ref_targets) {
        for (auto at = m_ref_targets->begin(); at != m_ref_targets->end();) {
            auto* target = static_cast<CBaseObject*>(at->target.Get());
            if (!target) {
                // Entries whose target no longer exists are dropped for good here, without running
                // OnRefTargetsChanged.
                at = m_ref_targets->erase(at);
                continue;
            }
            // Object and texts are added in step, since the iterator pairs them by position.
            objects->Add(target);
            list->m_texts.emplace_back(at->first, at->second);
            ++at;
        }
        if (m_ref_targets->empty())
            m_ref_targets.reset();
    }
    return list;
}

void CSceneObject::ReleaseRefTargetList(CRefTargetList** list)
{
    if (!list || !*list)
        return;
    // The object list returns to the pool of the current scene, so this must be called while the
    // object is still in the scene that supplied it.
    GetScene()->GetListPool().FreeList((*list)->m_objects);
    delete *list;
    *list = nullptr;
}

CSceneObject* CRefTargetList::At(CSceneObject* object, const char** first, const char** second)
{
    if (!object || m_cursor >= m_texts.size())
        return nullptr;
    // The texts point into m_texts and are valid only until the list is released. Either output
    // may be null.
    if (first)
        *first = m_texts[m_cursor].first.c_str();
    if (second)
        *second = m_texts[m_cursor].second.c_str();
    return object;
}

CSceneObject* CRefTargetList::First(const char** first, const char** second)
{
    m_cursor = 0;
    return At(dynamic_cast<CSceneObject*>(m_objects->First()), first, second);
}

CSceneObject* CRefTargetList::Next(const char** first, const char** second)
{
    // m_cursor and the object list's own position advance together. First must come before Next,
    // and two walks over one list cannot be nested, because they would share both positions.
    ++m_cursor;
    return At(dynamic_cast<CSceneObject*>(m_objects->Next()), first, second);
}
