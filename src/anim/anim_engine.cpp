/*
 * Shares sequences, skeletons and meshes by name through three reference servers and reports the
 * memory they take. A sequence request asks its server first and reads the file only on a miss;
 * the handle calls wrap the same path and keep one reference per handle. GetSequence,
 * GetSubSequence and GetSkeleton add a reference that the caller must drop, while the Find methods
 * add none. The dump methods walk the servers into one t_totals per resource kind.
 */
#include "anim/anim_engine.h"

#include "anim/anim_sequence.h"
#include "anim/anim_skeleton.h"
#include "core/server/engine_core.h"
#include "foundation/common/path_text.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/io/istream.h"
#include "foundation/io/text_lexer.h"
#include "foundation/values/value_pair.h"
#include "mesh/meshes/mesh_base.h"

#include <algorithm>
#include <strings.h>

CRTTI CAnimEngine::ms_rtti("CAnimEngine", sizeof(CAnimEngine), &CBaseObject::ms_rtti);

namespace {

CBaseObject* ConstructAnimEngine(CEngineCore* core, CBaseObject*) { return new CAnimEngine(core); }

[[maybe_unused]] const int g_anim_engine_registered = AddCoreConstructor("anim_engine", ConstructAnimEngine);

// Divides before narrowing, so byte counts beyond 32 bits still fit. The remainder is dropped:
// 1023 bytes show as 0 and 2047 as 1.
int32_t Kb(int64_t bytes) { return int32_t(bytes / 1024); }

} // namespace

void ReleaseAndDelete(CRefObj* object)
{
    if (!object)
        return;
    // The count is read back after this call, so Release must not delete the object itself.
    object->Release();
    if (object->GetRefCount() <= 0)
        delete object;
}

CAnimEngine::CAnimEngine(CEngineCore* core) : CAnimEngine(core ? core->GetFileSystem() : nullptr) {}

CAnimEngine::CAnimEngine(CMultiFileSystem* files)
    : m_files(files), m_seq_server(std::make_unique<CRefObjServer>()),
      m_skel_server(std::make_unique<CRefObjServer>()), m_mesh_server(std::make_unique<CRefObjServer>()),
      m_weight_mgr(std::make_unique<CSklWeightMgr>(files))
{
    m_weight_mgr->LoadDir(kSkeletonFolder, 0);
}

CAnimEngine::~CAnimEngine()
{
    Dump();
    // Handle references are dropped before the servers go, because a sequence read from file is
    // constructed with a pointer to m_seq_server.
    for (auto& entry : m_handles)
        ReleaseAndDelete(entry.second);
    m_handles.clear();
    m_seq_server.reset();
    m_skel_server.reset();
    m_mesh_server.reset();
    m_weight_mgr.reset();
}

void* CAnimEngine::QueryInterface(uint32_t crc, uint32_t code) { return AnswerCoreIface<CAnimEngineIface>(this, crc, code); }

uint32_t CAnimEngine::LoadSequence(const char* name)
{
    CAnimSequence* sequence = GetSequence(name);
    if (!sequence)
        return 0;
    // Incrementing first makes the first handle 1 and keeps 0 free for failure. Loading one name
    // twice gives two handles, each with its own reference.
    m_handles[++m_last_handle] = sequence;
    return m_last_handle;
}

void CAnimEngine::ReleaseSequence(uint32_t handle)
{
    auto found = m_handles.find(handle);
    // An unknown or already released handle is ignored, so a second release cannot drop another
    // holder's reference.
    if (found == m_handles.end())
        return;
    ReleaseAndDelete(found->second);
    m_handles.erase(found);
}

CAnimSequence* CAnimEngine::GetSequence(const char* file_name)
{
    if (!file_name)
        return nullptr;
    // The key is the name as passed, without the folder, and a hit needs no file access or
    // extension check.
    if (auto* known = static_cast<CAnimSequence*>(m_seq_server->Find(file_name))) {
        known->AddRef();
        return known;
    }
    const std::string path = std::string(kSequenceFolder) + "\\" + file_name;
    const t_path_parts parts = SplitPath(path);
    int binary = 0;
    if (strcasecmp(parts.ext.c_str(), ".anim_bin") == 0) {
        binary = 1;
    } else if (strcasecmp(parts.ext.c_str(), ".anim") != 0) {
        Error("CAnimEngine::GetSequence(): unknown extension \"%s\"", parts.ext.c_str());
        return nullptr;
    }
    CIStream stream;
    if (!m_files || !stream.Open(path.c_str(), nullptr, m_files, binary, 0))
        return nullptr;
    // Held by unique_ptr until the read succeeds, so a failed read deletes the half-filled
    // sequence.
    auto sequence = std::make_unique<CAnimSequence>(m_seq_server.get());
    sequence->SetName(file_name);
    if (!ReadAnimSequenceFile(&stream, *sequence))
        return nullptr;
    // The settings file sits beside the sequence: walk.anim and walk.anim_bin both use
    // walk.anim_cfg. When it cannot be opened nothing is logged here; when its pairs fail to read,
    // the error is logged and the sequence is still returned.
    const std::string cfg_path = parts.drive + parts.dir + parts.name + ".anim_cfg";
    CIStream cfg;
    if (cfg.Open(cfg_path.c_str(), nullptr, m_files, 0, 0)) {
        cfg.PushLexer(&g_TextLexer);
        if (!sequence->AccessCfg()->ReadPairs(&cfg))
            Error("Error loading \"%s\"", cfg_path.c_str());
        cfg.PopLexer();
    }
    stream.Close();
    sequence->AddRef();
    return sequence.release();
}

CAnimSequence* CAnimEngine::GetSubSequence(CAnimSequence* source, const std::vector<std::string>& names,
                                           const char* new_name)
{
    // new_name alone decides a hit: when it is registered, source and names are not looked at, so
    // a different node list needs a different name.
    if (auto* known = static_cast<CAnimSequence*>(m_seq_server->Find(new_name))) {
        known->AddRef();
        return known;
    }
    if (!source)
        return nullptr;
    CAnimSequence* sub = source->ExtractSubSequence(names);
    sub->SetName(new_name);
    sub->AddRef();
    return sub;
}

CAnimSequence* CAnimEngine::FindSequence(const char* name) { return static_cast<CAnimSequence*>(m_seq_server->Find(name)); }

CAnimSkeleton* CAnimEngine::FindSkeleton(const char* name)
{
    return static_cast<CAnimSkeleton*>(m_skel_server->Find(name));
}

CAnimSkeleton* CAnimEngine::GetSkeleton(CAnimSkeleton* skeleton)
{
    CAnimSkeleton* registered = skeleton ? FindSkeleton(skeleton->GetName()) : nullptr;
    if (registered)
        registered->AddRef();
    return registered;
}

CMesh* CAnimEngine::FindMesh(const char* name) { return static_cast<CMesh*>(m_mesh_server->Find(name)); }

void CAnimEngine::ListMeshes(std::vector<CMesh*>& meshes)
{
    m_mesh_server->ForEach([&](CRefObj* object) { return meshes.push_back(static_cast<CMesh*>(object)), true; });
}

void CAnimEngine::DumpSkeleton(CAnimSkeleton* skeleton, t_totals& totals)
{
    totals.size += skeleton->GetMemSize();
    totals.nodes += skeleton->GetNodeCount();
    if (!totals.silent)
        Log("Skeleton: \"%s\" - %d ref-cnt, memsize %d bytes", skeleton->GetName(), skeleton->GetRefCount(),
            skeleton->GetMemSize());
}

void CAnimEngine::DumpSequence(CAnimSequence* sequence, t_totals& totals)
{
    totals.size += sequence->GetMemSize();
    if (!totals.silent)
        Log("Anim-seq: \"%s\" - %d ref-cnt, memsize %d kB", sequence->GetName(), sequence->GetRefCount(),
            Kb(sequence->GetMemSize()));
}

void CAnimEngine::DumpMesh(CMesh* mesh, t_totals& totals)
{
    const int64_t verts = mesh->GetNumVertices();
    const int64_t tris = mesh->GetNumTriangles();
    // Vertices per triangle corner: 8 vertices over 12 triangles give 8 / 36 = 0.22, and a mesh
    // that shares none reaches 1.0. No triangles gives 0 instead of a division by zero.
    const double sharing = tris > 0 ? double(verts) / double(3 * tris) : 0.0;
    totals.size += mesh->GetMemorySize();
    totals.vb += int64_t(mesh->GetVertexSize()) * verts;
    // Counts three 2-byte indices per triangle, so 12 triangles add 72 bytes.
    totals.ib += 2 * tris * 3;
    totals.verts += verts;
    totals.tris += tris;
    totals.mats += mesh->GetMaterialCount();
    totals.opc_mesh += mesh->GetCollisionDataSize();
    totals.opc_model += mesh->GetCollisionModelSize();
    totals.sharing += sharing;
    if (!totals.silent) {
        Log("Mesh : \"%s\" - %d ref-cnt, %d material(s), %3f v-sharing, memsize %d kB, OPC_mesh_size %d, "
            "OPC_model_size %d, %d vertex size",
            mesh->GetName(), mesh->GetRefCount(), mesh->GetMaterialCount(), sharing, Kb(mesh->GetMemorySize()),
            mesh->GetCollisionDataSize(), mesh->GetCollisionModelSize(), mesh->GetVertexSize());
        // Filled only on the logging pass, so GetMemSize leaves the histogram alone.
        m_vsize_histogram[mesh->GetVertexSize()] += verts;
    }
}

void CAnimEngine::DumpAll(t_totals totals[3], bool silent)
{
    for (int i = 0; i < 3; ++i)
        totals[i].silent = silent;
    m_skel_server->ForEach([&](CRefObj* o) { return DumpSkeleton(static_cast<CAnimSkeleton*>(o), totals[0]), true; });
    if (!silent)
        Log("%d skeleton(s) taking %d kB", m_skel_server->GetCount(), Kb(totals[0].size));
    if (!silent)
        Log("------ Loaded animation sequences ------");
    m_seq_server->ForEach([&](CRefObj* o) { return DumpSequence(static_cast<CAnimSequence*>(o), totals[1]), true; });
    if (!silent)
        Log("%d anim sequence(s) taking %d kB", m_seq_server->GetCount(), Kb(totals[1].size));
    if (!silent)
        Log("------ Loaded meshes ------");
    m_mesh_server->ForEach([&](CRefObj* o) { return DumpMesh(static_cast<CMesh*>(o), totals[2]), true; });
}

int32_t CAnimEngine::GetMemSize()
{
    t_totals totals[3];
    DumpAll(totals, true);
    // Summed in 64 bits and capped, so a larger total reports INT32_MAX rather than a negative
    // size. The weight maps are not in the sum.
    return int32_t(std::min<int64_t>(totals[0].size + totals[1].size + totals[2].size + int64_t(sizeof(*this)),
                                     INT32_MAX));
}

void CAnimEngine::Dump()
{
    // DumpMesh adds to the histogram, so without this a second dump would count the vertices of
    // the first again.
    m_vsize_histogram.clear();
    t_totals totals[3];
    Log("------ Loaded skeletons ------");
    DumpAll(totals, false);
    const t_totals& m = totals[2];
    const int32_t count = m_mesh_server->GetCount();
    // The averages fall back to 0 without meshes or materials. Average v-sharing is the plain mean
    // of the per-mesh ratios, whatever the mesh sizes: 1.0 and 0.2 give 0.6.
    Log("%d meshes taking %d kB, VBs %d kB, IB %d kB ; %d kB OPC meshes,%d kB OPC models, %d verts %d, tris %d, "
        "avg #mats %.3f, avg #tris per mat %.3f,%.3f avg v-sharing",
        count, Kb(m.size), Kb(m.vb), Kb(m.ib), Kb(m.opc_mesh), Kb(m.opc_model), int32_t(m.verts), int32_t(m.verts),
        int32_t(m.tris), count ? double(m.mats) / count : 0.0, m.mats ? double(m.tris) / double(m.mats) : 0.0,
        count ? m.sharing / count : 0.0);
    Log("VSize histogram:");
    for (const auto& entry : m_vsize_histogram)
        Log("Vertex size : %d , num vertices : %d, %d kB", entry.first, int32_t(entry.second),
            Kb(int64_t(entry.first) * entry.second));
}
