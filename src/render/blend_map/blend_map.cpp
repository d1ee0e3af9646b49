// The blend map: its surface, texel editing, the weight conversions and the
// file form.
#include "render/blend_map/blend_map.h"

#include "core/server/engine_core.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/token.h"
#include "foundation/kernel/assert.h"
#include "render/rend_device.h"
#include "render/texture/tex_surface.h"

#include <cstring>
#include <vector>

namespace {

constexpr const char* kBlendMapSource = "blend_map";
// In memory the bytes are 128, 128, 128, 0. By ByteToValue layers 0 to 2 then read (128 - 127) /
// 128 = 1/128, and layer 3 reads 0.
constexpr uint32_t kClearTexel = 0x00808080;
// One mip level, no size limit.
constexpr uint32_t kSurfaceFlags = SURFACE_ONE_MIP | SURFACE_NO_SIZE_LIMIT;

// The next token's kind, with its integer value when it is one; texts are freed.
int NextKind(CIStream* stream, int32_t* integer = nullptr)
{
    CToken token = stream->NextToken();
    // Kind and value are taken before Clear releases the token.
    const int kind = token.kind;
    if (integer)
        *integer = kind == TK_INTEGER ? token.value.i : 0;
    token.Clear();
    return kind;
}

} // namespace

CBlendMap::CBlendMap(CEngineCore* core, CRendDevice* device) : m_core(core), m_device(device) {}

CBlendMap::~CBlendMap() { DestroySurfaces(); }

int CBlendMap::GetMemorySize()
{
    return int(sizeof(*this)) + (m_surface ? m_surface->GetMemorySize() : 0);
}

// ---- the surface ----

void CBlendMap::Create(int size)
{
    // Whatever the map held is dropped, and the new surface starts at the clear texel. Callers
    // that want to keep the texels copy them first, as MoveToDevice does.
    DestroySurfaces();
    CRendDevice* device = m_device ? m_device : GetCoreRendDevice(m_core);
    if (!device || !m_core || size <= 0)
        AssertFailed(kBlendMapSource, __LINE__);
    m_surface.reset(dynamic_cast<CTextureSurface*>(m_core->CreateTextureSurface(device)));
    if (!m_surface || !m_surface->Create(size, size, PIXELFORMAT_A8R8G8B8, kSurfaceFlags, 1))
        AssertFailed(kBlendMapSource, __LINE__);
    m_size = size;
    Clear();
}

// m_bits points into locked surface memory, so it is dropped together with the surface.
void CBlendMap::DestroySurfaces()
{
    m_bits = nullptr;
    m_surface.reset();
    m_size = 0;
}

void CBlendMap::MoveToDevice(CRendDevice* device)
{
    // Size and texels are taken first, since DestroySurfaces resets both. With a null device the
    // map ends up empty and the copy is discarded. If the copy could not be made, the new surface
    // keeps its cleared texels.
    const int size = m_size;
    const std::vector<uint8_t> texels = CopyTexels();
    DestroySurfaces();
    m_device = device;
    if (!device || size <= 0)
        return;
    Create(size);
    if (!texels.empty() && !PutTexels(texels))
        AssertFailed(kBlendMapSource, __LINE__);
}

// Returns the rows packed without the padding the pitch may add: at size 256 with 4 bytes a texel,
// 1024 bytes a row and 262144 in all. An empty result means no surface or a failed lock.
std::vector<uint8_t> CBlendMap::CopyTexels()
{
    std::vector<uint8_t> texels;
    int pitch = 0, bytes = 0;
    uint8_t* bits = m_size > 0 ? LockSurface(0, &pitch, &bytes) : nullptr;
    if (!bits)
        return texels;
    const size_t row_bytes = size_t(m_size) * size_t(bytes);
    texels.resize(row_bytes * size_t(m_size));
    for (int y = 0; y < m_size; ++y)
        std::memcpy(texels.data() + row_bytes * size_t(y), bits + ptrdiff_t(y) * pitch, row_bytes);
    UnlockSurface(0, nullptr);
    return texels;
}

int CBlendMap::PutTexels(const std::vector<uint8_t>& texels)
{
    int pitch = 0, bytes = 0;
    uint8_t* bits = m_size > 0 ? LockSurface(0, &pitch, &bytes) : nullptr;
    const size_t row_bytes = size_t(m_size) * size_t(bytes);
    // The block must match the surface's size exactly, or nothing is written. A lock that
    // succeeded is released before returning 0.
    if (!bits || texels.size() != row_bytes * size_t(m_size)) {
        if (bits)
            UnlockSurface(0, nullptr);
        return 0;
    }
    for (int y = 0; y < m_size; ++y)
        std::memcpy(bits + ptrdiff_t(y) * pitch, texels.data() + row_bytes * size_t(y), row_bytes);
    UnlockSurface(0, nullptr);
    return 1;
}

void CBlendMap::Clear()
{
    if (!m_surface)
        return;
    int pitch = 0;
    void* bits = nullptr;
    if (!m_surface->Lock(&pitch, 0, &bits))
        AssertFailed(kBlendMapSource, __LINE__);
    for (int y = 0; y < m_surface->GetHeight(); ++y) {
        // Rows are reached through the pitch, which may be larger than width times 4.
        uint8_t* row = static_cast<uint8_t*>(bits) + ptrdiff_t(y) * pitch;
        for (int x = 0; x < m_surface->GetWidth(); ++x)
            std::memcpy(row + ptrdiff_t(x) * 4, &kClearTexel, 4);
    }
    if (!m_surface->Unlock(0, nullptr))
        AssertFailed(kBlendMapSource, __LINE__);
}

// The returned pointer is already on the layer's byte of the first texel. Callers step by
// bytes_per_texel along a row and by pitch between rows, and end with UnlockLayer.
uint8_t* CBlendMap::LockLayer(int layer, int* pitch, int* bytes_per_texel)
{
    if (layer < 0 || layer >= kLayerCount || !m_surface)
        AssertFailed(kBlendMapSource, __LINE__);
    void* bits = nullptr;
    if (!m_surface->Lock(pitch, 0, &bits))
        AssertFailed(kBlendMapSource, __LINE__);
    *bytes_per_texel = m_surface->GetBitsPerTexel() / 8;
    return static_cast<uint8_t*>(bits) + layer % 4;
}

int CBlendMap::UnlockLayer(int layer, const RECT* rect)
{
    if (layer < 0 || layer >= kLayerCount || !m_surface)
        AssertFailed(kBlendMapSource, __LINE__);
    m_surface->Unlock(0, rect);
    return 1;
}

// A missing surface or failed lock gives null here, where LockLayer asserts. CopyTexels and
// PutTexels rely on that to report failure.
uint8_t* CBlendMap::LockSurface(int index, int* pitch, int* bytes_per_texel)
{
    if (index != 0)
        AssertFailed(kBlendMapSource, __LINE__);
    void* bits = nullptr;
    if (!m_surface || !m_surface->Lock(pitch, 0, &bits))
        return nullptr;
    const int bytes = m_surface->GetBitsPerTexel() / 8;
    *bytes_per_texel = bytes > 0 ? bytes : 1;
    return static_cast<uint8_t*>(bits);
}

void CBlendMap::UnlockSurface(int index, const RECT* rect)
{
    if (index != 0)
        AssertFailed(kBlendMapSource, __LINE__);
    if (m_surface)
        m_surface->Unlock(0, rect);
}

CTextureSurface* CBlendMap::GetSurface(int index)
{
    return index == 0 ? m_surface.get() : nullptr;
}

// ---- editing ----

void CBlendMap::BeginEdit()
{
    m_bits = LockSurface(0, &m_pitch, &m_bytes_per_texel);
    if (!m_bits)
        AssertFailed(kBlendMapSource, __LINE__);
}

void CBlendMap::EndEdit(const RECT* rect)
{
    if (!m_bits)
        AssertFailed(kBlendMapSource, __LINE__);
    UnlockSurface(0, rect);
    m_bits = nullptr;
    m_pitch = m_bytes_per_texel = 0;
}

// Layer 3 maps 0..1 to 0..255. The others are signed and centred on 127: 0 gives 127, 1 gives 255,
// and -1 gives -1, held at 0. Fractions are cut off, so 0.5 in layer 3 is 127.
uint8_t CBlendMap::ValueToByte(int layer, float value)
{
    const float scaled = layer == 3 ? value * 255.0f : value * 128.0f + 127.0f;
    // Out of the byte's range (or no number): the nearest end, never a neighbour layer's bits.
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 255.0f)
        return 255;
    return uint8_t(scaled);
}

// Undoes ValueToByte up to rounding. The lowest byte of a signed layer reads -127/128, so a stored
// -1 comes back as about -0.992.
float CBlendMap::ByteToValue(int layer, uint8_t byte)
{
    return layer == 3 ? float(byte) / 255.0f : (float(byte) - 127.0f) / 128.0f;
}

uint8_t* CBlendMap::EditedByte(int layer, int x, int y)
{
    if (layer < 0 || layer >= kLayerCount || !m_bits || x < 0 || y < 0 || x >= m_size || y >= m_size)
        AssertFailed(kBlendMapSource, __LINE__);
    // With a pitch of 1024 and 4 bytes a texel, layer 2 at (3, 1) is byte 1024 + 12 + 2 = 1038.
    return m_bits + ptrdiff_t(y) * m_pitch + ptrdiff_t(x) * m_bytes_per_texel + layer;
}

float CBlendMap::GetValue(int layer, int x, int y)
{
    return ByteToValue(layer, *EditedByte(layer, x, y));
}

void CBlendMap::SetValue(int layer, int x, int y, float value)
{
    *EditedByte(layer, x, y) = ValueToByte(layer, value);
}

// ---- the file form ----

int CBlendMap::Write(COStream* stream)
{
    const std::vector<uint8_t> texels = CopyTexels();
    if (texels.empty())
        return 0;
    // The && chain stops at the first failed write, so a failure can leave a partial form in the
    // stream.
    const int written = stream->Printf("{\n") && stream->Printf("%d\n", 1) && stream->Printf("%d\n", m_size) &&
                        stream->WriteBytes(texels.data(), int(texels.size())) && stream->Printf("}\n");
    return written ? 1 : 0;
}

int CBlendMap::Read(CIStream* stream)
{
    // The first integer must be there, but its value is not checked.
    if (NextKind(stream) != TK_LBRACE || NextKind(stream) != TK_INTEGER)
        return 0;
    return ReadBody(stream);
}

// For a caller that has already read the brace and the first integer. The 0 demands the map's
// present size.
int CBlendMap::ReadBody(CIStream* stream) { return ReadTexelForm(stream, 0); }

int CBlendMap::ReadResizing(CIStream* stream, int max_size)
{
    if (NextKind(stream) != TK_LBRACE || NextKind(stream) != TK_INTEGER)
        return 0;
    return ReadTexelForm(stream, max_size);
}

int CBlendMap::ReadTexelForm(CIStream* stream, int max_size)
{
    int32_t size = 0;
    if (NextKind(stream, &size) != TK_INTEGER || size <= 0)
        return 0;
    // With a positive max_size, sizes from 1 up to it are accepted; otherwise the size must equal
    // that of an existing surface. At 256, a form of 128 is refused by Read but taken by
    // ReadResizing with a limit of 512.
    if (max_size > 0 ? size > max_size : (size != m_size || m_size <= 0))
        return 0;
    // The whole form first: a block cut short or a missing "}" leaves the texels as they were.
    std::vector<uint8_t> texels(size_t(size) * size_t(size) * 4);
    if (!stream->Read(texels.data(), int(texels.size())) || NextKind(stream) != TK_RBRACE)
        return 0;
    // Create also clears the new surface, so the texels go in afterwards.
    if (size != m_size)
        Create(size);
    return PutTexels(texels);
}
