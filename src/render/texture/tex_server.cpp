// The texture server: requests and handles, the converted-texture cache,
// deferred batch loading, per-texture configuration, and the report of what
// is still held at the end.
#include "render/texture/tex_server.h"

#include "core/attribute/attr_set.h"
#include "core/events/core_event.h"
#include "core/materials/ai_material_mgr.h"
#include "core/server/engine_core.h"
#include "foundation/common/path_helpers.h"
#include "foundation/common/path_text.h"
#include "foundation/io/istream.h"
#include "foundation/io/text_lexer.h"
#include "foundation/kernel/assert.h"
#include "foundation/os/dir.h"
#include "foundation/os/host_path.h"
#include "foundation/os/timer.h"
#include "foundation/perf/perf_monitor.h"
#include "foundation/values/value_pair.h"
#include "render/rend_device.h"
#include "render/texture/tex_bitmap.h"
#include "render/texture/tex_surface.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <strings.h>

namespace {

constexpr const char* kSource = "tx_server";

// A name without text becomes "", so the strcmp in EntriesByName, the string_view keys of the
// index and the %s of the log lines get a real string instead of a null pointer.
const char* NameOf(const CTextureServer::t_tex_entry* entry)
{
    const char* text = entry->name.GetText();
    return text ? text : "";
}

// A name that stays under the root folder: no drive, no leading separator, no ".." part.
bool StaysUnderRoot(const char* name)
{
    if (!*name || *name == '\\' || *name == '/' || IsWindowsDrivePath(name))
        return false;
    // Walks the name part by part, with both slashes as separators. "a\..\b" yields parts of 1, 2
    // and 1 characters and fails at the second; "a\..b" passes, because its last part has three
    // characters and is an ordinary file name.
    for (const char* part = name; *part;) {
        const size_t length = std::strcspn(part, "\\/");
        if (length == 2 && part[0] == '.' && part[1] == '.')
            return false;
        part += length;
        if (*part)
            ++part;
    }
    return true;
}

} // namespace

std::string TextureCachePath(const std::string& folder, const char* name, uint32_t flags)
{
    static const std::string kPattern = NormalizePath("DATA\\TEXTURES");
    const std::string normal = NormalizePath(name);
    const t_path_parts parts = SplitPath(normal);
    // The flags are mixed into the key, so one image requested with different flags gets a cached
    // file for each set. The visible part of the result is only file name and extension; the
    // folder of the source can show up in the hash alone.
    uint32_t key = flags ^ NormalizedPathHash(normal, kPattern);
    // "_0x%08X.dds", written without the formatter.
    char tail[] = "_0x00000000.dds";
    // Fills the eight zeros at indices 3 to 10 from the right, lowest four bits first: key 0x1A2B
    // puts B, 2, A and 1 at indices 10 to 7 and gives "_0x00001A2B.dds".
    for (int digit = 10; digit >= 3; --digit, key >>= 4)
        tail[digit] = "0123456789ABCDEF"[key & 15];
    std::string path;
    path.reserve(folder.size() + 1 + parts.name.size() + parts.ext.size() + sizeof(tail));
    return path.append(folder).append("\\").append(parts.name).append(parts.ext).append(tail);
}

std::string TextureConfigPath(const char* name)
{
    return ReplaceExtension(name, ".cfg");
}

// ---- construction and destruction ----

CTextureServer::CTextureServer(CEngineCore* core, CRendDevice* device) : m_core(core), m_device(device)
{
    if (!core || !device)
        AssertFailed(kSource, __LINE__);
    // The address is kept instead of the value, so LoadTexture sees a change of the setting at
    // once. It may be null, which LoadTexture treats as textures enabled.
    m_disable_textures =
        static_cast<const int32_t*>(core->GetAttributes()->GetValueAddress("Render core\\Debug\\Disable textures"));
    const std::string folder = GetCacheFolder();
    const std::string disk = DiskPath(folder);
    // A failure here is only reported and construction goes on. Without a cache folder or a root
    // folder nothing is created.
    if (!folder.empty() && !disk.empty() && !DirExists(disk.c_str()) && !MakeDir(disk.c_str()))
        Error("Cannot create tex-cache folder \"%s\"", folder.c_str());
}

CTextureServer::~CTextureServer()
{
    Log("CTextureServer: total load time %3.3f second(s)", m_total_load_time);
    // The report works on entry pointers borrowed from the table, so it has to come before the
    // table is emptied.
    if (m_table.Count() > 0) {
        Error("%d unreleased texture(s)", m_table.Count());
        for (t_tex_entry* entry : EntriesByName())
            Error("\"%s\" - %d refcnt\n", NameOf(entry), entry->ref_count);
    }
    m_index.clear();
    m_table.Clear();
}

std::string CTextureServer::GetCacheFolder() const
{
    const char* cache_folder = m_core->GetScriptVar(CSV_CACHE_FOLDER).AsString();
    const char* tex_cache = m_core->GetScriptVar(CSV_TEX_CACHE).AsString();
    std::string folder = tex_cache ? tex_cache : "";
    // The two variables are read on every call, so a change applies to the next load. "Cache" and
    // "Tex" give "Cache\Tex"; without cache_folder the result is "Tex" alone.
    if (cache_folder && *cache_folder)
        folder = std::string(cache_folder) + "\\" + folder;
    return folder;
}

std::string CTextureServer::DiskPath(const std::string& path) const
{
    const char* root = m_core->GetRootDir();
    return root && *root ? JoinRootPath(root, path.c_str()) : std::string();
}

// ---- handles ----

CTextureServer::t_tex_entry* CTextureServer::Entry(TexHandle handle) const
{
    // The pointer belongs to the table and dies with the entry, so code that lets listeners run in
    // between must look the handle up again, as LoadDeferred does.
    return handle == kNoTexture ? nullptr : m_table.Find(handle);
}

int32_t CTextureServer::GetRefCount(TexHandle handle) const
{
    const t_tex_entry* entry = Entry(handle);
    return entry ? entry->ref_count : -1;
}

std::vector<CTextureServer::t_tex_entry*> CTextureServer::EntriesByName() const
{
    std::vector<t_tex_entry*> entries;
    entries.reserve(size_t(m_table.Count()));
    m_table.ForEach([&](t_tex_entry* entry) { entries.push_back(entry); });
    // Stable, because TXF_UNIQUE lets several entries share one name; those keep the order in
    // which ForEach visited them. The comparison is by bytes, so upper case sorts before lower
    // case.
    std::stable_sort(entries.begin(), entries.end(), [](const t_tex_entry* a, const t_tex_entry* b) {
        return std::strcmp(NameOf(a), NameOf(b)) < 0;
    });
    return entries;
}

// ---- requests ----

TexHandle CTextureServer::LoadTexture(const char* name, uint32_t flags)
{
    // The name is replaced before the entry exists, so these requests share the dummy's entry and
    // its reference count, unless TXF_UNIQUE asks for one apiece. Clearing the setting later does
    // not bring the requested image back for a handle given out meanwhile.
    if (m_disable_textures && *m_disable_textures && !(flags & TXF_ALWAYS_LOAD))
        name = kDummyTexture;
    int existed = 0;
    const TexHandle handle = FindOrCreate(name, flags, &existed);
    // Only a new entry gives the next batch something to do. A direct call of FindOrCreate leaves
    // the mark alone, so after a finished batch its texture waits for first use or for a batch
    // that another request starts.
    if (handle && !existed)
        m_deferred_done = 0;
    return handle;
}

std::string CTextureServer::ResolveAlias(const char* name) const
{
    if (!std::strchr(name, '$'))
        return name;
    const t_path_parts parts = SplitPath(name);
    static const char kAlias[] = "$scenemap";
    const size_t prefix = sizeof(kAlias) - 1;
    // Folder and extension are ignored and letter case does not count for the prefix:
    // "$SceneMap3.tga" has the ten characters wanted, its digit is 3 and the setting read is
    // "Maps\map3". Whatever fails on the way, the name itself is returned and is then loaded like
    // an ordinary path.
    if (parts.name.size() != prefix + 1 || strncasecmp(parts.name.c_str(), kAlias, prefix) != 0)
        return name;
    const char digit = parts.name[prefix];
    auto* scene = QueryCoreIface<CSceneIface>(m_core->GetScene());
    if (digit < '0' || digit > '7' || !scene)
        return name;
    const std::string key = std::string("Maps\\map") + digit;
    const char* map = scene->GetSettingText(key.c_str());
    return map && *map ? map : name;
}

TexHandle CTextureServer::FindOrCreate(const char* name, uint32_t flags, int* existed)
{
    // The alias is resolved once, at the request: the entry stores the resulting path and does not
    // follow a later change of scene. A null name counts as "".
    const std::string resolved = ResolveAlias(name ? name : "");
    const TexHandle known = Find(resolved.c_str());
    // A known texture keeps the flags of the request that created it; the flags given here then
    // serve only to test for TXF_UNIQUE.
    if (known && !(flags & TXF_UNIQUE)) {
        // Entry cannot be null here: FreeEntry takes a handle out of the index before its entry
        // leaves the table, so an indexed handle is a live one.
        ++Entry(known)->ref_count;
        *existed = 1;
        return known;
    }
    *existed = 0;
    auto entry = std::make_unique<t_tex_entry>();
    entry->name = resolved.c_str();
    entry->flags = flags;
    // The table takes ownership in Add, and only Add can issue the handle, so this pointer is
    // needed to store the handle in the entry afterwards. It is used only once Add has succeeded.
    t_tex_entry* kept = entry.get();
    const TexHandle handle = m_table.Add(std::move(entry));
    if (!handle) {
        Error("Texture \"%s\": the texture table is full", resolved.c_str());
        return 0;
    }
    kept->handle = handle;
    // Assigning replaces an older entry of the same name, so after a TXF_UNIQUE request later
    // plain requests share the newest entry. The older one is then reached by its handle only.
    m_index[resolved] = handle;
    return handle;
}

TexHandle CTextureServer::Find(const char* name)
{
    // Names are stored after alias resolution, so a "$scenemapN" that led to a path is not found
    // here under its alias.
    const auto found = m_index.find(std::string_view(name ? name : ""));
    return found == m_index.end() ? 0 : found->second;
}

void CTextureServer::ReleaseTexture(TexHandle handle)
{
    t_tex_entry* entry = Entry(handle);
    // An entry starts with one reference, so two requests need two releases: the count goes from 2
    // to 1, then to 0, and the second call frees it.
    if (!entry || --entry->ref_count > 0)
        return;
    FreeEntry(entry);
}

void CTextureServer::FreeEntry(t_tex_entry* entry)
{
    // A TXF_UNIQUE request may have taken the name over: the index keeps the newer entry.
    const auto indexed = m_index.find(std::string_view(NameOf(entry)));
    if (indexed != m_index.end() && indexed->second == entry->handle)
        m_index.erase(indexed);
    // Comes last, because the name and handle used above live in the entry that this destroys.
    m_table.Remove(entry->handle);
}

// ---- loading ----

CTextureBitmap* CTextureServer::GetTexture(TexHandle handle)
{
    t_tex_entry* entry = Entry(handle);
    if (!entry)
        return nullptr;
    // The test is on the attempts, not on the bitmap, so a texture for which even the stand-by
    // failed is not read from disk again on every call.
    if (entry->load_count == 0)
        LoadEntry(entry, entry->flags);
    return entry->bitmap.get();
}

IDirect3DBaseTexture9* CTextureServer::GetCachedBitmap(TexHandle handle)
{
    CV_PERF_MONITOR("CTextureServer_GetCachedBitmap", nullptr);
    CTextureBitmap* bitmap = GetTexture(handle);
    CTextureSurface* surface = bitmap ? bitmap->GetSurface() : nullptr;
    return surface ? surface->GetD3DTexture() : nullptr;
}

void CTextureServer::LoadEntry(t_tex_entry* entry, uint32_t flags)
{
    const double start = GetTimeSec();
    uint64_t file_time = 0;
    std::unique_ptr<CTextureBitmap> bitmap = LoadBitmap(NameOf(entry), flags, &file_time);
    // The stand-by is loaded with flags 0 whatever was requested, and each failed texture gets a
    // bitmap of its own. The file time recorded is then that of the stand-by.
    if (!bitmap)
        bitmap = LoadBitmap(kFallbackTexture, 0, &file_time);
    entry->bitmap = std::move(bitmap);
    entry->file_time = file_time;
    ++entry->load_count;
    m_total_load_time += GetTimeSec() - start;
}

std::unique_ptr<CTextureBitmap> CTextureServer::LoadBitmap(const char* name, uint32_t flags, uint64_t* file_time)
{
    auto bitmap = std::make_unique<CTextureBitmap>(m_device, m_core);
    // The path is built from the flags as passed, before TXF_CACHED and TXF_SOURCE are added, so
    // that reading and writing the cache name the same file.
    const std::string cached = TextureCachePath(GetCacheFolder(), name, flags);
    uint64_t source_time = 0;
    bool use_cache = true;
    if (m_core->GetScriptVar(CSV_EDITOR_MODE).AsInt() > 0 || (flags & TXF_CHECK_SOURCE)) {
        // A source only inside an archive has no time: its cached copy is used.
        uint64_t cached_time = 0;
        const int has_cache = m_core->GetFileTime(DiskPath(cached).c_str(), &cached_time);
        if (m_core->GetFileTime(DiskPath(name).c_str(), &source_time)) {
            // With a source time of 100, a copy of time 90 is converted again and one of 100 or
            // 110 is used. Equal times must count as current, because a fresh copy is given the
            // source's own time. A source on disk without any copy is converted too.
            use_cache = has_cache && source_time <= cached_time;
            if (has_cache && source_time > cached_time)
                Log("Invalidating cached texture \"%s\"", name);
        }
    }
    const int32_t* limit = m_core->GetVarAddrs().max_texsize;
    // The limit serves for both sides, and -1 stands for none. Since it reaches the surface only
    // with TXF_CACHED, a conversion keeps the full size and a changed limit needs no new cached
    // files.
    const int max_size = limit && *limit > 0 ? *limit : -1;
    if (use_cache) {
        // When the cached file cannot be read the source is not tried: null goes back to
        // LoadEntry, which shows the stand-by.
        if (!bitmap->Load(cached.c_str(), flags | TXF_CACHED | TXF_SOURCE, max_size, max_size)) {
            Error("Unable to load cached bitmap data \"%s\"", name);
            return nullptr;
        }
        // The cached file's time, as it was when it was read.
        *file_time = bitmap->GetSurface()->GetFileTime();
        return bitmap;
    }
    if (!bitmap->Load(name, flags | TXF_SOURCE, max_size, max_size)) {
        Error("Unable to load bitmap data \"%s\"", name);
        return nullptr;
    }
    *file_time = source_time;
    Log("Caching texture \"%s\"", name);
    const std::string disk = DiskPath(cached);
    // Failing to write the copy does not fail the load. This path is reached only after the
    // source's time was read, so source_time is a real time here; stamping the copy with it makes
    // the next comparison find the two equal.
    if (!disk.empty() && bitmap->SaveDDS(disk.c_str()))
        SetFileTimes(disk.c_str(), t_file_time(source_time - kFileTimeUnixEpoch) * 100);
    return bitmap;
}

int CTextureServer::LoadDeferred(int post_progress)
{
    if (m_deferred_done)
        return 1;
    const double start = GetTimeSec();
    int loaded = 0;
    // Listeners of the progress event may request or release textures: each entry is looked up
    // again by its handle.
    std::vector<TexHandle> handles;
    for (const t_tex_entry* entry : EntriesByName())
        handles.push_back(entry->handle);
    // The batch looks for the textures' settings files in folders it checks once.
    CFolderSnapshot settings_folders;
    for (TexHandle handle : handles) {
        t_tex_entry* entry = Entry(handle);
        if (entry && entry->load_count == 0) {
            if (m_core->GetGameInt())
                Log("PERFORMANCE WARNING: loading texture \"%s\"", NameOf(entry));
            {
                // The inner block limits the use of the snapshot to ReadConfig and ends it before
                // LoadEntry runs, while the snapshot itself lasts for the whole batch.
                const CFolderSnapshot::CUse use(settings_folders);
                ReadConfig(entry);
            }
            // The forced depth goes into a local copy: entry->flags keeps what was requested, but
            // the cached file's key follows the changed flags.
            uint32_t flags = entry->flags;
            if (entry->config && entry->config->Has("force16bits"))
                flags |= TXF_FORCE16;
            if (entry->config && entry->config->Has("force32bits"))
                flags |= TXF_FORCE32;
            LoadEntry(entry, flags);
            ++loaded;
        }
        // Sent for each handle collected, including those already loaded or freed meanwhile, so
        // 200 handles give 200 events however few need loading.
        if (post_progress) {
            CCoreEvent progress(CE_LOADING_PROGRESS);
            m_core->PostEvent(&progress);
        }
    }
    if (loaded > 0)
        Log("Loading of %d deffered texture(s) took %.3f second(s)", loaded, GetTimeSec() - start);
    // Set after the loop, so it also covers requests that listeners made during it: such textures
    // load on first use or in the batch that a later new request starts.
    m_deferred_done = 1;
    return 1;
}

void CTextureServer::UnloadAll()
{
    // LoadDeferred passes these entries by as well, because their load count is above 0.
    m_table.ForEach([](t_tex_entry* entry) { entry->bitmap.reset(); });
}

// ---- configuration ----

void CTextureServer::ReadConfig(t_tex_entry* entry)
{
    if (entry->config_read)
        return;
    // Set before anything can fail, so an absent or unreadable file is looked for only once per
    // entry.
    entry->config_read = 1;
    std::unique_ptr<CIStream> stream = m_core->CreateIStream(TextureConfigPath(NameOf(entry)).c_str(), 0, 0);
    if (!stream)
        return;
    stream->PushLexer(&g_TextLexer);
    auto config = std::make_unique<CCIDValuePair>();
    if (!config->ReadPairs(stream.get()))
        return;
    entry->config = std::move(config);
    const char* material = nullptr;
    const char* comment = nullptr;
    // Without an "ai_material" key the material stays null and nothing is reported; a name the
    // manager does not know is an error, but the rest of the configuration stays usable.
    if (!entry->config->Get("ai_material", &material, &comment) || !material)
        return;
    CAIMaterialMgr* materials = m_core->GetMaterialMgr();
    entry->material = materials ? materials->FindMaterial(material) : nullptr;
    if (!entry->material)
        Error("Texture \"%s\" references undefined material \"%s\"", NameOf(entry), material);
}

CCIDValuePair* CTextureServer::GetConfig(TexHandle handle)
{
    t_tex_entry* entry = Entry(handle);
    if (!entry)
        return nullptr;
    ReadConfig(entry);
    return entry->config.get();
}

CCIDValuePair* CTextureServer::GetConfig(const char* name)
{
    // An unknown name gives handle 0, which resolves to no entry, so the answer is null.
    return GetConfig(Find(name));
}

CAIMaterial* CTextureServer::GetTextureMaterial(TexHandle handle)
{
    t_tex_entry* entry = Entry(handle);
    if (!entry)
        return nullptr;
    ReadConfig(entry);
    return entry->material;
}

// ---- queries, saving and the dump ----

const char* CTextureServer::GetTextureHandleName(TexHandle handle)
{
    const t_tex_entry* entry = Entry(handle);
    return entry ? entry->name.GetText() : nullptr;
}

int CTextureServer::GetTextureHandleInfo(TexHandle handle, int* width, int* height, int* bytes_per_texel,
                                         int* alpha)
{
    const t_tex_entry* entry = Entry(handle);
    // Only looks at what is there: a texture not loaded yet counts as having no surface and is not
    // loaded for the query. In that case *alpha is left untouched.
    CTextureSurface* surface = entry && entry->bitmap ? entry->bitmap->GetSurface() : nullptr;
    if (!surface) {
        *width = *height = *bytes_per_texel = -1;
        return 0;
    }
    *width = surface->GetWidth();
    *height = surface->GetHeight();
    *bytes_per_texel = std::max(surface->GetBitsPerTexel() / 8, 1);
    *alpha = entry->bitmap->GetAlpha();
    return 1;
}

int CTextureServer::SaveTexture(TexHandle handle)
{
    const t_tex_entry* entry = Entry(handle);
    CTextureSurface* surface = entry && entry->bitmap ? entry->bitmap->GetSurface() : nullptr;
    if (!surface)
        return 0;
    // The name came in with a load request and now becomes a path to write to, so it is checked
    // before it is joined to the root.
    if (!StaysUnderRoot(NameOf(entry))) {
        Error("SaveTexture: \"%s\" does not name a file under the root folder", NameOf(entry));
        return 0;
    }
    const std::string disk = DiskPath(NameOf(entry));
    return !disk.empty() && surface->SaveToFile(disk.c_str()) ? 1 : 0;
}

void CTextureServer::DumpInfo()
{
    double total_bits = 0.0;
    for (const t_tex_entry* entry : EntriesByName()) {
        CTextureSurface* surface = entry->bitmap ? entry->bitmap->GetSurface() : nullptr;
        if (!surface)
            continue;
        const int width = surface->GetWidth(), height = surface->GetHeight(), bits = surface->GetBitsPerTexel();
        // 8192 bits make one kB: 256x256 at 32 bits is 2097152 bits, or 256 kB. The 64-bit product
        // is needed because 16384x16384 at 32 bits exceeds an int. Only level 0 is counted.
        Log("\"%s\" , size %dx%d, bits.pixel %d, alpha %d, refcnt %d, %d kB", NameOf(entry), width, height, bits,
            entry->bitmap->GetAlpha(), entry->ref_count, int(int64_t(width) * height * bits / 8192));
        total_bits += double(width) * height * bits;
    }
    Log("WARNING: System is in deffered texture loading mode, following information may be biased");
    // The count covers every entry, the memory only those that have a surface.
    Log("%d total texture(s), texture memory occupied %.3f kB, total load time %.3f second(s)", m_table.Count(),
        total_bits / 8192.0, m_total_load_time);
}
