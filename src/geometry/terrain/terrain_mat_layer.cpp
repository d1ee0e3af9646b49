// The terrain's material layers: construction over the shared blend map, the
// layer and extra-map textures, the text block and the forwarded blend-map
// operations.
#include "geometry/terrain/terrain_mat_layer.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/token.h"
#include "foundation/io/token_text.h"
#include "platform/d3d9/d3d9_texture.h"
#include "render/blend_map/blend_map.h"
#include "render/core/core_render.h"
#include "render/rend_device.h"
#include "render/targets/dx_surfaces.h"
#include "render/texture/tex_bitmap.h"
#include "render/texture/tex_server.h"
#include "render/texture/tex_surface.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// The shared blend map of the device's core render object with one more reference, or null.
CBlendMap* AcquireSharedBlendMap(CRendDevice* device)
{
    // A null device and a core render object of another type both end in null. The reference taken
    // here is given back by ReleaseAll.
    auto* render = device ? dynamic_cast<CCoreRender*>(device->GetCoreRender()) : nullptr;
    return render ? render->AcquireBlendMap() : nullptr;
}

// The next token's kind with its number (INTEGER, REAL; 0 for other kinds); texts are freed.
int NextKind(CIStream* stream, double* number = nullptr)
{
    // The number is read before Clear, so the result does not depend on what Clear leaves in the
    // token.
    CToken token = stream->NextToken();
    const int kind = token.kind;
    if (number)
        *number = token.Number();
    token.Clear();
    return kind;
}

// An INTEGER flag → true with its value.
bool ReadFlag(CIStream* stream, int* flag)
{
    // A REAL is refused even when its value is whole, and *flag is then left untouched.
    double value = 0.0;
    if (NextKind(stream, &value) != TK_INTEGER)
        return false;
    *flag = int(value);
    return true;
}

// A flag and, when it is not 0, a STRING → true, with whether a name came and the name.
bool ReadOptionalName(CIStream* stream, std::string* name, bool* present)
{
    // The flag decides whether a STRING follows: after 0 nothing more is read and the name keeps
    // its old content. When the flag is set but the text is missing, the answer is false although
    // *present is already true.
    int flag = 0;
    if (!ReadFlag(stream, &flag))
        return false;
    *present = flag != 0;
    return !*present || ReadTokenAsText(stream, name);
}

} // namespace

// Delegating lets the blend map be acquired once and the same pointer reach both the base class
// and the member.
CTerrainMatLayer::CTerrainMatLayer(CRendDevice* device) : CTerrainMatLayer(device, AcquireSharedBlendMap(device)) {}

// The base is constructed before any member, so it takes the pointer from the parameter and not
// from m_blend_map.
CTerrainMatLayer::CTerrainMatLayer(CRendDevice* device, CBlendMap* blend_map)
    : CTerrainMatLayerBase(blend_map), m_device(device), m_blend_map(blend_map)
{
    // The length of this array is the layer count for the rest of the class. Without a blend map
    // it stays empty, so IsLayer refuses every index and the layer loops do nothing. The clamp
    // keeps a negative count from becoming a huge size_t.
    if (blend_map)
        m_layer_names.resize(size_t(std::max(0, CTerrainMatLayerBase::GetLayerCount())));
}

CTerrainMatLayer::~CTerrainMatLayer()
{
    ReleaseAll();
}

// ---- the text block ----

int CTerrainMatLayer::Read(CIStream* stream)
{
    // The block is "{", an INTEGER version, one entry per layer, then a tail that depends on the
    // version. Tokens are applied as they are read, so a failure part of the way through answers 0
    // but keeps the layers already set.
    double version = 0.0;
    if (NextKind(stream) != TK_LBRACE || NextKind(stream, &version) != TK_INTEGER)
        return 0;
    // The number of entries comes from the blend map, not from the text, so the block must hold
    // exactly one entry for each layer.
    for (int layer = 0; layer < int(m_layer_names.size()); ++layer) {
        std::string name;
        bool present = false;
        if (!ReadOptionalName(stream, &name, &present))
            return 0;
        // A 0 flag skips the call, so a texture the layer already has stays in place.
        if (present)
            SetLayerTexture(layer, name.c_str());
        // A scale a float cannot hold (or NaN) is refused: it would be written back as a text
        // no reader takes.
        double scale = 0.0;
        if (NextKind(stream, &scale) != TK_REAL || !(std::fabs(scale) <= double(FLT_MAX)))
            return 0;
        SetLayerScale(layer, float(scale));
    }
    // Version 5 is in both ranges: it has the two map names and also the blend map's body. Below 5
    // only the body follows the layers, above 5 only the names.
    if (version >= 5) {
        std::string name;
        bool present = false;
        if (!ReadOptionalName(stream, &name, &present))
            return 0;
        if (present)
            SetEditableMap(name.c_str());
        if (!ReadOptionalName(stream, &name, &present))
            return 0;
        if (present)
            SetSecondMap(name.c_str());
    }
    // Older blocks carry the blend map's own body, which ends with the block's "}".
    if (version <= 5)
        return m_blend_map->ReadBody(stream);
    // Reached only above version 5, where no blend map body consumes the closing brace.
    return NextKind(stream) == TK_RBRACE ? 1 : 0;
}

int CTerrainMatLayer::WriteMapLine(COStream* stream, const std::string& name)
{
    // Matches ReadOptionalName: a lone 0 for no name, otherwise 1 and the quoted name.
    return name.empty() ? stream->Printf("0\n") : stream->Printf("1 \"%s\"\n", name.c_str());
}

int CTerrainMatLayer::Write(COStream* stream)
{
    // The && chains stop at the first Printf that fails, and the loop condition then ends the
    // layers, so nothing is written after a failure.
    int written = stream->Printf("{\n") && stream->Printf("%d\n", kBlockVersion);
    for (int layer = 0; written && layer < int(m_layer_names.size()); ++layer) {
        const std::string& name = m_layer_names[size_t(layer)];
        // The fixed decimals matter because Read accepts only a REAL as the scale: 32 is written
        // as 32.000. Scales are thereby rounded to three decimals.
        written = (name.empty() ? stream->Printf("0\n") : stream->Printf("1\n\"%s\"\n", name.c_str())) &&
                  stream->Printf("%3.3f\n", double(GetLayerScale(layer)));
    }
    written = written && WriteMapLine(stream, m_editable.name) && WriteMapLine(stream, m_second.name) &&
              stream->Printf("}\n");
    return written ? 1 : 0;
}

// ---- textures ----

TexHandle CTerrainMatLayer::ReplaceTexture(std::string* name, TexHandle old_handle, const char* new_name,
                                           uint32_t flags)
{
    // The old handle is invalid after this, so the caller must store the returned one in its
    // place. The name is kept even when loading gives 0, so Write still records a texture that
    // could not be loaded. A null or empty name just releases.
    if (old_handle)
        m_device->ReleaseTexture(old_handle);
    *name = new_name ? new_name : "";
    return name->empty() ? 0 : m_device->LoadTexture(name->c_str(), flags);
}

CTextureBitmap* CTerrainMatLayer::Bitmap(TexHandle handle)
{
    CTextureServer* server = m_device->GetTextureServer();
    return handle && server ? server->GetTexture(handle) : nullptr;
}

IDirect3DBaseTexture9* CTerrainMatLayer::CachedBitmap(TexHandle handle)
{
    return handle ? m_device->GetCachedBitmap(handle) : nullptr;
}

// ---- the layers ----

bool CTerrainMatLayer::IsLayer(int layer)
{
    return layer >= 0 && layer < int(m_layer_names.size());
}

void CTerrainMatLayer::ClearBlendMap()
{
    m_blend_map->Clear();
}

const char* CTerrainMatLayer::GetLayerTextureName(int layer)
{
    // The pointer refers to the stored string, so it holds only until the layer's name is next
    // changed or released.
    return IsLayer(layer) && !m_layer_names[size_t(layer)].empty() ? m_layer_names[size_t(layer)].c_str() : nullptr;
}

int CTerrainMatLayer::SetLayerTexture(int layer, const char* name)
{
    if (!IsLayer(layer))
        return 0;
    // Group 1 of the base's layer words holds the texture handles. The reference lets the new
    // handle overwrite the released one in place.
    uint32_t& handle = GetLayerWords(1)[size_t(layer)];
    handle = ReplaceTexture(&m_layer_names[size_t(layer)], handle, name, 0);
    return handle ? 1 : 0;
}

float CTerrainMatLayer::GetLayerScale(int layer)
{
    // Scales are limited by kParamCount and not by IsLayer, so they can be read and set even when
    // there are no layer names. Outside that range a read gives 0 and a write is ignored.
    return layer >= 0 && layer < kParamCount ? GetLayerParam(layer) : 0.0f;
}

void CTerrainMatLayer::SetLayerScale(int layer, float scale)
{
    if (layer >= 0 && layer < kParamCount)
        SetLayerParam(layer, scale);
}

TexHandle CTerrainMatLayer::GetLayerTextureHandle(int layer)
{
    return IsLayer(layer) ? GetLayerWords(1)[size_t(layer)] : 0;
}

CTextureBitmap* CTerrainMatLayer::GetLayerTexture(int layer)
{
    return Bitmap(GetLayerTextureHandle(layer));
}

IDirect3DBaseTexture9* CTerrainMatLayer::GetLayerBitmap(int layer)
{
    return CachedBitmap(GetLayerTextureHandle(layer));
}

int CTerrainMatLayer::GetLayerTextureSize(int layer)
{
    CTextureBitmap* bitmap = GetLayerTexture(layer);
    int width = 0, height = 0;
    if (bitmap)
        bitmap->GetSize(&width, &height);
    // The width alone stands for the size. A missing bitmap and a width of 0 both give
    // kUnknownSize.
    return width > 0 ? width : kUnknownSize;
}

// ---- the blend map ----

int CTerrainMatLayer::GetBlendMapSize()
{
    return m_blend_map->GetSize();
}

uint8_t* CTerrainMatLayer::LockBlendLayer(int layer, int* pitch, int* bytes_per_texel)
{
    // This lock is not recorded in m_blend_lock, so GetTexelAddress does not work on it;
    // LockBlendSurface is the one that prepares it.
    return m_blend_map->LockLayer(layer, pitch, bytes_per_texel);
}

int CTerrainMatLayer::UnlockBlendLayer(int layer, const RECT* rect)
{
    return m_blend_map->UnlockLayer(layer, rect);
}

uint8_t* CTerrainMatLayer::LockBlendSurface(int index, int* pitch, int* bytes_per_texel)
{
    uint8_t* bits = m_blend_map->LockSurface(index, pitch, bytes_per_texel);
    // Remembers the mapping for GetTexelAddress. There is one record, so the latest call replaces
    // the previous one, and a failed lock empties it. The pitch and texel size are read only after
    // a successful lock.
    m_blend_lock = bits ? t_blend_lock{bits, *pitch, *bytes_per_texel} : t_blend_lock{};
    return bits;
}

void CTerrainMatLayer::UnlockBlendSurface(int index, const RECT* rect)
{
    // Forgotten before the unlock, so GetTexelAddress answers null from here on instead of an
    // address in unmapped memory.
    m_blend_lock = {};
    m_blend_map->UnlockSurface(index, rect);
}

CTextureSurface* CTerrainMatLayer::GetBlendSurface(int index)
{
    return m_blend_map->GetSurface(index);
}

IDirect3DBaseTexture9* CTerrainMatLayer::GetBlendTexture(int index)
{
    CTextureSurface* surface = GetBlendSurface(index);
    return surface ? surface->GetD3DTexture() : nullptr;
}

void CTerrainMatLayer::BeginBlendEdit()
{
    m_blend_map->BeginEdit();
}

void CTerrainMatLayer::EndBlendEdit(const RECT* rect)
{
    m_blend_map->EndEdit(rect);
}

float CTerrainMatLayer::GetBlendValue(int channel, int x, int y)
{
    return m_blend_map->GetValue(channel, x, y);
}

void CTerrainMatLayer::SetBlendValue(int channel, int x, int y, float value)
{
    m_blend_map->SetValue(channel, x, y, value);
}

uint8_t* CTerrainMatLayer::GetTexelAddress(int a, int b, int level)
{
    // The blend map has one surface level, index 0.
    if (level != 0 || !m_blend_lock.bits)
        return nullptr;
    // The first coordinate is the row and the second the column. With a pitch of 1024 and 4 bytes
    // per texel, a = 2 and b = 3 give offset 2048 + 12 = 2060. Neither is checked, so the caller
    // must stay within the locked surface.
    return m_blend_lock.bits + ptrdiff_t(a) * m_blend_lock.pitch + ptrdiff_t(b) * m_blend_lock.bytes_per_texel;
}

// ---- the editable map ----

int CTerrainMatLayer::SetEditableMap(const char* name)
{
    // Answers 1 even when the texture does not load; GetEditableMap then gives null, which is how
    // a caller can tell.
    m_editable.handle = ReplaceTexture(&m_editable.name, m_editable.handle, name, kEditableMapFlags);
    return 1;
}

const char* CTerrainMatLayer::GetEditableMapName()
{
    return m_editable.name.empty() ? nullptr : m_editable.name.c_str();
}

CTextureBitmap* CTerrainMatLayer::GetEditableMap()
{
    return Bitmap(m_editable.handle);
}

IDirect3DBaseTexture9* CTerrainMatLayer::GetEditableMapBitmap()
{
    return CachedBitmap(m_editable.handle);
}

namespace {

// The 2-D Direct3D texture of a 32-bit bitmap, or null.
IDirect3DTexture9* EditableTexture(CTextureBitmap* bitmap)
{
    // Other depths are refused because LockEditableMap reports a fixed 4 bytes per pixel.
    CTextureSurface* surface = bitmap ? bitmap->GetSurface() : nullptr;
    if (!surface || surface->GetBitsPerTexel() != 32)
        return nullptr;
    IDirect3DBaseTexture9* texture = surface->GetD3DTexture();
    // Cube and volume textures share this base interface, so the type must be checked before the
    // static cast.
    return texture && texture->GetType() == D3DRTYPE_TEXTURE ? static_cast<IDirect3DTexture9*>(texture) : nullptr;
}

} // namespace

uint8_t* CTerrainMatLayer::LockEditableMap(int level, int* bytes_per_pixel)
{
    // On failure the answer is null and *bytes_per_pixel is not written.
    IDirect3DTexture9* texture = EditableTexture(GetEditableMap());
    void* bits = nullptr;
    int pitch = 0;
    if (!texture || !DxLockTextureLevel(texture, level, &bits, &pitch, 0, 0))
        return nullptr;
    *bytes_per_pixel = 4;
    return static_cast<uint8_t*>(bits);
}

void CTerrainMatLayer::UnlockEditableMap(int level)
{
    // The texture is looked up again and not remembered from the lock, so the editable map must
    // not be replaced between the two calls.
    if (IDirect3DTexture9* texture = EditableTexture(GetEditableMap()))
        DxUnlockTextureLevel(texture, level);
}

int CTerrainMatLayer::RefreshEditableMap()
{
    // Loads into the existing bitmap under the same name, so the handle in m_editable does not
    // change.
    CTextureBitmap* bitmap = GetEditableMap();
    return bitmap ? bitmap->Load(m_editable.name.c_str(), kEditableMapFlags | TXF_SOURCE, -1, -1) : 0;
}

int CTerrainMatLayer::SaveEditableMap()
{
    // Having no map counts as success since there is nothing to save. A named map whose texture
    // did not load answers 0.
    if (m_editable.name.empty())
        return 1;
    CTextureServer* server = m_device->GetTextureServer();
    return server && m_editable.handle ? server->SaveTexture(m_editable.handle) : 0;
}

// ---- the second map ----

int CTerrainMatLayer::SetSecondMap(const char* name)
{
    m_second.handle = ReplaceTexture(&m_second.name, m_second.handle, name, 0);
    CTextureBitmap* bitmap = GetSecondMap();
    int width = 0, height = 0;
    if (bitmap)
        bitmap->GetSize(&width, &height);
    // The size is measured once here, and GetSecondMapSize only returns this copy. Clearing the
    // map or failing to load it sets kUnknownSize.
    m_second_size = width > 0 ? width : kUnknownSize;
    return 1;
}

const char* CTerrainMatLayer::GetSecondMapName()
{
    return m_second.name.empty() ? nullptr : m_second.name.c_str();
}

CTextureBitmap* CTerrainMatLayer::GetSecondMap()
{
    return Bitmap(m_second.handle);
}

int CTerrainMatLayer::GetSecondMapSize()
{
    return m_second_size;
}

// ---- release ----

void CTerrainMatLayer::ReleaseAll()
{
    // Setting a null name releases the texture and zeroes its handle, so a repeated call finds
    // nothing left to release.
    SetEditableMap(nullptr);
    SetSecondMap(nullptr);
    for (int layer = 0; layer < int(m_layer_names.size()); ++layer)
        SetLayerTexture(layer, nullptr);
    // Must follow the loop: both the loop and IsLayer take the layer count from this array, and
    // emptying it earlier would leave the layer textures unreleased.
    m_layer_names.clear();
    if (!m_blend_map)
        return;
    m_blend_lock = {};
    // Cleared before the reference is given back; with the null test above, this makes the release
    // happen at most once, matching the single acquisition at construction.
    m_blend_map = nullptr;
    if (auto* render = dynamic_cast<CCoreRender*>(m_device->GetCoreRender()))
        render->ReleaseBlendMap();
}
