// CAnimEngine: the animation component of the core ("anim_engine"). It owns
// the resource servers of animated models (sequences, skeletons, meshes), the
// skeleton weight maps, and the dumps of what is loaded. Sequencers load
// sequences and skeletons through it; the precache hands out sequences by
// 32-bit handle.
//
// Lifecycle: made by the core at start-up after the scene renderer (it reads
// DATA\SKELETONS\*.skl_def at once), deleted at shutdown, when it logs its
// dump and deletes its servers (each reports the objects still referenced).
#pragma once

#include "anim/skl_weight_mgr.h"
#include "core/core_imports.h"
#include "core/refobj/ref_obj_server.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CAnimSequence;
class CAnimSkeleton;
class CEngineCore;
class CMesh;
class CMultiFileSystem;

class CAnimEngine : public CBaseObject, public CAnimEngineIface {
    CV_DECLARE_RTTI()

public:
    // The data folder of sequence files and of weight maps.
    static constexpr const char* kSequenceFolder = "DATA\\MODELS\\ANIMATIONS";
    static constexpr const char* kSkeletonFolder = "DATA\\SKELETONS";

    explicit CAnimEngine(CEngineCore* core);
    // An engine over the file system alone (tools, tests): no core.
    explicit CAnimEngine(CMultiFileSystem* files);
    ~CAnimEngine() override;

    void* QueryInterface(uint32_t crc, uint32_t code) override;
    // CAnimEngineIface: handles of GetSequence's sequences (0 when it fails); ReleaseSequence
    // drops the handle's reference.
    uint32_t LoadSequence(const char* name) override;
    void ReleaseSequence(uint32_t handle) override;
    void DumpModels() override { Dump(); }
    CRefObjServer* GetMeshServer() override { return m_mesh_server.get(); }

    // The sequence of the file name (under DATA\MODELS\ANIMATIONS; ".anim" text, ".anim_bin"
    // binarized, letter case ignored) with one reference more, read on first use with its
    // ".anim_cfg" values; null when it cannot be read.
    CAnimSequence* GetSequence(const char* file_name);
    // The registered sequence of the new name, else the named nodes of the source under it; referenced.
    CAnimSequence* GetSubSequence(CAnimSequence* source, const std::vector<std::string>& names, const char* new_name);
    CAnimSequence* FindSequence(const char* name);
    CAnimSkeleton* FindSkeleton(const char* name);
    // The registered skeleton of the skeleton's name, referenced once more; null when none.
    CAnimSkeleton* GetSkeleton(CAnimSkeleton* skeleton);
    CMesh* FindMesh(const char* name);
    CRefObjServer* GetSequenceServer() { return m_seq_server.get(); }
    CRefObjServer* GetSkeletonServer() { return m_skel_server.get(); }
    CSklWeightMgr* GetWeightMgr() { return m_weight_mgr.get(); }
    void ListMeshes(std::vector<CMesh*>& meshes);
    int32_t GetMemSize();
    // Logs the loaded skeletons, sequences and meshes with their totals and the vertex-size histogram.
    void Dump();

private:
    struct t_totals {
        int64_t size = 0, vb = 0, ib = 0, verts = 0, tris = 0, mats = 0, opc_mesh = 0, opc_model = 0, nodes = 0;
        double sharing = 0.0;
        bool silent = false;
    };
    void DumpSkeleton(CAnimSkeleton* skeleton, t_totals& totals);
    void DumpSequence(CAnimSequence* sequence, t_totals& totals);
    void DumpMesh(CMesh* mesh, t_totals& totals);
    // Totals of every object of the servers (silent: no lines).
    void DumpAll(t_totals totals[3], bool silent);

    CMultiFileSystem* m_files;
    std::unique_ptr<CRefObjServer> m_seq_server;
    std::unique_ptr<CRefObjServer> m_skel_server;
    std::unique_ptr<CRefObjServer> m_mesh_server;
    std::unique_ptr<CSklWeightMgr> m_weight_mgr;
    std::map<int32_t, int64_t> m_vsize_histogram;
    std::map<uint32_t, CAnimSequence*> m_handles;
    uint32_t m_last_handle = 0;
};

// Drops one reference of a shared resource and deletes it when none is left.
void ReleaseAndDelete(CRefObj* object);
