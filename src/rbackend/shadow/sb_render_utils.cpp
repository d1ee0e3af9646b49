/*
 * Builds two kinds of lookup texture for shadow rendering and gathers cached caster elements into
 * one sorted list. The projector texture settles its storage kind once, in Create, and StoreTexel
 * later converts four floats to that kind inside a level the caller has locked. The cube is filled
 * on the CPU in Init: UnrolledTexel computes a strip position for each texel and the pair is
 * packed into 32 bits. Both classes release what they hold before creating again, so either can be
 * set up repeatedly.
 */
#include "rbackend/shadow/sb_render_utils.h"

#include "foundation/kernel/assert.h"
#include "geometry/model/anim_model.h"
#include "platform/d3d9/d3d9.h"
#include "rbackend/shadow/pixel_format_names.h"
#include "rbackend/shadow/sbr_element_cache.h"
#include "render/gpuid/device_id.h"
#include "render/rend_device.h"
#include "render/targets/dx_surfaces.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

CRTTI CCubeUnroller::ms_rtti("CCubeUnroller", sizeof(CCubeUnroller), &CBaseObject::ms_rtti);

namespace {

// The projector texture's formats, in the order of preference.
constexpr int kProjectorFormats[] = {PIXELFORMAT_F32R32G32B32A};

// Rounds to the nearest of 65536 steps and clamps, so input outside 0..1 saturates instead of
// wrapping in the 16-bit cast. For example, 0.5 gives floor(32767.5 + 0.5) = 32768.
uint16_t Unorm16(float value)
{
    return uint16_t(std::clamp(std::floor(value * 65535.0f + 0.5f), 0.0f, 65535.0f));
}

} // namespace

bool CSMProjectorTexture::Create(CRendDevice* device, int32_t width, CBaseObject* logger)
{
    Release();
    // Starts from the last candidate so that creation is still attempted when the device reports
    // none of them as supported.
    int format = kProjectorFormats[std::size(kProjectorFormats) - 1];
    for (int candidate : kProjectorFormats) {
        if (device->IsTextureFormatSupported(candidate)) {
            format = candidate;
            break;
        }
    }
    if (format == PIXELFORMAT_NONE)
        return false;
    // StoreTexel depends on this matching the texture's format: F32 texels take 16 bytes and the
    // other two kinds take 8, so a mismatch would write at the wrong offsets.
    m_storage = format == PIXELFORMAT_F16R16G16B16A ? STORAGE_F16
                : format == PIXELFORMAT_A16R16G16B16 ? STORAGE_UNORM16
                                                      : STORAGE_F32;
    // Logged before creation, so the chosen format is on record even when making the texture then
    // fails.
    if (logger)
        logger->Log("CSM: using \"%s\" (%d bpp) fmt for s-tex", PixelFormatName(format), PixelFormatBytes(format));
    m_texture = DxCreateManagedTexture(width, kHeight, format, device->GetD3DDevice(), 1);
    if (!m_texture)
        return false;
    int made_width = 0, made_height = 0;
    if (!DxGetLevelSize(m_texture, 0, &made_width, &made_height) || made_width != width || made_height != kHeight)
        AssertFailed("sb_render_utils", __LINE__);
    // The size and format are recorded only once the texture exists; after a failed Create the
    // width and height stay at the zeros Release left.
    m_width = width;
    m_height = kHeight;
    m_format = format;
    return true;
}

void CSMProjectorTexture::Release()
{
    SafeRelease(m_texture);
    // Clearing the pointer keeps a later Release, including the one in the destructor, from
    // dropping the same reference twice.
    m_texture = nullptr;
    m_width = m_height = 0;
}

void CSMProjectorTexture::StoreTexel(void* bits, int32_t pitch, int32_t x, int32_t y, const float value[4]) const
{
    StoreTexel(m_storage, bits, pitch, x, y, value);
}

// The caller must keep x and y inside the locked level, as nothing is checked here. Rows are found
// through pitch, which may be larger than the width times the texel size.
void CSMProjectorTexture::StoreTexel(EStorage storage, void* bits, int32_t pitch, int32_t x, int32_t y,
                                     const float value[4])
{
    auto* row = static_cast<uint8_t*>(bits) + ptrdiff_t(y) * pitch;
    if (storage == STORAGE_F32) {
        std::memcpy(row + ptrdiff_t(x) * 16, value, 16);
        return;
    }
    // Both 16-bit kinds share this path, since four channels of two bytes make an 8-byte texel
    // either way.
    uint16_t texel[4];
    for (int c = 0; c < 4; ++c) {
        if (storage == STORAGE_F16)
            texel[c] = FloatToHalf(value[c]);
        else
            texel[c] = Unorm16(y == 2 ? (value[c] + 32.0f) / 64.0f : value[c]);
    }
    // In the unorm kind row 2 is stored biased, mapping -32..32 to 0..1, because unsigned values
    // cannot hold negatives. A value of 0 becomes 0.5 and is stored as 32768; a reader has to undo
    // it with value * 64 - 32. The other rows must already lie in 0..1 or they are clamped.
    std::memcpy(row + ptrdiff_t(x) * 8, texel, 8);
}

// Handles the special ranges from the top down, so the last part sees only values that become
// normal halves. Ties round away from zero, not to even: 1 + 2^-11 gives 0x3C01.
uint16_t FloatToHalf(float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    const auto sign = uint16_t((bits >> 16) & 0x8000u);
    const float magnitude = std::fabs(value);
    if (std::isnan(value))
        return uint16_t(sign | 0x7E00u);
    if (magnitude >= 65520.0f)  // rounds beyond the largest half
        return uint16_t(sign | 0x7C00u);
    if (magnitude < 0x1p-25f)
        return sign;
    // Rounding up at the top of this range is harmless: a value just under 2^-14 gives 1024 =
    // 0x400, which is the encoding of the smallest normal half.
    if (magnitude < 0x1p-14f)  // a subnormal half: steps of 2^-24
        return uint16_t(sign | uint16_t(std::floor(magnitude * 0x1p24f + 0.5f)));
    // Changes the exponent bias from 127 to 15. For 1.0 the field is 127, giving 15, and 15 << 10
    // is 0x3C00. The range checks above keep the result within 1..30.
    const uint32_t exponent = ((bits >> 23) & 0xFFu) - 127u + 15u;
    const uint32_t mantissa = bits & 0x7FFFFFu;
    uint32_t half = (exponent << 10) | (mantissa >> 13);
    // Just below 2.0 the truncated half is 0x3FFF, and the increment turns it into 0x4000, exactly
    // 2.0.
    if (mantissa & 0x1000u)  // the first dropped bit; a carry moves into the exponent
        ++half;
    return uint16_t(sign | half);
}

CCubeUnroller::~CCubeUnroller()
{
    ReleaseCube();
}

bool CCubeUnroller::Init(int32_t edge, int32_t strip_width, int32_t face_height, float border, int32_t target_width,
                         int32_t target_height, bool debug)
{
    ReleaseCube();
    m_edge = edge;
    m_strip_width = strip_width;
    m_face_height = face_height;
    m_border = border;
    m_target_width = target_width;
    m_target_height = target_height;
    m_debug = debug;
    IDirect3DDevice9* d3d = m_device ? m_device->GetD3DDevice() : nullptr;
    m_cube = DxCreateCubeTexture(edge, debug ? PIXELFORMAT_A8R8G8B8 : PIXELFORMAT_G16R16, d3d);
    if (!m_cube)
        return false;
    for (int face = 0; face < 6; ++face) {
        void* bits = nullptr;
        int pitch = 0;
        if (!DxLockCubeFace(m_cube, face, &bits, &pitch, 0, 0))
            return false;
        for (int row = 0; row < edge; ++row) {
            // Steps by the pitch returned from the lock, since a row in memory may be longer than
            // edge * 4 bytes.
            auto* texels = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(bits) + ptrdiff_t(row) * pitch);
            for (int column = 0; column < edge; ++column) {
                if (debug) {
                    texels[column] = ((row ^ column) & 1) ? 0xFFFFFFFFu : 0x80808080u;
                    continue;
                }
                uint16_t u = 0, v = 0;
                UnrolledTexel(face, row, column, edge, strip_width, face_height, border, target_width, target_height,
                              &u, &v);
                // G16R16 keeps red in the low half, so a shader reads u from red and v from green.
                texels[column] = uint32_t(u) | (uint32_t(v) << 16);
            }
        }
        DxUnlockCubeFace(m_cube, face);
    }
    return true;
}

// Maps the first and last texel of a face to the centres of the outermost strip texels inside the
// border, so filtering stays off the neighbouring face. With strip_width 768, border 1 and
// target_width 1024, face 1 runs from 129.5 / 1024 to 254.5 / 1024.
void CCubeUnroller::UnrolledTexel(int face, int row, int column, int32_t edge, int32_t strip_width,
                                  int32_t face_height, float border, int32_t target_width, int32_t target_height,
                                  uint16_t* u, uint16_t* v)
{
    // The integer division drops any remainder, so a strip width that is not a multiple of 6
    // leaves unused columns at its right end.
    const float b = float(strip_width / 6);
    // A one-texel edge would otherwise divide by zero; its single texel then takes the start
    // position.
    const float n1 = float(edge > 1 ? edge - 1 : 1);
    const float w = float(target_width), h = float(target_height);
    const float fu = (float(face) * b + border + 0.5f) / w + float(column) * ((b - 1.0f - 2.0f * border) / w) / n1;
    const float fv = (border + 0.5f) / h + float(row) * ((float(face_height) - 1.0f - 2.0f * border) / h) / n1;
    *u = Unorm16(fu);
    *v = Unorm16(fv);
}

void CCubeUnroller::ReleaseCube()
{
    SafeRelease(m_cube);
    m_cube = nullptr;
}

// The list holds pointers into the cache's store, so it must be used before the cache is next
// Reset.
int32_t GatherCachedElements(CSBRElementCache* cache, CSceneObject* const* nodes, int32_t count, int32_t frame,
                             std::vector<const t_sb_element*>* list)
{
    list->clear();
    for (int32_t i = 0; i < count; ++i) {
        if (!dynamic_cast<CAnimModel*>(nodes[i]))
            continue;
        int32_t elements = 0;
        const t_sb_element* first = cache->GetElementsInPlace(nodes[i], &elements, frame);
        // A null first means the cache had no room or no handle for the node; that caster then
        // adds nothing to the list.
        for (int32_t e = 0; first && e < elements; ++e)
            list->push_back(first + e);
    }
    // Sorting moves only the pointers; the records stay grouped by caster in the store, where
    // later lookups expect them. Elements that compare equal may come out in any order.
    std::sort(list->begin(), list->end(),
              [](const t_sb_element* a, const t_sb_element* b) { return SBElementLess(*a, *b); });
    return int32_t(list->size());
}
