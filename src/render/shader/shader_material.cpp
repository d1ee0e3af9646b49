// The shader's material-info record and the packed material map: four grey-
// scale component images beside a base texture packed into one ARGB texture
// (red specular strength, green specular power, blue reflectivity, alpha one
// minus self illumination), kept in DATA\TEXTURES\CACHE.MATERIALMAPS. In
// editor mode the map is rebuilt when a component is newer; in the game it is
// only loaded from the texture cache.
#include "render/shader/shader.h"

#include "core/server/engine_core.h"
#include "foundation/common/path_helpers.h"
#include "foundation/common/path_text.h"
#include "foundation/io/ostream.h"
#include "foundation/kernel/assert.h"
#include "foundation/os/dir.h"
#include "foundation/values/value_pair.h"
#include "render/rend_device.h"
#include "render/texture/tex_bitmap.h"
#include "render/texture/tex_server.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr const char* kTexturesFolder = "DATA\\TEXTURES";
constexpr const char* kMapsFolder = "CACHE.MATERIALMAPS";

// The packed map file of a base texture: "DATA\TEXTURES\CACHE.MATERIALMAPS\<NAME>_<HASH>#mat.tga".
std::string PackedMapPath(const char* base_path, const t_path_parts& parts)
{
    // The tail takes 17 characters and the terminator: "_", eight hex digits, "#mat" and ".tga".
    // The hash is made from the base path, since the name alone would be the same for equally
    // named textures in different folders.
    char tail[32];
    std::snprintf(tail, sizeof(tail), "_%08X#mat%s", PathHash(base_path, kTexturesFolder), ".tga");
    return std::string(kTexturesFolder) + "\\" + kMapsFolder + "\\" + parts.name + tail;
}

// The disk path of a file under the working folder, where the file systems find it.
std::string OnDisk(CEngineCore* core, const std::string& path)
{
    const std::string root = core->GetRootDir();
    return root.empty() ? path : JoinRootPath(root, path.c_str());
}

} // namespace

void CShader::ReleasePackedMap()
{
    // The handle is zeroed below whether or not it was released, so a second call has nothing left
    // to give back.
    if (m_packed_map && m_device)
        m_device->ReleaseTexture(m_packed_map);
    m_packed_map = 0;
}

void CShader::BuildMaterialInfo()
{
    // The record is rebuilt from nothing and the old packed map is given back first, so this may
    // run again on the same shader without keeping a second reference to the map.
    m_material_info = {};
    ReleasePackedMap();
    TexHandle base = 0, second = 0;
    uint8_t color_op = 0;
    // Just the first two stages of the first pass feed the record. The colour operation is fetched
    // because GetStageTexture returns it, and is not used here.
    const t_shader_pass* first = GetPass(0);
    if (first && first->stage_count >= 1) {
        GetStageTexture(0, 0, &base, &color_op);
        if (first->stage_count >= 2)
            GetStageTexture(0, 1, &second, &color_op);
    }
    const char* base_name = base && m_device ? m_device->GetTextureName(base) : nullptr;
    if (base_name)
        m_packed_map = GetPackedMaterialMap(base_name);

    t_material_info& info = m_material_info;
    info.textures[0] = base;
    info.textures[1] = second;
    info.textures[2] = m_packed_map;
    info.channel_map[2] = 4;
    // The count follows the highest slot in use, not the number of textures: a base with a packed
    // map but no second texture gives 3, with slot 1 left at 0. With neither of the two it is 1,
    // even when the base is 0.
    info.map_count = m_packed_map ? 3 : second ? 2 : 1;
    if (m_flags & SURFACE_ALPHATEST)
        info.flags |= MATERIAL_ALPHATEST;
    // The surface flag is set along with the material flag, so the shader's own flags change here
    // as well as in the record.
    if (first && BlendsAlphaOverInverse(*first)) {
        info.flags |= MATERIAL_ALPHA_BLEND;
        m_flags |= SURFACE_ALPHA_BLENDED;
    }
    if (m_flags & SURFACE_NO_LIGHTING)
        info.flags |= MATERIAL_NO_LIGHTING;
    if (first && (first->flags & SPASS_CULLNONE))
        info.flags |= MATERIAL_TWO_SIDED;
    if (m_packed_map)
        info.flags |= MATERIAL_PACKED_MAP;
    if (base && second)
        info.flags |= MATERIAL_TWO_TEXTURES;
    CTextureServer* server = base && m_device ? m_device->GetTextureServer() : nullptr;
    CCIDValuePair* config = server ? server->GetConfig(base) : nullptr;
    if (config && config->Has("emissive"))
        info.flags |= MATERIAL_EMISSIVE;
}

TexHandle CShader::GetPackedMaterialMap(const char* path)
{
    CEngineCore* core = m_device ? m_device->GetCore() : nullptr;
    CTextureServer* server = m_device ? m_device->GetTextureServer() : nullptr;
    if (!core || !server || !path)
        return 0;
    const t_path_parts parts = SplitPath(NormalizePath(path));
    const std::string map_path = PackedMapPath(path, parts);
    // The components are looked for in the folder of the base texture, under its name with "#" and
    // a suffix, as ".jpg" whatever the extension of the base is.
    std::string component_paths[4];
    for (int i = 0; i < 4; ++i)
        component_paths[i] = parts.drive + parts.dir + parts.name + "#" + kMaterialComponents[i].suffix + ".jpg";

    int64_t seconds = 0;
    // Outside editor mode nothing is built or compared: the map is loaded if its cached form is
    // found, and otherwise the shader goes without one. The seconds returned by FindFile are not
    // used; the call tests for existence.
    if (core->GetScriptVar(CSV_EDITOR_MODE).AsInt() <= 0) {
        const std::string cached = TextureCachePath(server->GetCacheFolder(), map_path.c_str(), TXF_PACKED_MAP);
        return core->FindFile(cached.c_str(), &seconds) ? m_device->LoadTexture(map_path.c_str(), TXF_PACKED_MAP) : 0;
    }
    if (core->FindFile(map_path.c_str(), &seconds)) {
        uint64_t map_time = 0;
        // An unreadable time on an existing map ends the request with 0; it does not lead to a
        // rebuild.
        if (!core->GetFileTime(OnDisk(core, map_path).c_str(), &map_time)) {
            Error("Unable to obtain \"%s\" timestamp", map_path.c_str());
            return 0;
        }
        bool newer = false;
        for (const std::string& component : component_paths) {
            uint64_t time = 0;
            // The comparison is strict: with a map time of 100, a component at 100 keeps the map
            // and one at 101 rebuilds it. A component whose time cannot be read does not count as
            // newer, and once one is newer the remaining times are not read.
            newer = newer || (core->GetFileTime(OnDisk(core, component).c_str(), &time) && time > map_time);
        }
        if (!newer)
            return m_device->LoadTexture(map_path.c_str(), TXF_PACKED_MAP);
    }
    if (!BuildPackedMaterialMap(path, map_path, component_paths))
        return 0;
    return m_device->LoadTexture(map_path.c_str(), TXF_PACKED_MAP);
}

// Returns 1 once the map file is written and 0 otherwise. The caller then loads the texture from
// that file, as the bitmap built here is local and goes with the call.
int CShader::BuildPackedMaterialMap(const char* base_path, const std::string& map_path,
                                    const std::string component_paths[4])
{
    CEngineCore* core = m_device->GetCore();
    std::unique_ptr<CTextureBitmap> components[4];
    int width = 0, height = 0, count = 0;
    bool same_size = true;
    for (int i = 0; i < 4; ++i) {
        int64_t seconds = 0;
        if (!core->FindFile(component_paths[i].c_str(), &seconds))
            continue;
        auto bitmap = std::make_unique<CTextureBitmap>(m_device, core);
        // A component that is found but cannot be loaded or locked is treated like an absent one,
        // and adds 0 to its channel.
        if (!bitmap->Load(component_paths[i].c_str(), TXF_FORCE32 | TXF_SINGLE_MIP | TXF_NO_SIZE_LIMIT, -1, -1) ||
            !bitmap->Lock())
            continue;
        int w = 0, h = 0;
        bitmap->GetSize(&w, &h);
        // The first usable component sets the size that the others must match, since the packing
        // loop reads the same x and y from all of them.
        if (count++ == 0) {
            width = w;
            height = h;
        }
        same_size = same_size && w == width && h == height;
        components[i] = std::move(bitmap);
    }
    // Every component goes unlocked, whatever the outcome.
    const auto unlock_all = [&] {
        for (auto& component : components) {
            if (component)
                component->Unlock();
        }
    };
    if (!same_size) {
        unlock_all();
        Error("Material component textures must have same size (\"%s\")", base_path);
        return 0;
    }
    // A base texture without usable components is an ordinary case, so it gives no message.
    if (count == 0)
        return 0;
    Log("Building packed material map \"%s\"", map_path.c_str());
    CTextureBitmap map(m_device, core);
    if (!map.Create(width, height, PIXELFORMAT_A8R8G8B8) || !map.Lock())
        AssertFailed("shader_material", __LINE__);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t bytes[4] = {};
            for (int i = 0; i < 4; ++i) {
                float red = 0, green = 0, blue = 0, alpha = 0;
                if (components[i])
                    components[i]->GetPixelRGBA(x, y, &red, &green, &blue, &alpha);
                // The components are grey-scale, so the red channel stands for the whole pixel. A
                // missing component leaves red at 0.
                bytes[i] = ChannelByte(red);
            }
            // Bytes 255, 128, 0 and a missing fourth component give 0xFFFF8000: alpha is 255 - 0,
            // so no self illumination means full alpha. The bytes are held as uint32_t so that the
            // shift by 24 stays unsigned.
            map.SetPixel(x, y, (255 - bytes[3]) << 24 | bytes[0] << 16 | bytes[1] << 8 | bytes[2]);
        }
    }
    map.Unlock();
    unlock_all();
    const std::string folder = std::string(kTexturesFolder) + "\\" + kMapsFolder;
    // A folder that cannot be made is reported but does not end the build; the write test below
    // decides.
    if (!DirExists(OnDisk(core, folder).c_str()) && !MakeDirRecursive(OnDisk(core, folder).c_str()))
        Error("cannot create \"%s\"", folder.c_str());
    // Opening the target first gives a separate message for a path that cannot be written. The
    // stream is closed and freed before SaveToFile uses the same path.
    std::unique_ptr<COStream> probe = core->CreateOStream(OnDisk(core, map_path).c_str(), 0);
    if (!probe) {
        Error("Cannot write to \"%s\"", map_path.c_str());
        return 0;
    }
    probe->Close();
    probe.reset();
    if (!map.SaveToFile(OnDisk(core, map_path).c_str())) {
        Error("Error saving material texture \"%s\"", map_path.c_str());
        return 0;
    }
    return 1;
}
