// Copies of animated objects (Clone), one-bone objects around a merged mesh
// (CreateFromMeshes, CAnimObjectMerger) and the debug views.
#include "anim/anim_imports.h"
#include "anim/anim_object.h"
#include "anim/anim_skeleton.h"
#include "anim/meta_sequencer.h"
#include "core/server/engine_core.h"
#include "mesh/meshes/dmesh.h"
#include "mesh/tools/mesh_merge.h"
#include "render/rend_device.h"

#include <cstdio>
#include <map>

// Eight hex digits, an underscore and the terminator take 10 bytes, so the buffer of 16 holds the
// prefix: identity 26 gives "0000001A_".
std::string CAnimObject::IdentityPrefix()
{
    char prefix[16];
    std::snprintf(prefix, sizeof(prefix), "%08X_", NextIdentity());
    return prefix;
}

// Builds the copy in dependency order: the sequencer first, because skinned meshes and parts bind
// to it, then meshes, parts and hierarchy, and last the shapes, settings and LODs. The caller owns
// the result.
CAnimObject* CAnimObject::Clone()
{
    auto clone = std::make_unique<CAnimObject>(m_core);
    if (m_sequencer)
        clone->m_sequencer.reset(m_sequencer->Clone());
    // Maps each source mesh to the one the clone uses, so the part loop below can redirect its
    // pointers. A rigid mesh maps to itself.
    std::map<CMesh*, CMesh*> copies;
    for (CMesh* mesh : m_meshes) {
        CMesh* copy = mesh;
        if (auto* skinned = dynamic_cast<CDMesh*>(mesh)) {
            CDMesh* made = skinned->Clone();
            if (!made)
                continue;
            // The copy must follow the clone's bones, so it is bound to the clone's sequencer
            // before it is deformed for the first time.
            made->BindSkeleton(clone->m_sequencer.get());
            made->Deform(1, -1);
            // The mesh name gets a fresh identity prefix, so it differs from the source's, while
            // the part name stays plain.
            made->SetName((IdentityPrefix() + mesh->GetPartName()).c_str());
            made->SetPartName(mesh->GetPartName());
            copy = made;
        }
        copies[mesh] = copy;
        // This reference belongs to the clone's mesh list; each part takes another one below.
        copy->AddRef();
        clone->m_meshes.push_back(copy);
    }
    for (auto& part : m_parts) {
        // The member-wise copy brings over names, flags and local matrices. The mesh, bone and
        // node pointers still refer to the source and are replaced next.
        auto copy = std::make_unique<t_part>(*part);
        auto found = copies.find(part->mesh);
        copy->mesh = found != copies.end() ? found->second : part->mesh;
        copy->mesh->AddRef();
        // Bones belong to a sequencer, so the clone looks its own up by part name. A part that had
        // no bone stays without one.
        copy->bone = clone->m_sequencer && part->bone ? clone->m_sequencer->FindBone(part->name.GetText()) : nullptr;
        copy->node = nullptr;
        clone->m_parts.push_back(std::move(copy));
    }
    if (clone->m_sequencer && clone->m_sequencer->GetRootNodeName()) {
        clone->m_root = std::make_unique<t_node>();
        clone->BuildHierarchy(clone->m_root.get(), clone->m_sequencer->GetRootNodeName());
    }
    // Shapes are acquired again by name, which gives the clone its own references. A shape the
    // service does not return is left out, and without a service the list stays empty.
    if (IAnimShapeService* service = GetAnimShapeService())
        for (CBaseObject* shape : m_cd_shapes)
            if (CBaseObject* shared = service->AcquireShape(m_core, service->GetShapeName(shape)))
                clone->m_cd_shapes.push_back(shared);
    // The cached frame box is not carried over; the clone works out its own from its own pose.
    clone->max_visibility_dist = max_visibility_dist;
    clone->m_flags = m_flags;
    clone->m_load_box_min = m_load_box_min, clone->m_load_box_max = m_load_box_max;
    // Recursive: a LOD object is cloned together with any LODs of its own.
    for (t_lod& lod : m_lods)
        clone->m_lods.push_back({std::unique_ptr<CAnimObject>(lod.object->Clone()), lod.distance});
    return clone.release();
}

// Every null return comes before the mesh is renamed or referenced, so on failure the caller still
// holds it unchanged. Merge relies on this when it deletes its meshes.
CAnimObject* CAnimObject::CreateFromMeshes(CEngineCore* core, const std::vector<CMesh*>& meshes, const char* name)
{
    if (meshes.size() != 1 || !name || !core)
        return nullptr;
    auto object = std::make_unique<CAnimObject>(core);
    auto sequencer = std::make_unique<CMetaAnimSequencer>(core);
    if (!sequencer->CreateSkeleton(name))
        return nullptr;
    object->m_sequencer = std::move(sequencer);
    CMesh* mesh = meshes[0];
    // Filed under a name of its own: objects of one name may live side by side.
    mesh->SetName((IdentityPrefix() + name).c_str());
    mesh->SetPartName(name);
    mesh->AddRef();
    object->m_meshes.push_back(mesh);
    auto part = std::make_unique<t_part>();
    part->name = name;
    part->mesh_name = name;
    part->mesh = mesh;
    // A second reference, for the part; the one above is for the mesh list.
    mesh->AddRef();
    part->bone = object->m_sequencer->FindBone(name);
    // Identity matches the part's default local_is_identity of 1, so PartMatrix gives the bone
    // matrix alone.
    part->local.SetIdentity();
    part->inv_local.SetIdentity();
    object->m_parts.push_back(std::move(part));
    object->m_root = std::make_unique<t_node>();
    object->BuildHierarchy(object->m_root.get(), object->m_sequencer->GetRootNodeName());
    // Dropping the cache first makes the box below come from the new hierarchy; it is then kept as
    // the load box.
    object->InvalidatePoseCache();
    object->GetFrameAABB(&object->m_load_box_min, &object->m_load_box_max);
    return object.release();
}

namespace {

void DrawBoxes(CAnimObject::t_node* node, CRendDevice* device, uint32_t colour)
{
    for (auto& child : node->children)
        DrawBoxes(child.get(), device, colour);
    if (node->m_flags & 1u)
        device->DrawBox(node->box_min, node->box_max, colour);
}

class CPartCollector : public CAnimObjectPartVisitor {
public:
    CPartCollector(CAnimObject* object, const Matrix44& world, std::vector<CAnimObjectMerger::t_record>* out)
        : m_object(object), m_world(world), m_out(out)
    {
    }
    int VisitPart(CAnimObject::t_part* part, void*, const Matrix44*) override
    {
        // PartMatrix starts from the bone matrix, so a part without a bone has no placement and is
        // passed over.
        if (part->mesh && part->bone)
            m_out->push_back({m_object, part->mesh, m_world.Multiply(m_object->PartMatrix(part))});
        return 1;
    }
    int EnterNode(CAnimObject::t_node*, void*) override { return 1; }

private:
    CAnimObject* m_object;
    Matrix44 m_world;
    std::vector<CAnimObjectMerger::t_record>* m_out;
};

// Supplies the mesh merger with new meshes from the core's "d3dmesh" factory.
class CRigidMeshCreator : public CMeshCreator {
public:
    explicit CRigidMeshCreator(CEngineCore* core) : m_core(core) {}
    CMesh* CreateMesh() override
    {
        CFactoryObject* made = m_core ? m_core->CreateObject("d3dmesh") : nullptr;
        auto* mesh = dynamic_cast<CMesh*>(made);
        // An object that is not a CMesh would be lost after the failed cast, so it is deleted
        // here; deleting null does nothing.
        if (!mesh)
            delete made;
        return mesh;
    }

private:
    CEngineCore* m_core;
};

} // namespace

void CAnimObject::DrawNodeBoxes(CRendDevice* device, uint32_t colour)
{
    if (!m_root || !device)
        return;
    Vec3 min, max;
    // The two corners are not used. The call is made for the node boxes it brings up to date,
    // which DrawBoxes then reads.
    GetFrameAABB(&min, &max);
    DrawBoxes(m_root.get(), device, colour);
}

int CAnimObject::CollectPartMaterialNames(const char* part_name, std::vector<std::string>* names)
{
    t_part* part = FindPartByName(part_name);
    if (!part || !part->mesh)
        return 0;
    part->mesh->GetMaterialNames(names);
    return 1;
}

void CAnimObject::DrawCollisionShapes(CRendDevice* device, uint32_t colour)
{
    if (IAnimShapeService* service = GetAnimShapeService())
        for (CBaseObject* shape : m_cd_shapes)
            service->DrawShape(shape, device, colour);
}

void CAnimObjectMerger::CollectParts(const std::vector<t_input>& inputs, std::vector<t_record>* out)
{
    for (const t_input& input : inputs) {
        if (!input.first || !input.first->GetSequencer())
            continue;
        // The collector reads bone matrices through PartMatrix, so the pose must be current before
        // the walk.
        input.first->GetSequencer()->AccessMatrixCache(1);
        CPartCollector collector(input.first, input.second, out);
        input.first->VisitParts(&collector, nullptr, nullptr);
    }
}

// Fills batches in record order up to vertex_limit. With limit 65535 and meshes of 40000, 20000
// and 10000 vertices, the third would make 70000, so the first two are flushed and it starts a
// second batch. Two merged meshes then make CreateFromMeshes return null.
CAnimObject* CAnimObjectMerger::Merge(const std::vector<t_input>& inputs, uint32_t vertex_format, const char* name,
                                      int mode, int vertex_limit)
{
    std::vector<t_record> records;
    CollectParts(inputs, &records);
    int64_t total = 0;
    for (const t_record& record : records)
        total += record.mesh->GetNumVertices();
    // Mode 1 gives up here, before any merging work is done.
    if (mode == 1 && total > vertex_limit)
        return nullptr;
    CMeshMergeImpl merger;
    CRigidMeshCreator creator(m_core);
    std::vector<CMesh*> merged;
    std::vector<CMeshMerge::t_input> batch;
    int64_t sum = 0;
    bool failed = false;
    // Merges the pending batch, then empties it and its vertex sum whether or not the merge
    // worked; the loop checks failed afterwards.
    auto flush = [&] {
        CMesh* mesh = merger.Merge(batch.data(), batch.data() + batch.size(), 0, vertex_format, &creator, vertex_limit);
        if (!mesh)
            failed = true;
        else
            merged.push_back(mesh);
        batch.clear();
        sum = 0;
    };
    for (const t_record& record : records) {
        const int count = record.mesh->GetNumVertices();
        if (sum + count > vertex_limit)
            flush();
        if (failed)
            break;
        batch.push_back({record.mesh, record.world});
        sum += count;
    }
    // The loop flushes only when the next mesh does not fit, so the last batch is still pending
    // here.
    if (!failed && sum != 0)
        flush();
    CAnimObject* object = failed ? nullptr : CAnimObject::CreateFromMeshes(m_core, merged, name);
    // No object took a reference, so the merged meshes still belong to this function.
    if (!object)
        for (CMesh* mesh : merged)
            delete mesh;
    return object;
}
