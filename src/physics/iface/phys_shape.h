// Collision shapes: the shared collision geometry of a model, a list of primitives (box, sphere,
// cylinder, cone, triangle mesh) each with its own local transform. The physics engine keeps
// shapes in its registry by name with reference counts (phys_sim.h) and physical objects take them
// as geometry (CPhysObjBase::SetCDShape). The physics plug-in derives its concrete shape from
// CPhysCDShapeRigid and builds the primitive records and the tree for collisions and ray casts.
//
// Lifecycle: created empty by CPhysicsSim::CreateCDShape, named (SetName, SetSourceName), filled
// by Read or the Add* operations, registered with the engine, deleted by the last
// CPhysicsSim::ReleaseCDShape. Virtual slots keep their numbers (comments).
#pragma once

#include "core/core_imports.h"
#include "foundation/object/base_object.h"
#include "foundation/object/dde_interface.h"
#include "foundation/rtti/rtti.h"
#include "foundation/strings/shared_str.h"
#include "physics/iface/phys_types.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CDataContainer;
class CIStream;
class COStream;
class CPhysCDShape;

// Turns a mesh name of a shape definition into the mesh to bind; null when there is none.
class IMeshResolver {
public:
    virtual ~IMeshResolver() = default;
    virtual CMesh* Resolve(const char* name) = 0;
};

// Where a shape's AI materials come from: a material is named after a texture, whose configuration
// holds the "ai_material" value that names the material's definition ("Materials\<value>.dc_def",
// a data container), whose integer "AI" is the material's AI code. The core's source (physics
// engine) answers from the texture server and the data containers; tests hand in their own.
class IAIMaterialSource {
public:
    virtual ~IAIMaterialSource() = default;
    // The "ai_material" value of the texture's configuration; null when the texture is unknown or
    // its configuration has none. The text lives until the next call.
    virtual const char* GetAIMaterialValue(const char* texture) = 0;
    // The definition of the path (one reference more), or null when it cannot be loaded.
    virtual CDataContainer* AcquireContainer(const char* path) = 0;
    // The definition's integer of that key into *out → 1; 0 (out untouched) when it has none.
    virtual int GetContainerInt(CDataContainer* container, const char* key, int32_t* out) = 0;
    // One reference less for a definition that AcquireContainer gave.
    virtual void ReleaseContainer(CDataContainer* container) = 0;
};

// Primitive kinds as shapes number them (GetPrimitiveKind); 6 answers any other.
enum ECDShapePrimKind : int32_t {
    CDK_BOX = 0,
    CDK_SPHERE = 1,
    CDK_CYLINDER = 2,
    CDK_CONE = 3,
    CDK_MESH = 5,
    CDK_OTHER = 6,
};

// Bytes of one mesh triangle record (GetMeshTriangleData, AddMeshTriangles).
constexpr int kMeshTriangleRecordSize = 48;

// Name, source name, data extensions and the AI material table of a shape.
// Registered as "CPhysCDShape" (parent CBaseObject); its data extensions are those of the class
// "CPhysCDShape".
//
// AI materials: SetMaterials makes one entry per material (texture) name, in order; each entry
// resolves its definition once through the material source (the texture's "ai_material", then the
// definition "Materials\<value>.dc_def" and its integer "AI") and keeps the definition only when
// "AI" is non-zero. A face material map per mesh number (the plug-in's mesh slot) maps each face
// to an entry (255: none): the plug-in fills a mesh's map when the mesh is added, from its source
// mesh's triangle materials by name (MaterialEntryOf), and GetTriangleMaterial reads them.
class CPhysCDShape : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    // A material entry: the name, the loaded AI definition (or null) and its "AI" value.
    struct t_material_info {
        CSharedStr m_name;
        CDataContainer* m_container = nullptr;
        int32_t m_ai = 0;
    };
    // The entry index of a face without material.
    static constexpr uint8_t kNoMaterial = 255;
    // Longest container path of an AI material, its terminator included.
    static constexpr int kMaxMaterialPath = 260;

    CPhysCDShape() = default;
    // Releases the material entries (and their containers) and tables.
    ~CPhysCDShape() override;
    CPhysCDShape(const CPhysCDShape&) = delete;
    CPhysCDShape& operator=(const CPhysCDShape&) = delete;

    // The data-extension part (a member: its Read and Write are the records block, the shape's
    // own are the definition).
    CDDE_Interface* GetDDEInterface() override { return &m_dde; }

    // 1: the kind of shape (0 rigid, the kind CPhysicsSim::CreateCDShape takes).
    virtual int GetKind() = 0;
    // 2: reads a definition, binding meshes through the resolver → 1; 0 on a wrong token.
    virtual int Read(CIStream* /*stream*/, IMeshResolver* /*resolver*/) { return 1; }
    // 3: writes the definition → 1.
    virtual int Write(COStream* /*stream*/) { return 1; }
    // 4, 5: the name, the registry key (null text clears it; null when none) → 1.
    virtual int SetName(const char* name)
    {
        m_name = name;
        return 1;
    }
    virtual const char* GetName() { return m_name.GetText(); }
    // 6, 7: the name of the definition the shape was read from.
    virtual int SetSourceName(const char* name)
    {
        m_source_name = name;
        return 1;
    }
    virtual const char* GetSourceName() { return m_source_name.GetText(); }
    // 8: bytes the implementation needs for its primitive records.
    virtual int GetPrimitiveDataSize() = 0;
    // 9: traces the query's segment against the shape → nonzero on a hit.
    virtual int TraceSegment(t_trace_query* query) = 0;
    // 10: right-multiplies every primitive's transform by the matrix → 1.
    virtual int Transform(const Matrix44* tm) = 0;
    // 11: the number of primitives.
    virtual int GetPrimitiveCount() = 0;
    // 12: the name of material entry index; null when there is no such entry or it has no name.
    virtual const char* GetMaterialName(int index);
    // 13: the AI material of a face of a mesh → 1 with the entry's "AI" value (definition and name
    // written when given); 0 (outputs untouched) without a map for the mesh, for a face outside it,
    // a face mapped to 255 or to no entry that exists.
    virtual int GetTriangleMaterial(int mesh, int face, int* ai, CDataContainer** definition, const char** name);
    // 14: 1.
    virtual int Validate() { return 1; }
    // 15: draws boxes, spheres and cylinders in the colour → 1.
    virtual int DebugDraw(CRendDevice* device, const int* colour) = 0;
    // 16: releases the material entries (and their definitions) and the face material maps → 1.
    virtual int ClearMaterials();
    // 17: replaces the material entries, one per name in order, each with its AI material resolved
    // through the source (none without a source); the face maps stay → 1.
    virtual int SetMaterials(const char* const* names, int count, IAIMaterialSource* source);
    // 18: the number of material entries.
    virtual int GetMaterialCount() { return static_cast<int>(m_materials.size()); }

    // Sets the face material map of a mesh: one entry index per face (a copy of count bytes; null
    // removes the map) → 1; 0 for a negative mesh number or count.
    int SetFaceMaterialMap(int mesh, const uint8_t* faces, int count);
    // The entry of a material name (letter case ignored) → its index; a name the table lacks is
    // appended, resolved through the source SetMaterials was last given (none: AI 0). kNoMaterial
    // for a null or empty name and once the table holds 255 entries.
    uint8_t MaterialEntryOf(const char* name);
    const t_material_info* GetMaterialInfo(int index) const;

    // Skips one definition ("{" ... "}" with nested blocks) without reading it → 1; 0 when the
    // stream holds none.
    static int SkipDefinition(CIStream* stream);

protected:
    CSharedStr m_name;
    CSharedStr m_source_name;

private:
    // The data-extension part: the extensions of the class "CPhysCDShape".
    class CDDEPart : public CDDE_Interface {
    public:
        int GetDDEClassNames(const char** names, int* count, int capacity) override
        {
            return AppendDDEClassName(names, count, capacity, "CPhysCDShape");
        }
        const char* GetDDEClassName() override { return "CPhysCDShape"; }
    };

    // Releases every material entry and its container (the tables stay).
    void ReleaseMaterialEntries();
    // Resolves the entry's AI material through the source.
    void LookUpAIMaterial(t_material_info& entry, IAIMaterialSource& source);

    std::vector<std::unique_ptr<t_material_info>> m_materials;
    // Per mesh number: the entry index of every face (empty: no map).
    std::vector<std::vector<uint8_t>> m_face_material_maps;
    // The source the entries' containers came from, for releasing them.
    IAIMaterialSource* m_material_source = nullptr;
    // A refused "ai_material" value has been reported.
    bool m_path_refusal_logged = false;
    CDDEPart m_dde;
};

// The primitive list of a rigid shape. Registered as "CPhysCDShapeRigid" (parent CPhysCDShape).
// Indices are primitive indices; getters answer 1 when the primitive exists. The definition
// (Read, Write), Transform and DebugDraw work through the primitive operations, which the physics
// plug-in implements.
//
// Definition: "{", INTEGER format (Write writes 2), INTEGER count, then per primitive 12 numbers
// (rows 0-2 of its transform), an INTEGER kind and its parameters (box: 3 edge lengths, sphere:
// radius, cylinder: radius, height, cone: radius, ignored, height, mesh: STRING name), "}".
class CPhysCDShapeRigid : public CPhysCDShape {
    CV_DECLARE_RTTI()

public:
    // One entry per primitive that Read added: the bound mesh's name and triangle count, empty
    // and 0 for the other kinds.
    struct t_prim_mesh {
        std::string name;
        int32_t triangle_count = 0;
    };
    // Format number that Write writes.
    static constexpr int kDefinitionFormat = 2;

    int GetKind() override { return 0; }
    // Reads a definition: primitives, their transforms and bound meshes → 1; 0 (Error naming the
    // shape) for a wrong token or a primitive kind it does not know.
    int Read(CIStream* stream, IMeshResolver* resolver) override;
    // Writes the definition in the stream's form → 1; 0 when a write fails.
    int Write(COStream* stream) override;
    // Right-multiplies every primitive's transform by the matrix → 1.
    int Transform(const Matrix44* tm) override;
    // Draws boxes, spheres and cylinders under their transforms in the colour (0xRRGGBB) → 1.
    int DebugDraw(CRendDevice* device, const int* colour) override;
    // 19-22: add a primitive → its index. A box takes its edge lengths, a cone (radius, ignored,
    // height).
    virtual int AddBox(const Vec3* size) = 0;
    virtual int AddSphere(float radius) = 0;
    virtual int AddCylinder(float radius, float height) = 0;
    virtual int AddCone(float radius, float ignored, float height) = 0;
    // 23: one triangle mesh (format 8, index triples) whose triangle materials come from source.
    virtual int AddMesh(const Vec3* vertices, int vertex_count, int format, const int32_t* indices, int index_count,
                        CMesh* source, int extra) = 0;
    // 24: a mesh from 48-byte triangle records → its index; -1 where not supported.
    virtual int AddMeshTriangles(const void* /*records*/, unsigned /*bytes*/) { return -1; }
    // 25: the kind (ECDShapePrimKind).
    virtual int GetPrimitiveKind(int index) = 0;
    // 26-29: the parameters the Add* operations took.
    virtual int GetBoxSize(int index, Vec3* size) = 0;
    virtual int GetSphereRadius(int index, float* radius) = 0;
    virtual int GetCylinder(int index, float* radius, float* height) = 0;
    virtual int GetCone(int index, float* radius, float* ignored, float* height) = 0;
    // 30: the plug-in refuses it.
    virtual int AddMeshAlt(const Vec3* vertices, int vertex_count, int format, const int32_t* indices,
                           int index_count, CMesh* source, int extra) = 0;
    // 31: 48 x triangle count for a mesh primitive; 0 here.
    virtual int GetMeshTriangleDataSize(int /*index*/) { return 0; }
    // 32: copies the triangle records; 0 here.
    virtual int GetMeshTriangleData(int /*index*/, void* /*out*/) { return 0; }
    // 33: the triangle count; 0 here.
    virtual int GetMeshTriangleCount(int /*index*/, int* /*out*/) { return 0; }
    // 34: a triangle's three vertices (9 floats); 0 here.
    virtual int GetMeshTriangle(int /*index*/, int /*triangle*/, float* /*out*/) { return 0; }
    // 35, 36: the primitive's local transform.
    virtual int SetPrimitiveTM(int index, const Matrix44* tm) = 0;
    virtual int GetPrimitiveTM(int index, Matrix44* out) = 0;
    // 37, 38: the plug-in answers 0.
    virtual int Reserved37(int, int, int) { return 0; }
    virtual int Reserved38(int, int, int) { return 0; }
    // 39, 40: the primitive's physical material index; -1 for no such primitive.
    virtual int SetPrimitiveMaterial(int index, int material) = 0;
    virtual int16_t GetPrimitiveMaterial(int index) = 0;
    // 41: the bounds of the built primitive tree → 1 when there is one.
    virtual int GetTreeBounds(Vec3* /*minimum*/, Vec3* /*maximum*/) { return 0; }
    // 42-46: the plug-in refuses them.
    virtual int Reserved42() { return 0; }
    virtual int Reserved43() { return 0; }
    virtual int Reserved44() { return 0; }
    virtual int Reserved45() { return 0; }
    virtual int Reserved46() { return 0; }
    // 47: removes every primitive.
    virtual void Clear() = 0;
    // 48: the triangle count of a mesh primitive that Read bound → 1; otherwise 0.
    virtual int GetReadMeshTriangleCount(int index, int* out);

protected:
    // Adds the mesh's triangles as one primitive → AddMesh's index; 0 and nothing added when the
    // mesh is bound already; -1 when it has no triangles to give or an index past its vertices.
    int BindMesh(CMesh* mesh);
    // Reads one primitive entry, adds it and sets its transform → 1; 0 on a wrong token or kind.
    int ReadPrimitive(CIStream* stream, IMeshResolver* resolver, int entry);

    std::set<const CMesh*> m_bound_meshes;  // keyed by the mesh itself: meshes have no resource key
    std::vector<t_prim_mesh> m_prim_meshes;
};

inline CRTTI CPhysCDShape::ms_rtti("CPhysCDShape", sizeof(CPhysCDShape), &CBaseObject::ms_rtti);
inline CRTTI CPhysCDShapeRigid::ms_rtti("CPhysCDShapeRigid", sizeof(CPhysCDShapeRigid), &CPhysCDShape::ms_rtti);
