// CLMapMgr: the light-map manager of one scene. It holds the scene's baked
// light maps: numbered texture pages on disk in the folder "<prefix>-LMAPS"
// beside the scene file (each page a "diff" and an "indirect" submap; only the
// indirect one is loaded), the shared proxy geometry of "lm_geometry.dat" (its
// proxy-mesh manager), a table of named scene lights with a stored value, the
// dynamic-light table and the light-map effect with its five techniques. It
// reads and writes the scene file's "scene_lmaps" section and writes the page
// and geometry files back when the scene is saved; each frame it turns the
// visible light-mapped parts into render elements.
//
// Lifecycle: the geometry library's scene-service hook makes one for every
// scene set-up on a render device (the scene owns it as its light-map
// service; a scene without a device has none and skips the section). The scene reader
// hands the section body to Init (to SkipSection when merging), the writer
// writes the section name and calls Save, the post-load step is BindLights
// and the scene's InvalidateLightMaps reaches InvalidateFiles. The files-saved
// flag is set at construction and after Init and Save, cleared by
// InvalidateFiles: while set, a save keeps the prefix and writes only missing
// files; while clear, it derives the prefix from the scene file's name anew
// and writes every file. Files are written to "<file>.tmp" and renamed into
// place, so that a failed save keeps the old ones. Main thread only.
#pragma once

#include "foundation/object/obj_ref.h"
#include "foundation/strings/shared_str.h"
#include "mesh/meshes/mesh_base.h"
#include "mesh/render_atom.h"
#include "scene/scene_imports.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CCamera;
class CGeometryNode;
class CLMapDLightTab;
class CLMapProxyMesh;
class CLMapProxyMeshMgr;
class CMeshLMap;
class CRendDevice;
class CTextureSurface;

class CLMapMgr : public CSceneService {
public:
    static constexpr int kSubmapCount = 2;
    static constexpr int kIoVersion = 3;
    // An element's page byte names at most this many pages.
    static constexpr int kMaxPages = 256;
    // The proxy-mesh manager's chunks and vertex format (position, diffuse, two texture sets).
    static constexpr int kChunkVertices = 65535;
    static constexpr int kChunkIndices = 3 * 65535;
    static constexpr uint32_t kVertexFormat = 0xC09;
    static constexpr int kVertexSize = 32;
    static constexpr const char* kEffectPath = "DATA\\HLSL10\\lightmap.shader";
    // Atoms of one GetRElementsFromMeshes call (a fixed buffer on its stack).
    static constexpr int kAtomCapacity = 1023;

    // The light-map effect's techniques, in lookup order.
    enum ETechnique : int32_t {
        TECH_LMAP,
        TECH_LMAP_TRANSPARENT,
        TECH_LMAP_ALPHA_BLENDED,
        TECH_DLIGHT_FILL_POS,
        TECH_DLIGHT_FILL_COLOR,
        kTechniqueCount
    };

    // One page: per submap its surface (owned; null when missing) and size in texels.
    struct t_page {
        std::unique_ptr<CTextureSurface> surface[kSubmapCount];
        int32_t width[kSubmapCount] = {};
        int32_t height[kSubmapCount] = {};
    };
    // A named scene light, its stored value and the light it was bound to.
    struct t_light_entry {
        CSharedStr name;
        int32_t value = 0;
        CObjRef light;
    };

    // Makes the proxy-mesh manager and the dynamic-light table on the core's render device (the
    // scene's core must have one: an internal error otherwise) and
    // looks up the light-map effect and its techniques ("Cannot obtain r-tech %s handle" for each
    // missing one; without an effect every handle stays -1 with one log line).
    explicit CLMapMgr(CScene* scene);
    ~CLMapMgr() override;
    CLMapMgr(const CLMapMgr&) = delete;
    CLMapMgr& operator=(const CLMapMgr&) = delete;

    // Reads a section body: pages (the indirect files loaded), prefix, the geometry file (only
    // with pages) and from io_ver 2 the light table → 1; 0 at a token of the wrong kind, a
    // negative count, more than kMaxPages pages, no page format or a geometry file that does
    // not read. What was read so far stays.
    int Init(CIStream* stream);
    // Consumes a section body without keeping it → 1, or 0 at a token of the wrong kind.
    static int SkipSection(CIStream* stream);
    // Writes the section body and the light-map files (see the lifecycle) → 1; 0 when a new
    // prefix is needed and the stream's file lies outside the scenes folder (nothing is written
    // then), or when the geometry file's write fails (the section is still complete).
    int Save(COStream* stream);
    // Binds every light entry to the scene's light of its name and indexes it by the light's
    // serial; entries without a live light leave the table → 1.
    int BindLights();
    void InvalidateFiles() { m_files_saved = 0; }

    // The edge length of the submap's pages (1024).
    static int GetSubmapSize(int submap);
    // Frees the pages and makes `count` new ones with the submaps of the mask's bits in the first
    // supported candidate format → 1; 0 (no pages) after "%s: no valid fmt for submap#%d".
    int CreatePages(int count, uint32_t mask);
    void FreePages();

    // Appends the elements of every part of the light-map nodes (models whose flag word shares a
    // bit with the core's "dbg_vis_obj_flags" draw with the stand-by material) → 1; 0 when the
    // list reached max elements (the call stops there). Merging extends an opaque subset's element
    // over the following opaque subsets whose indices continue its range, on its page unless
    // merge_pages is set. Ordinals count the parts of the call from 1.
    int GetRElements(std::vector<CRElement>* elements, const std::vector<CMeshLMap*>& nodes, int max, int merge,
                     int merge_pages);
    // One atom request over the visible geometry nodes (at most kAtomCapacity atoms, gathering stops
    // at the first node that refuses) and one element an atom: no light maps, page and tag 0, the
    // stand-by material, shader key and translucency from the atom's shader, the ordinal from the
    // atom's transform serial → 1. The request carries value as its frame, the view's six planes
    // from 0 to 99999, frozen animations (plus collapsed materials with flag) and the core's
    // "dbg_vis_obj_flags" as its highlight mask.
    int GetRElementsFromMeshes(std::vector<CRElement>* elements, const std::vector<CGeometryNode*>& nodes, int flag,
                               CCamera* view, int value);

    // ---- CSceneService ----
    // Init, or SkipSection when merging.
    int ReadSection(CIStream* stream, int32_t merge) override;
    // The name "scene_lmaps" and Save; nothing (one log line) when Save could not make a prefix.
    int WriteSection(COStream* stream) override;
    int AfterLoad() override { return BindLights(); }
    void Reset() override { InvalidateFiles(); }
    // One line into the object's log: prefix, pages, lights and the memory they take.
    void PrintInfo(CBaseObject* out) override;

    // ---- queries ----
    int GetPageCount() const { return int(m_pages.size()); }
    const t_page& GetPage(int page) const { return *m_pages[size_t(page)]; }
    // The prefix ("" before one was read or made).
    const char* GetPrefix() const { return m_prefix.GetText() ? m_prefix.GetText() : ""; }
    int GetFilesSaved() const { return m_files_saved; }
    int GetTechnique(int technique) const { return m_techniques[technique]; }
    CLMapProxyMeshMgr* GetProxyMeshMgr() const { return m_proxy_meshes.get(); }
    CLMapDLightTab* GetDLightTab() const { return m_dlight_tab.get(); }
    int GetLightCount() const { return int(m_lights.size()); }
    // The entry of the light name, or null.
    const t_light_entry* FindLight(const char* name) const;
    // The entry indexed under the light's serial by BindLights, or null.
    const t_light_entry* FindLightBySerial(uint32_t serial) const;

private:
    // The table's key: the identity of the shared name (its text's address).
    using LightTable = std::map<const char*, std::unique_ptr<t_light_entry>>;

    // One light-mapped part as GetRElements hands it on.
    struct t_part_element {
        CBaseObject* node = nullptr;
        CMesh* mesh = nullptr;
        CLMapProxyMesh* proxy = nullptr;
        Matrix44 world;  // the model's world matrix times the part's
        int32_t ordinal = 0;
        bool override_material = false;
    };

    // The part's elements, merged as GetRElements says → 0 when the list reached max.
    int AppendPartElements(std::vector<CRElement>* elements, const t_part_element& part, int max, int merge,
                           int merge_pages) const;
    CRendDevice* Device() const;
    // The core's root joined with "DATA\SCENES".
    std::string ScenesFolder() const;
    // "<scenes>\<prefix>-LMAPS\<name>".
    std::string LMapFile(const std::string& scenes, const std::string& name) const;
    // Reads the light table of io_ver 2 and later (the old entries deleted first) → 1 or 0.
    int ReadLights(CIStream* stream);
    // Loads the indirect file of the page from the page name → 1; a missing file is logged.
    void LoadPage(int page, const std::string& scenes, const std::string& name);
    // 1 when a name read from the section (prefix, page or geometry name) stays below the scenes
    // folder; else 0 with an Error naming it.
    int KeptInScenes(const std::string& name, const char* what);
    // Clears the proxy geometry and reads "lm_geometry.dat" when there are pages → 0 only when
    // a file that opened does not read.
    int LoadGeometry(const std::string& file, int pages);
    // Writes "lm_geometry.dat" → 0 when the write fails ("Error saving %s" and 1 when the file
    // cannot be made).
    int SaveGeometry(const std::string& file);
    // Bytes of the loaded chunks.
    double GeometryBytes() const;
    // The page names into the stream and the page files and "lm_geometry.dat" under the prefix
    // (while the files-saved flag is set, only missing ones) → 0 when the geometry write fails;
    // *written is cleared when a token write fails.
    int SaveFiles(COStream* stream, int* written, const std::string& scenes);
    // The prefix of the stream's scene file: its path below the scenes folder, upper-cased,
    // without extension → 1; 0 when the file lies outside the scenes folder or the path leaves it.
    int NewPrefix(COStream* stream, std::string* prefix) const;
    // Whether the file must be written: always while the files-saved flag is clear, else when
    // the core's file systems do not find it.
    bool MustWrite(const std::string& file) const;
    // Surface bytes of every page.
    double TextureBytes() const;
    void LookUpTechniques();

    CScene* m_scene;
    std::vector<std::unique_ptr<t_page>> m_pages;
    LightTable m_lights;
    std::unordered_map<uint32_t, t_light_entry*> m_light_index;
    std::unique_ptr<CLMapProxyMeshMgr> m_proxy_meshes;
    std::unique_ptr<CLMapDLightTab> m_dlight_tab;
    uint32_t m_effect_ref = 0;  // the shader cache's handle of the effect script, 0 without
    int32_t m_techniques[kTechniqueCount] = {-1, -1, -1, -1, -1};
    CSharedStr m_prefix;
    int m_files_saved = 1;
    // What an element without a material of its own, or of a model the debug flags pick, draws
    // with: a material without shader.
    CMesh::t_material m_default_material;
};
