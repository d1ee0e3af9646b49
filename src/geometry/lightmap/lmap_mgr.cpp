/*
 * Reads, writes and binds the light-map section of a scene. Loading fills three stores in stream
 * order: page surfaces, proxy geometry and the light table; a later binding pass links the table's
 * entries to live scene lights and builds an index by serial. Saving runs the same order backwards
 * into the stream and puts pixel and geometry data in separate files under a folder named after
 * the prefix. The prefix and the files-saved flag are the state both directions share: together
 * they decide whether a save reuses the folder or derives a new one and rewrites it.
 */
#include "geometry/lightmap/lmap_mgr.h"

#include "core/server/engine_core.h"
#include "foundation/common/path_text.h"
#include "foundation/os/host_path.h"
#include "geometry/lightmap/lmap_dlight_tab.h"
#include "geometry/lightmap/lmap_proxy_mesh.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/io/istream.h"
#include "foundation/kernel/assert.h"
#include "foundation/io/ostream.h"
#include "foundation/io/token_text.h"
#include "foundation/os/dir.h"
#include "foundation/os/timer.h"
#include "foundation/rtti/rtti.h"
#include "render/rend_device.h"
#include "render/shader/shader.h"
#include "render/shader/shader_cache.h"
#include "render/texture/tex_surface.h"
#include "scene/graph/relative_path.h"
#include "scene/graph/scene.h"
#include "scene/graph/temporary_file.h"
#include "scene/helper/helper_records.h"
#include "scene/lighting/light.h"

#include <algorithm>
#include <cstdio>

namespace {

// The order must match ETechnique, because LookUpTechniques stores the handle of name i in slot i
// and GetTechnique reads it back by the enum value.
constexpr const char* kTechniqueNames[CLMapMgr::kTechniqueCount] = {
    "T_LMAP", "T_LMAP_TRANSPARENT", "T_LMAP_ALPHA_BLENDED", "T_DLIGHT_FILL_POS", "T_DLIGHT_FILL_COLOR"};
// Part of the file name in both LoadPage and SaveFiles, so changing it leaves existing page files
// unfound.
constexpr const char* kIndirectName = "indirect";
constexpr double kMegabyte = 1048576.0;

// Upper case, backslashes, no doubled separator: paths compare as text.
std::string ComparablePath(const std::string& path)
{
    std::string text = NormalizePath(path);
    // std::unique moves the kept characters forward and erase cuts the tail. Only neighbouring
    // backslashes count as equal, so "A\\\B" becomes "A\B" while a double letter stays.
    text.erase(std::unique(text.begin(), text.end(), [](char a, char b) { return a == '\\' && b == '\\'; }), text.end());
    return text;
}

}  // namespace

CLMapMgr::CLMapMgr(CScene* scene) : m_scene(scene)
{
    m_light_index.reserve(100);
    m_light_index.max_load_factor(1.0f);
    CRendDevice* device = Device();
    // Must precede the two managers below, which are built on this device pointer.
    CV_ASSERT(device);
    m_proxy_meshes = std::make_unique<CLMapProxyMeshMgr>(device, kChunkVertices, kChunkIndices, kVertexFormat);
    m_dlight_tab = std::make_unique<CLMapDLightTab>(device);
    LookUpTechniques();
}

// The effect handle goes back first, while the scene can still lead to the device and its shader
// cache. When either is gone the release is skipped.
CLMapMgr::~CLMapMgr()
{
    CRendDevice* device = Device();
    if (m_effect_ref && device && device->GetShaderCache())
        device->GetShaderCache()->Release(m_effect_ref);
    // The index holds raw pointers to entries that m_lights owns, so it is emptied before them.
    m_light_index.clear();
    m_lights.clear();
    m_dlight_tab.reset();
    m_proxy_meshes.reset();
    FreePages();
}

// Null without a scene or core, or when the core's render device is not a CRendDevice; callers
// have to test for it.
CRendDevice* CLMapMgr::Device() const
{
    CEngineCore* core = m_scene ? m_scene->GetCore() : nullptr;
    return core ? dynamic_cast<CRendDevice*>(core->GetRenderDevice()) : nullptr;
}

void CLMapMgr::LookUpTechniques()
{
    CRendDevice* device = Device();
    CShaderCache* cache = device ? device->GetShaderCache() : nullptr;
    m_effect_ref = cache ? cache->GetShaderNoFallback(kEffectPath) : 0;
    // The cache owns the effect and may replace it on a reload: only the handle is kept.
    CShader* shader = m_effect_ref ? cache->GetShaderObject(m_effect_ref) : nullptr;
    // A script that loads but is not an effect counts as no effect. Its handle stays in
    // m_effect_ref all the same, and the destructor releases it.
    CShader* effect = shader && shader->IsEffectShader() ? shader : nullptr;
    if (!effect) {
        Log("%s: no light-map effect, the light-map techniques stay unset", kEffectPath);
        return;
    }
    for (int i = 0; i < kTechniqueCount; ++i) {
        m_techniques[i] = effect->FindTechnique(kTechniqueNames[i]);
        // A missing technique is reported and the loop goes on, so the remaining slots are still
        // filled.
        if (m_techniques[i] < 0)
            Error("Cannot obtain r-tech %s handle", kTechniqueNames[i]);
    }
}

std::string CLMapMgr::ScenesFolder() const
{
    CEngineCore* core = m_scene ? m_scene->GetCore() : nullptr;
    return std::string(core ? core->GetRootDir() : "") + "\\DATA\\SCENES";
}

// Uses the current m_prefix, so Save has to set that before it asks for file names.
std::string CLMapMgr::LMapFile(const std::string& scenes, const std::string& name) const
{
    return scenes + "\\" + GetPrefix() + "-LMAPS\\" + name;
}

// ---- reading ----

int CLMapMgr::Init(CIStream* stream)
{
    const double started = GetTimeSec();
    int32_t version = 0, pages = 0, size_u = 0, size_v = 0;
    // The two sizes are read to advance the stream and for the log line; CreatePages takes the
    // edge length from its own submap table.
    if (!NextTokenOf(stream, TK_INTEGER, &version) || !NextTokenOf(stream, TK_INTEGER, &pages) ||
        !NextTokenOf(stream, TK_INTEGER, &size_u) || !NextTokenOf(stream, TK_INTEGER, &size_v))
        return 0;
    Log("CLMapMgr::Init): %d io_ver, %d n_pages, %d sizeu, %d sizev", version, pages, size_u, size_v);
    if (pages < 0)
        return 0;
    if (pages > kMaxPages) {
        Error("%d light-map pages: at most %d can be addressed", pages, kMaxPages);
        return 0;
    }
    // Bit 1 of the mask picks submap 1, the indirect one. Slot 0 of each page stays null, and
    // later code has to expect that.
    if (!CreatePages(pages, 1u << 1))
        return 0;
    std::string prefix;
    if (!ReadTokenAsText(stream, &prefix))
        return 0;
    // Names from the file stay below the scenes folder: one that leaves it is refused, and the
    // next save derives a fresh prefix and writes every file.
    int names_kept = KeptInScenes(prefix, "prefix");
    // An empty prefix makes the next save call NewPrefix, even if the files-saved flag were set
    // again.
    m_prefix = names_kept ? prefix.c_str() : "";
    Log("lmap prefix \"%s\"", GetPrefix());
    const std::string scenes = ScenesFolder();
    for (int page = 0; page < pages; ++page) {
        std::string name;
        // The name is consumed even when it is then refused, which keeps the stream in step for
        // the next page.
        if (!ReadTokenAsText(stream, &name))
            return 0;
        if (KeptInScenes(name, "page name"))
            LoadPage(page, scenes, name);
        else
            names_kept = 0;
    }
    std::string geometry;
    if (!ReadTokenAsText(stream, &geometry))
        return 0;
    if (!KeptInScenes(geometry, "geometry name")) {
        names_kept = 0;
        // LoadGeometry would have cleared the old geometry itself; on this path it is not called,
        // so the clearing happens here. The light table is still read.
        m_proxy_meshes->Clear();
    } else if (!LoadGeometry(scenes + "\\" + geometry, pages)) {
        return 0;
    }
    if (version >= 2 && !ReadLights(stream))
        return 0;
    // Reached only when the whole section has read. One refused name gives 0, and that makes
    // MustWrite answer true for every file of the next save.
    m_files_saved = names_kept;
    const double textures = TextureBytes();
    const double geometry_bytes = GeometryBytes();
    Log("Lightmap data loaded in %.3f second(s) (%.1f MB total [%.1f MB textures,%.1f MB geometry])",
        GetTimeSec() - started, (textures + geometry_bytes) / kMegabyte, textures / kMegabyte,
        geometry_bytes / kMegabyte);
    return 1;
}

void CLMapMgr::PrintInfo(CBaseObject* out)
{
    if (!out)
        return;
    const double textures = TextureBytes();
    const double geometry_bytes = GeometryBytes();
    out->Log("Light maps \"%s\": %d page(s), %d light(s), %.1f MB textures, %.1f MB geometry", GetPrefix(),
             GetPageCount(), GetLightCount(), textures / kMegabyte, geometry_bytes / kMegabyte);
}

int CLMapMgr::KeptInScenes(const std::string& name, const char* what)
{
    if (StaysInFolder(name.c_str()))
        return 1;
    Error("CLMapMgr::Init: light-map %s \"%s\" leaves the scenes folder: refused", what, name.c_str());
    return 0;
}

void CLMapMgr::LoadPage(int page, const std::string& scenes, const std::string& name)
{
    // Null when CreatePages could not make this page's surface; the page is then skipped and the
    // others still load.
    CTextureSurface* surface = m_pages[size_t(page)]->surface[1].get();
    if (!surface)
        return;
    // The section stores the plain page name and the submap suffix is added here:
    // "A-LMAPS\lm#0.dds" is read from "A-LMAPS\lm#0$indirect.dds", the name SaveFiles gives submap
    // 1.
    const std::string file = scenes + "\\" + ReplaceExtension(name, "") + "$" + kIndirectName + ".dds";
    Log("Loading %s", file.c_str());
    if (!surface->Load(file.c_str()))
        Error("Error loading %s", file.c_str());
}

int CLMapMgr::LoadGeometry(const std::string& file, int pages)
{
    m_proxy_meshes->Clear();
    Log("Loading %s", file.c_str());
    // Without pages the file is not opened, and the cleared, empty geometry counts as success.
    if (!pages)
        return 1;
    CEngineCore* core = m_scene ? m_scene->GetCore() : nullptr;
    std::unique_ptr<CIStream> stream = core ? core->CreateIStreamBin(file.c_str()) : nullptr;
    if (!stream) {
        Error("Error loading %s", file.c_str());
        // A file that cannot be opened is reported but does not fail Init, so the scene loads
        // without proxy geometry. Only a file that opens and does not read gives 0.
        return 1;
    }
    const int loaded = m_proxy_meshes->Load(stream.get());
    stream->Close();
    return loaded;
}

double CLMapMgr::GeometryBytes() const
{
    // Counts whole chunks, however full they are: a vertex chunk is 65535 * 32 = 2097120 bytes, an
    // index chunk 196605 * 2 = 393210. Starting with a double keeps the product out of int range
    // limits.
    return double(m_proxy_meshes->GetVBChunkCount()) * kChunkVertices * kVertexSize +
           double(m_proxy_meshes->GetIBChunkCount()) * kChunkIndices * 2;
}

int CLMapMgr::ReadLights(CIStream* stream)
{
    // Cleared before the table, since its pointers lead into the entries deleted on the next line.
    m_light_index.clear();
    m_lights.clear();
    int32_t count = 0;
    if (!NextTokenOf(stream, TK_INTEGER, &count) || count < 0)
        return 0;
    for (int32_t i = 0; i < count; ++i) {
        auto entry = std::make_unique<t_light_entry>();
        std::string name;
        if (!ReadTokenAsText(stream, &name) || !NextTokenOf(stream, TK_INTEGER, &entry->value))
            return 0;
        entry->name = name.c_str();
        // The key is the address of the entry's own shared text, so it lives as long as the entry.
        // std::move is just a cast here: the subscript still reads the name, and the pointer is
        // handed over in the assignment.
        m_lights[entry->name.GetText()] = std::move(entry);
    }
    return 1;
}

int CLMapMgr::SkipSection(CIStream* stream) { return SkipLightMapSection(stream); }

// A merge consumes the body without touching the light maps this manager already holds.
int CLMapMgr::ReadSection(CIStream* stream, int32_t merge) { return merge ? SkipSection(stream) : Init(stream); }

// ---- writing ----

int CLMapMgr::WriteSection(COStream* stream)
{
    std::string prefix;
    // The derived prefix is thrown away; this is a trial run, and Save derives it again. Testing
    // before the section name is written avoids a name without a body.
    if ((!m_files_saved || !*GetPrefix()) && !NewPrefix(stream, &prefix)) {
        // Saved games lie outside: they go without the section, as a scene without light maps.
        Log("%s lies outside %s: its light maps are not written", stream->GetName(), ScenesFolder().c_str());
        return 0;
    }
    return stream->WriteString("scene_lmaps") && Save(stream);
}

int CLMapMgr::NewPrefix(COStream* stream, std::string* prefix) const
{
    // The scene file below the scenes folder; a relative name is below the working folder. The
    // scene writes "<file>.tmp" first: the prefix is the file's own name.
    std::string file = ComparablePath(stream->GetName() ? stream->GetName() : "");
    // With a root of C:\G, "C:\G\DATA\SCENES\MAPS\A.SCN.TMP" loses ".TMP" here, then the folder
    // part, then the extension, which leaves "MAPS\A".
    if (file.size() > 4 && file.compare(file.size() - 4, 4, ".TMP") == 0)
        file.resize(file.size() - 4);
    // The closing backslash makes the last folder name match as a whole, so a path through
    // "SCENES2" is not taken for one below "SCENES".
    const std::string folder = ComparablePath(ScenesFolder()) + "\\";
    const std::string relative_folder = "DATA\\SCENES\\";
    const size_t at = file.find(folder);
    if (at != std::string::npos)
        file = file.substr(at + folder.size());
    else if (file.compare(0, relative_folder.size(), relative_folder) == 0)
        file = file.substr(relative_folder.size());
    else
        return 0;
    *prefix = ReplaceExtension(file, "");
    // Applies the same test that KeptInScenes makes on reading, so a prefix written here is
    // accepted by Init.
    return StaysInFolder(prefix->c_str()) ? 1 : 0;
}

int CLMapMgr::Save(COStream* stream)
{
    // Decided before anything is written, so that a refused save leaves no half section.
    std::string prefix = GetPrefix();
    if ((!m_files_saved || prefix.empty()) && !NewPrefix(stream, &prefix))
        return 0;
    // Set before the writes below, because GetPrefix and LMapFile build the stream's names and the
    // file paths from it.
    m_prefix = prefix.c_str();
    // Same token order as Init reads: version, page count, the size twice, prefix. The && chain
    // stops at the first failed write, and written carries that failure through the rest of the
    // section.
    int written = stream->WriteInt(kIoVersion) && stream->WriteInt(GetPageCount()) &&
                  stream->WriteInt(GetSubmapSize(0)) && stream->WriteInt(GetSubmapSize(0)) &&
                  stream->WriteString(GetPrefix());
    const std::string scenes = ScenesFolder();
    // Made whenever it is missing: a kept prefix whose folder went would otherwise fail every write.
    const std::string folder = HostPath((scenes + "\\" + GetPrefix() + "-LMAPS").c_str());
    // The prefix may itself contain folders, as in "MAPS\A", so the missing parents are made too.
    if (!DirExists(folder.c_str()))
        MakeDirRecursive(folder.c_str());
    // A failed geometry write still ends the section, so that the scene file stays readable.
    const int files = SaveFiles(stream, &written, scenes);
    written = written && stream->WriteInt(GetLightCount());
    // The table is sorted by text address, not by name, so the order of lights in the file can
    // differ from run to run. ReadLights does not depend on it.
    for (const auto& [key, entry] : m_lights)
        written = written && stream->WriteString(key) && stream->WriteInt(entry->value);
    // Either failure leaves the files-saved flag as it was, so a flag that was clear makes the
    // next save write every file again.
    if (!files || !written)
        return 0;
    m_files_saved = 1;
    return 1;
}

int CLMapMgr::SaveGeometry(const std::string& file)
{
    // Tells the two failures apart: it turns true when the callback gets a stream, so a later 0
    // means the writing failed and not the opening.
    bool opened = false;
    const int saved = WriteThroughTemporary(file, 1, [&](COStream* stream) {
        opened = true;
        Log("Saving %s", file.c_str());
        return m_proxy_meshes->Save(stream);
    });
    if (saved)
        return 1;
    if (opened)
        return 0;
    Error("Error saving %s", file.c_str());
    // Counts as success on purpose for the caller: SaveFiles, and with it Save, does not fail over
    // a file that could not be made.
    return 1;
}

bool CLMapMgr::MustWrite(const std::string& file) const
{
    if (!m_files_saved)
        return true;
    CEngineCore* core = m_scene ? m_scene->GetCore() : nullptr;
    CMultiFileSystem* files = core ? core->GetFileSystem() : nullptr;
    // Without a file system nothing can be looked up, so the file is written.
    return !files || !files->FileExists(file.c_str());
}

int CLMapMgr::SaveFiles(COStream* stream, int* written, const std::string& scenes)
{
    // With no pages this loop does nothing, but the geometry name below is still written, as Init
    // reads it in either case.
    for (int page = 0; page < GetPageCount(); ++page) {
        char name[64];
        snprintf(name, sizeof(name), "lm#%d", page);
        *written = *written && stream->WriteString((std::string(GetPrefix()) + "-LMAPS\\" + name + ".dds").c_str());
        for (int submap = 0; submap < kSubmapCount; ++submap) {
            CTextureSurface* surface = m_pages[size_t(page)]->surface[submap].get();
            // Page 3 gives "lm#3.dds" for submap 0 and "lm#3$indirect.dds" for submap 1, while the
            // stream gets one name per page, without the suffix.
            const std::string file =
                LMapFile(scenes, std::string(name) + (submap ? std::string("$") + kIndirectName : "") + ".dds");
            if (!surface || !MustWrite(file))
                continue;
            // A page that fails to save is reported and the loop goes on; neither the return value
            // nor *written changes.
            if (!ReplaceThroughTemporary(file, [surface](const std::string& temporary) {
                    return surface->SaveDDS(temporary.c_str());
                }))
                Error("Error saving %s", file.c_str());
        }
    }
    *written = *written && stream->WriteString((std::string(GetPrefix()) + "-LMAPS\\lm_geometry.dat").c_str());
    const std::string geometry = LMapFile(scenes, "lm_geometry.dat");
    // When the file need not be written, the short circuit gives 1 without calling SaveGeometry.
    return !MustWrite(geometry) || SaveGeometry(geometry);
}

// ---- lights ----

const CLMapMgr::t_light_entry* CLMapMgr::FindLight(const char* name) const
{
    // The table compares addresses, not characters, so the name first has to become a shared
    // string; looking up the caller's own pointer would miss.
    const CSharedStr key(name);
    const auto found = m_lights.find(key.GetText());
    return found == m_lights.end() ? nullptr : found->second.get();
}

const CLMapMgr::t_light_entry* CLMapMgr::FindLightBySerial(uint32_t serial) const
{
    // BindLights fills this index and ReadLights empties it, so between loading and binding every
    // lookup gives null.
    const auto found = m_light_index.find(serial);
    return found == m_light_index.end() ? nullptr : found->second;
}

int CLMapMgr::BindLights()
{
    // Collected first and erased afterwards, because erasing from m_lights inside the range loop
    // would invalidate its iterator.
    std::vector<const char*> unbound;
    for (auto& [key, entry] : m_lights) {
        CSceneObject* object = m_scene ? m_scene->ObjectForName(key) : nullptr;
        // A name that finds no light leaves the entry's earlier reference alone. An entry bound
        // before therefore stays in the table while that light is alive, even if the name no
        // longer leads to it.
        if (object && IsKindOfClass(object->GetRTTI(), "CLight") && object->GetSceneObjectRef())
            entry->light = CObjRef(*object->GetSceneObjectRef());
        auto* light = static_cast<CBaseObject*>(entry->light.Get());
        if (light && light->GetSceneObjectRef())
            m_light_index[light->GetSceneObjectRef()->GetSerial()] = entry.get();
        else
            unbound.push_back(key);
    }
    for (const char* key : unbound) {
        const t_light_entry* entry = m_lights[key].get();
        // Drops every serial that points to this entry before the next line deletes it; otherwise
        // FindLightBySerial could return a dangling pointer.
        std::erase_if(m_light_index, [entry](const auto& indexed) { return indexed.second == entry; });
        m_lights.erase(key);
    }
    return 1;
}
