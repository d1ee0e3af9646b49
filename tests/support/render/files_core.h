// A core for the tests and benchmarks of the render device that need files:
// constructed (no Init), with a core render object that keeps the device it
// is given, and, when given a root folder, the layered file system over it
// as its working folder, with the core variables the texture server and the
// 2-D layer read (editor mode, the cache folders) set by the caller.
#pragma once

#include "core/materials/ai_material_mgr.h"
#include "core/server/engine_core.h"
#include "foundation/filesystem/multi_file_system.h"

#include <memory>
#include <string>

// A core render object that keeps the device it is given.
class CTestCoreRender : public CBaseObject, public CCoreRenderIface {
public:
    int Init(CEngineCore*) override { return 1; }
    CBaseObject* GetRenderDevice() override { return m_device.get(); }
    void SetRenderDevice(CBaseObject* device) override { m_device.reset(device); }
    int IsReady() override { return 1; }
    float GetFovX() override { return 90.0f; }
    float GetFovY() override { return 73.0f; }
    std::unique_ptr<CBaseObject> m_device;
};

class CFilesCore : public CEngineCore {
public:
    // Without a root the core has no file system (and no working folder).
    explicit CFilesCore(const std::string& root = "")
    {
        if (root.empty())
            return;
        m_root_dir = root;
        m_file_system = new CMultiFileSystem(this);
        m_file_system->Init(JoinRootPath(root, "").c_str());
    }
    CCoreRenderIface* GetCoreRender() override { return &m_core_render; }
    void SetEditorMode(int32_t on) { m_script_vars[CSV_EDITOR_MODE].BindInt("editor_mode", this, on); }
    // The cache folder (cache_folder\tex_cache, or tex_cache alone).
    void SetTexCache(const std::string& cache_folder, const std::string& tex_cache)
    {
        m_cache_folder = cache_folder;
        m_tex_cache = tex_cache;
        m_script_vars[CSV_CACHE_FOLDER].BindString("cache_folder", this, m_cache_folder.c_str());
        m_script_vars[CSV_TEX_CACHE].BindString("tex_cache", this, m_tex_cache.c_str());
    }
    // Loads DATA\MATERIALS\*.mdef of the working folder.
    void LoadMaterials()
    {
        delete m_material_mgr;
        m_material_mgr = new CAIMaterialMgr(this);
        m_material_mgr->Load();
    }
    // A core.ini value, set before the device that reads it is made.
    void* Config(const char* path) { return GetAttributes()->GetValueAddress(path); }

    CTestCoreRender m_core_render;

private:
    std::string m_cache_folder, m_tex_cache;
};
