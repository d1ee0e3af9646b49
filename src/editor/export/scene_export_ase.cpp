/*
 * Walks the animated models of a scene and writes their parts as ASCII export text through
 * CAseWriter. Export drives it: a first pass with CAseMaterialCollector gathers the materials, and
 * a second with CAsePartWriter writes the objects. The public methods differ only in the two
 * switches they pass to Export. The occluder variant skips the first pass and writes welded
 * occluder triangles in place of the render meshes.
 */
#include "editor/export/scene_export_ase.h"

#include "anim/anim_object.h"
#include "editor/export/ase_writer.h"
#include "geometry/model/anim_model.h"
#include "mesh/meshes/mesh_base.h"
#include "mesh/occlusion/occluder_tri_set.h"
#include "render/rend_device.h"
#include "render/shader/shader.h"
#include "render/vertex/fvf_vertex.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_objects.h"
#include "scene/object/scene_object.h"
#include "scene/subdivision/vertex_weld_map.h"

#include <strings.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Material names compared without regard to letter case.
struct t_ase_name_less {
    // Makes "Wall" and "WALL" one key, and also sets the order of the material list.
    bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};
// The material map of one export: name → the material object (the slot's shader) first met under it.
using t_ase_material_map = std::map<std::string, CShader*, t_ase_name_less>;

// The animated models of the scene's store (all objects, or those flagged 0x2) with their animated objects.
std::vector<std::pair<CSceneObject*, CAnimObject*>> AseModels(CScene* scene, int flagged_only)
{
    // A null scene or one without a store gives an empty list, so Export still writes the text
    // around the models.
    std::vector<std::pair<CSceneObject*, CAnimObject*>> models;
    if (!scene || !scene->GetObjects())
        return models;
    std::vector<CSceneObject*> objects;
    scene->GetObjects()->CollectObjects(&objects, flagged_only);
    for (CSceneObject* object : objects) {
        auto* model = dynamic_cast<CAnimModel*>(object);
        // The object is kept beside its animated object because the part writer needs its name and
        // world matrix.
        if (CAnimObject* anim = model ? model->GetAnimObject() : nullptr)
            models.emplace_back(object, anim);
    }
    return models;
}

bool AseHasFaces(CMesh* mesh)
{
    return mesh && mesh->GetNumTriangles() > 0;
}

// Every material name of the meshes with faces into the map.
class CAseMaterialCollector : public CAnimObjectPartVisitor {
public:
    explicit CAseMaterialCollector(t_ase_material_map* map) : m_map(map) {}
    int VisitPart(CAnimObject::t_part* part, void*, const Matrix44*) override
    {
        // Tested the same way in WriteGeomObject, so the list names materials of meshes that get
        // an object.
        if (!AseHasFaces(part->mesh))
            return 1;
        for (int n = 0; n < part->mesh->GetMaterialCount(); ++n) {
            const char* name = part->mesh->GetMaterialName(n);
            // emplace leaves an existing entry alone, so the first shader met under a name stays.
            // Null names share the entry "".
            m_map->emplace(name ? name : "", part->mesh->GetMaterial(n).shader);
        }
        return 1;
    }
    int EnterNode(CAnimObject::t_node*, void*) override { return 1; }

private:
    t_ase_material_map* m_map;
};

// The file name of the shader's first texture as the texture server has it; "" without one.
std::string AseFirstTextureName(CShader* shader)
{
    // Set to 0 beforehand, since a zero handle is taken below as no texture.
    TexHandle texture = 0;
    uint8_t color_op = 0;
    if (!shader || !shader->GetDevice() || !shader->GetStageTexture(0, 0, &texture, &color_op) || !texture)
        return "";
    const char* name = shader->GetDevice()->GetTextureName(texture);
    return name ? name : "";
}

// The list entries of the map in its (name) order: the material object's own name and its bitmap.
std::vector<t_ase_material> AseMaterialList(const t_ase_material_map& map)
{
    std::vector<t_ase_material> list;
    for (const auto& [key, shader] : map) {
        // The written name is the shader's own, not the map key, so two keys that share one shader
        // give two entries with the same name.
        const char* own = shader ? shader->GetName() : nullptr;
        list.push_back({own ? own : "", CAseWriter::BitmapPath(AseFirstTextureName(shader).c_str())});
    }
    return list;
}

// Writes the geometry objects of one model's parts: the render mesh blocks, or the occluder ones.
class CAsePartWriter : public CAnimObjectPartVisitor {
public:
    // Takes the name and world matrix once for all parts of the object. A null object is not
    // accepted; the writer is borrowed and must outlive this visitor.
    CAsePartWriter(CAseWriter* writer, CSceneObject* object, int occluders)
        : m_writer(writer), m_object_name(object->GetName() ? object->GetName() : ""),
          m_world(object->GetWorldTM()), m_occluders(occluders)
    {
    }
    int VisitPart(CAnimObject::t_part* part, void*, const Matrix44* parent) override
    {
        // The node matrix is parent * bone with both, the one present with either, and identity
        // with neither.
        Matrix44 node;
        node.SetIdentity();
        if (part->bone)
            node = parent ? parent->Multiply(part->bone->tm) : part->bone->tm;
        else if (parent)
            node = *parent;
        // A bone's name takes precedence; a part without a bone, or with an unnamed one, uses the
        // part's own name.
        const char* node_name = part->bone && part->bone->name ? part->bone->name : part->name.GetTextOrEmpty();
        // Null for a part without a bone, which makes BeginObject leave out the parent line.
        const char* parent_name = part->bone ? part->bone->parent_name : nullptr;
        // The part's local matrix is the innermost factor, so it applies to the vertices before
        // the node matrix.
        const Matrix44 m = CAseWriter::ExportMatrix(m_world, node, part->local);
        if (m_occluders)
            WriteOccluderObject(part->mesh, node_name, parent_name, m);
        else
            WriteGeomObject(part->mesh, node_name, parent_name, m);
        return 1;
    }
    int EnterNode(CAnimObject::t_node*, void*) override { return 1; }

private:
    void WriteGeomObject(CMesh* mesh, const char* node, const char* parent, const Matrix44& m)
    {
        if (!AseHasFaces(mesh))
            return;
        m_writer->BeginObject(m_object_name.c_str(), node, parent, m);
        // A deformable mesh still gets its object with name and matrix, but no mesh block.
        if (!mesh->IsDeformable())
            WriteMesh(mesh, m);
        m_writer->EndObject();
    }
    // The mesh block from a read lock; a refused lock (or vertices without positions) leaves the
    // counts only.
    void WriteMesh(CMesh* mesh, const Matrix44& m)
    {
        void* vertices = nullptr;
        uint16_t* indices = nullptr;
        int vertex_count = 0, index_count = 0, stride = 0;
        uint32_t format = 0;
        if (!mesh->Lock(&vertices, &vertex_count, &indices, &index_count, &stride, &format, 1)) {
            // The counts come from the mesh itself because the lock delivered nothing; there is
            // also nothing to unlock on this path.
            m_writer->WriteMesh(mesh->GetNumVertices(), mesh->GetNumTriangles(), nullptr, m);
            return;
        }
        t_ase_mesh data;
        // Positions must start at offset 0, because the writer reads them at the start of the
        // vertex. Otherwise "data" keeps its null pointers and the writer prints the counts alone.
        if (FVFGetElementOffset(format, FVF_XYZ) == 0) {
            data.vertices = static_cast<const uint8_t*>(vertices);
            data.vertex_count = vertex_count;
            data.stride = stride;
            data.indices16 = indices;
            data.index_count = index_count;
            FVFOffsets offsets;
            FVFGetElementOffsets(format, &offsets);
            // The writer skips a set whose offset is negative.
            for (int set = 0; set < 8; ++set)
                data.uv_offsets[set] = offsets.offset[FVFOffsets::UV0 + set];
        }
        m_writer->WriteMesh(mesh->GetNumVertices(), mesh->GetNumTriangles(), &data, m);
        // Unlocked after the writing, since "data" points straight into the locked buffers.
        mesh->Unlock(1);
    }
    // The welded occluder triangles of the mesh's occluder set, when it holds triangles.
    void WriteOccluderObject(CMesh* mesh, const char* node, const char* parent, const Matrix44& m)
    {
        // A null mesh or an attachment of another type ends as a null set, and the part writes no
        // object at all.
        auto* set = dynamic_cast<COccluderTriSet*>(mesh ? mesh->GetAttachment() : nullptr);
        if (!set || !set->HasTriangles())
            return;
        std::vector<Vec3> corners, positions;
        std::vector<uint32_t> indices;
        set->GetOccluderCorners(&corners);
        // Turns the loose triangle corners into distinct positions plus indices. Two triangles
        // sharing an edge have 6 corners; welding can bring them to 4 positions and 6 indices.
        WeldTriangleVertices(corners.data(), corners.size(), &positions, &indices);
        t_ase_mesh data;
        // The positions are passed as a vertex stream with a stride of one Vec3. The local vectors
        // own the memory and must live until WriteMesh returns. The texture offsets keep their
        // default of -1, so no texture lists follow.
        data.vertices = reinterpret_cast<const uint8_t*>(positions.data());
        data.vertex_count = int32_t(positions.size());
        data.stride = int32_t(sizeof(Vec3));
        data.indices32 = indices.data();
        data.index_count = int32_t(indices.size());
        m_writer->BeginObject(m_object_name.c_str(), node, parent, m);
        m_writer->WriteMesh(data.vertex_count, data.index_count / 3, &data, m);
        m_writer->EndObject();
    }

    CAseWriter* m_writer;
    std::string m_object_name;
    Matrix44 m_world;
    int m_occluders;
};

} // namespace

int CSceneExportASE::Export(CScene* scene, COStream* out, int flagged_only, int occluders)
{
    if (!out)
        return 0;
    CAseWriter writer(out);
    writer.WriteHeader();
    if (!occluders) {
        // Needs a pass of its own, because the material list stands in the text before the first
        // object.
        t_ase_material_map materials;
        CAseMaterialCollector collector(&materials);
        // Reads names and shaders but no matrices, so the models need no posing yet.
        for (const auto& [object, anim] : AseModels(scene, 0))
            anim->VisitParts(&collector, nullptr, nullptr);
        writer.WriteMaterialList(AseMaterialList(materials));
    }
    for (const auto& [object, anim] : AseModels(scene, flagged_only)) {
        // Must come before VisitParts: the part writer reads the bone matrices as they stand at
        // that moment.
        anim->MakeBoneMatricesCurrent();
        CAsePartWriter parts(&writer, object, occluders);
        anim->VisitParts(&parts, nullptr, nullptr);
    }
    return 1;
}

int CSceneExportASE::ExportScene(CScene* scene, COStream* out)
{
    return Export(scene, out, 0, 0);
}

int CSceneExportASE::ExportFlagged(CScene* scene, COStream* out)
{
    return Export(scene, out, 1, 0);
}

int CSceneExportASE::ExportOccluders(CScene* scene, COStream* out)
{
    return Export(scene, out, 0, 1);
}
