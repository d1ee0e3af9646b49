// Surfaces, textures and cube textures over GL textures.
#include "platform/d3d9/d3d9_texture.h"

#include <algorithm>
#include <cstring>

#include "foundation/kernel/debug_output.h"
#include "platform/d3d9/d3d9_device.h"
#include "platform/d3d9/d3d9_gl.h"
#include "platform/d3d9/d3d9_gl_probe.h"
#include "platform/d3d9/d3d_format.h"

namespace {

// The image calls name one cube face, but glBindTexture takes the cube map as a whole. The six
// face enums are consecutive, so a range test finds them.
GLenum BindTarget(GLenum target)
{
    return (target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z) ? GL_TEXTURE_CUBE_MAP
                                                                                                 : target;
}

// Binds on the layer's scratch unit, away from the sampler units.
void BindForTransfer(GLenum target, GLuint texture)
{
    // The scratch unit stays active and the texture stays bound on return; the glTex* and
    // glGetTexImage calls that follow in the callers rely on both.
    glActiveTexture(GL_TEXTURE0 + kD3D9ScratchTextureUnit);
    glBindTexture(BindTarget(target), texture);
}

// Each side has its own pitch, so a sub-rectangle can go into or out of a wider image. For
// block-compressed formats a row is a row of blocks, and `rows` must be counted that way.
void CopyRows(uint8_t* dst, size_t dst_pitch, const uint8_t* src, size_t src_pitch, size_t row_bytes, UINT rows)
{
    for (UINT row = 0; row < rows; ++row)
        std::memcpy(dst + row * dst_pitch, src + row * src_pitch, row_bytes);
}

// Gives level `level` of a GL texture face its storage, filled with the
// level's packed pixels when there are any.
void AllocateLevel(GLenum target, UINT level, const t_d3d_format_info& info, UINT width, UINT height,
                   const uint8_t* pixels = nullptr)
{
    if (info.block_bytes)
        glCompressedTexImage2D(target, GLint(level), info.gl_internal_format, GLsizei(width), GLsizei(height), 0,
                               GLsizei(D3DFormatLevelBytes(info.format, width, height)), pixels);
    else
        glTexImage2D(target, GLint(level), GLint(info.gl_internal_format), GLsizei(width), GLsizei(height), 0,
                     info.gl_format, info.gl_type, pixels);
}

// Whether GL takes a texture of that size: a managed texture is given its
// storage only at its first upload, too late to refuse its creation.
bool FitsGL(GLenum target, UINT width, UINT height)
{
    // Without a valid probe there is no limit to compare with, so every size passes and GL's own
    // error has to decide. The widening to 64 bits keeps a huge UINT from turning negative and
    // slipping under the limit.
    const t_gl_probe& probe = D3D9GLProbe();
    const int limit = target == GL_TEXTURE_CUBE_MAP ? probe.max_cube_size : probe.max_texture_size;
    return !probe.valid || (int64_t(width) <= limit && int64_t(height) <= limit);
}

// The GL target of a face of a texture with `faces` faces.
GLenum FaceTarget(GLenum target, UINT faces, UINT face)
{
    // Relies on the six GL face enums following each other in Direct3D's face order: +X, -X, +Y,
    // -Y, +Z, -Z.
    return faces == 6 ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : target;
}

void SetTextureParameters(GLenum bind_target, const t_d3d_format_info& info, UINT levels)
{
    // GL's default maximum level is 1000, which would leave a texture with a shortened mip chain
    // incomplete. A 256x256 texture created with 3 levels gets 2 here.
    glTexParameteri(bind_target, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
    glTexParameteri(bind_target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(bind_target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const GLint swizzle[4] = {GLint(info.gl_swizzle[0]), GLint(info.gl_swizzle[1]), GLint(info.gl_swizzle[2]),
                              GLint(info.gl_swizzle[3])};
    // Depth formats keep GL's default swizzle.
    if (!(info.flags & D3DFMTF_DEPTH))
        glTexParameteriv(bind_target, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
}

// Depth formats and formats without storage never lock. Of the rest, the default pool locks only
// with D3DUSAGE_DYNAMIC; the other pools lock whatever their usage.
bool Lockable(const IDirect3DSurface9::t_desc& desc)
{
    const t_d3d_format_info* info = D3DFormatInfo(desc.format);
    if (!info || (info->flags & (D3DFMTF_DEPTH | D3DFMTF_NO_STORAGE)))
        return false;
    return desc.pool != D3DPOOL_DEFAULT || (desc.usage & D3DUSAGE_DYNAMIC);
}

}  // namespace

// A null rectangle stands for the whole surface. `r` is written even when the answer is false, and
// empty or inverted rectangles count as outside, so callers can subtract the edges without a sign
// check.
bool IDirect3DSurface9::RectInside(const RECT* rect, RECT* r) const
{
    *r = rect ? *rect : RECT{0, 0, int32_t(m_desc.width), int32_t(m_desc.height)};
    return r->left >= 0 && r->top >= 0 && r->right <= int32_t(m_desc.width) && r->bottom <= int32_t(m_desc.height) &&
           r->left < r->right && r->top < r->bottom;
}

// ---------------------------------------------------------------- surface

IDirect3DSurface9::IDirect3DSurface9(IDirect3DDevice9* device, const t_desc& desc)
    : IDirect3DResource9(device, desc.pool, desc.internal), m_desc(desc)
{
}

// The surface borrows the container's GL texture and addresses one face and level of it. The
// container deletes that texture, so m_owns_gl_texture is not set here.
IDirect3DSurface9::IDirect3DSurface9(IDirect3DBaseTexture9* container, const t_desc& desc, unsigned gl_texture,
                                     unsigned gl_target, UINT level)
    : IDirect3DResource9(container->Device(), desc.pool, true),
      m_container(container),
      m_desc(desc),
      m_gl_texture(gl_texture),
      m_gl_target(gl_target),
      m_level(level)
{
    // The system-memory copy is made, cleared, at its first use (SystemMemory): a level given its pixels whole
    // (AdoptPixels) never has a cleared copy to overwrite. A managed block-compressed level lets go of it once GL
    // has its pixels (GiveGLStorage); the next use reads it back.
    m_desc.lockable = Lockable(desc);
}

// Makes a surface that belongs to no texture. It is backed by system memory, by a GL texture of
// its own (multisampled or not), or by nothing for a format without storage. Null comes back for
// an unknown format, a zero size or a refusal by GL.
IDirect3DSurface9* IDirect3DSurface9::CreateStandalone(IDirect3DDevice9* device, const t_desc& desc)
{
    const t_d3d_format_info* info = D3DFormatInfo(desc.format);
    if (!info || (!info->gl_internal_format && !(info->flags & D3DFMTF_NO_STORAGE)) || !desc.width || !desc.height)
        return nullptr;
    auto* surface = new IDirect3DSurface9(device, desc);
    surface->m_desc.lockable = desc.lockable || Lockable(desc);
    surface->m_gl_target = GL_TEXTURE_2D;
    if (surface->HasSystemMemory()) {
        surface->SystemMemory();
    } else if (info->gl_internal_format) {
        glGenTextures(1, &surface->m_gl_texture);
        surface->m_owns_gl_texture = true;
        const int samples =
            D3D9SampleCount(desc.multisample, desc.multisample_quality, (info->flags & D3DFMTF_DEPTH) != 0);
        if (samples > 0) {
            surface->m_gl_target = GL_TEXTURE_2D_MULTISAMPLE;
            // Overrides even a caller's request for a lockable surface: writing back after a lock
            // would go through WritePixels, which refuses multisampled surfaces.
            surface->m_desc.lockable = false;
            BindForTransfer(GL_TEXTURE_2D_MULTISAMPLE, surface->m_gl_texture);
            glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, info->gl_internal_format,
                                    GLsizei(desc.width), GLsizei(desc.height), GL_TRUE);
        } else {
            BindForTransfer(GL_TEXTURE_2D, surface->m_gl_texture);
            AllocateLevel(GL_TEXTURE_2D, 0, *info, desc.width, desc.height);
            SetTextureParameters(GL_TEXTURE_2D, *info, 1);
        }
        // A negative sample count has gone through the single-sample branch above and is turned
        // down only here. m_owns_gl_texture is already set, so the destructor also deletes the GL
        // texture just made.
        if (samples < 0 || glGetError() != GL_NO_ERROR) {
            surface->Release();
            return nullptr;
        }
    }
    return surface;
}

IDirect3DSurface9::~IDirect3DSurface9()
{
    // The device state and the state blocks hold surfaces and other resources without references,
    // so the device must drop its pointers before this memory goes.
    if (Device())
        Device()->ForgetResource(this);
    if (m_owns_gl_texture)
        glDeleteTextures(1, &m_gl_texture);
    // The resolve texture is made by SingleSampleTexture for this surface alone, so it is deleted
    // whether or not the main texture is owned.
    if (m_resolve_texture)
        glDeleteTextures(1, &m_resolve_texture);
}

UINT IDirect3DSurface9::AddRef()
{
    // A texture's level has no count of its own: a reference to it keeps the whole texture alive,
    // and so all its sibling levels.
    return m_container ? m_container->AddRef() : IDirect3DResource9::AddRef();
}

UINT IDirect3DSurface9::Release()
{
    // The container's last release can delete this surface too, so nothing here may touch a member
    // after the call.
    return m_container ? m_container->Release() : IDirect3DResource9::Release();
}

HRESULT IDirect3DSurface9::GetDesc(D3DSURFACE_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = {m_desc.format, D3DRTYPE_SURFACE, m_desc.usage, m_desc.pool, m_desc.multisample,
             m_desc.multisample_quality, m_desc.width, m_desc.height};
    return D3D_OK;
}

// Returns a texture that ordinary sampling and glGetTexImage can read. For a multisampled surface
// the resolve texture is made once but resolved again at every call, so a name kept from an
// earlier call can hold old pixels. The surface keeps ownership of the name.
unsigned IDirect3DSurface9::SingleSampleTexture()
{
    if (!IsMultisampled())
        return m_gl_texture;
    const t_d3d_format_info* info = D3DFormatInfo(m_desc.format);
    if (!m_resolve_texture) {
        glGenTextures(1, &m_resolve_texture);
        BindForTransfer(GL_TEXTURE_2D, m_resolve_texture);
        AllocateLevel(GL_TEXTURE_2D, 0, *info, m_desc.width, m_desc.height);
        SetTextureParameters(GL_TEXTURE_2D, *info, 1);
    }
    if (Device())
        Device()->ResolveInto(this, m_resolve_texture);
    return m_resolve_texture;
}

bool IDirect3DSurface9::IsWholeTexture() const
{
    // A cube face never counts as a whole texture, even with one level, because its m_gl_target is
    // a face enum and not GL_TEXTURE_2D.
    return !m_container || (m_container->GetLevelCount() == 1 && m_gl_target == GL_TEXTURE_2D);
}

void IDirect3DSurface9::GiveGLLevels()
{
    if (m_container)
        m_container->GiveGLLevels();
}

// Reads the whole level into `out`, which must have room for D3DFormatLevelBytes of it. False
// means there is no GL texture, the format is unknown or GL reported an error.
bool IDirect3DSurface9::DownloadLevel(uint8_t* out)
{
    const t_d3d_format_info* info = D3DFormatInfo(m_desc.format);
    if (!m_gl_texture || !info)
        return false;
    // A render target's levels may still be without storage; they must have it before GL can read
    // them.
    GiveGLLevels();
    if (IsMultisampled()) {
        // GL cannot read a multisample texture with glGetTexImage, so the resolved copy is read.
        // The resolve runs while the argument is worked out, so the bind comes after anything
        // ResolveInto binds.
        BindForTransfer(GL_TEXTURE_2D, SingleSampleTexture());
        glGetTexImage(GL_TEXTURE_2D, 0, info->gl_format, info->gl_type, out);
        return glGetError() == GL_NO_ERROR;
    }
    BindForTransfer(m_gl_target, m_gl_texture);
    if (info->block_bytes)
        glGetCompressedTexImage(m_gl_target, GLint(m_level), out);
    else
        glGetTexImage(m_gl_target, GLint(m_level), info->gl_format, info->gl_type, out);
    return glGetError() == GL_NO_ERROR;
}

void IDirect3DSurface9::UploadLevel(const uint8_t* data)
{
    // `data` must be the whole level at its own pitch. UnlockRect passes m_memory itself, which
    // WritePixels recognises and does not copy onto itself.
    WritePixels(nullptr, data, D3DFormatPitch(m_desc.format, m_desc.width));
}

bool IDirect3DSurface9::ReadPixels(std::vector<uint8_t>* out)
{
    // System memory holds the pixels whenever there is any (a managed level's GL copy may lag behind).
    if (!HasSystemMemory() && m_gl_texture) {
        out->resize(D3DFormatLevelBytes(m_desc.format, m_desc.width, m_desc.height));
        return DownloadLevel(out->data());
    }
    // Called for its effect: it fills m_memory, from GL if the copy was let go, before the vector
    // is copied out.
    if (HasSystemMemory())
        SystemMemory();
    *out = m_memory;
    return !m_memory.empty();
}

// Gives the level's system copy, making it on demand: zeroed first, then overwritten from GL if
// LetGoOfSystemMemory had dropped it. The pointer lasts only until the copy is let go, swapped by
// AdoptPixels or freed by UnlockRect.
uint8_t* IDirect3DSurface9::SystemMemory()
{
    if (m_memory.empty()) {
        m_memory.assign(D3DFormatLevelBytes(m_desc.format, m_desc.width, m_desc.height), 0);
        if (m_memory_in_gl && !DownloadLevel(m_memory.data()))
            DebugPrintf("d3d9: reading back a %ux%u %s level failed\n", m_desc.width, m_desc.height,
                        D3DFormatName(m_desc.format));
        m_memory_in_gl = false;
    }
    return m_memory.data();
}

void IDirect3DSurface9::LetGoOfSystemMemory()
{
    // While the surface is locked the caller holds a pointer into m_memory, so the copy has to
    // stay.
    if (m_locked || m_memory.empty())
        return;
    // Swapping with an empty vector gives the memory back at once; clear() alone would keep the
    // capacity.
    std::vector<uint8_t>().swap(m_memory);
    // From here on GL holds the only copy: SystemMemory reads it back when it is next asked for,
    // and UploadDirty skips the level.
    m_memory_in_gl = true;
}

// The check to make before AdoptPixels, which tests none of this itself. The byte count must match
// exactly, because the vector becomes the level's memory and later copies and uploads index it by
// the level's size.
bool IDirect3DSurface9::CanAdopt(size_t bytes) const
{
    const t_d3d_format_info* info = D3DFormatInfo(m_desc.format);
    return info && !(info->flags & D3DFMTF_NO_STORAGE) && !IsMultisampled() && HasSystemMemory() && !m_locked &&
           bytes == D3DFormatLevelBytes(m_desc.format, m_desc.width, m_desc.height);
}

// Takes the pixels over without copying them; the caller's vector comes back holding the level's
// former contents, possibly empty. With GL storage in place the level is uploaded at once,
// otherwise the result is true and the pixels wait in system memory.
bool IDirect3DSurface9::AdoptPixels(std::vector<uint8_t>* pixels)
{
    m_memory.swap(*pixels);
    // The adopted pixels are now the current ones. Were the flag left set, UploadDirty would go on
    // skipping this level.
    m_memory_in_gl = false;
    const bool gl_storage = m_gl_texture && (!m_container || m_container->HasGLStorage());
    return !gl_storage || Upload(RECT{0, 0, int32_t(m_desc.width), int32_t(m_desc.height)}, m_memory.data(),
                                 D3DFormatPitch(m_desc.format, m_desc.width));
}

bool IDirect3DSurface9::WritePixels(const RECT* rect, const void* data, UINT pitch)
{
    const t_d3d_format_info* info = D3DFormatInfo(m_desc.format);
    if (!info || (info->flags & D3DFMTF_NO_STORAGE) || IsMultisampled())
        return false;
    RECT r;
    if (!RectInside(rect, &r))
        return false;
    // A block-compressed rectangle must start on a block corner and end on one or at the surface's
    // edge. On a 10-texel-wide level a right edge of 8 or 10 passes, while 6 would cut a block and
    // is refused.
    if (info->block_bytes && ((r.left % 4) || (r.top % 4) || ((r.right % 4) && r.right != int32_t(m_desc.width)) ||
                                 ((r.bottom % 4) && r.bottom != int32_t(m_desc.height))))
        return false;
    const size_t row_bytes = D3DFormatPitch(m_desc.format, UINT(r.right - r.left));
    const UINT rows = D3DFormatRowCount(m_desc.format, UINT(r.bottom - r.top));
    const auto* src = static_cast<const uint8_t*>(data);
    // The pointer test covers UploadLevel being handed m_memory itself, where memcpy would copy a
    // range onto itself. MemoryAt reads a let-go level back first, so the pixels outside `r`
    // survive a partial write.
    if (HasSystemMemory() && src != m_memory.data())
        CopyRows(MemoryAt(r), D3DFormatPitch(m_desc.format, m_desc.width), src, pitch, row_bytes, rows);
    // A managed texture without GL storage yet takes its pixels from system memory at its first upload.
    const bool gl_storage = m_gl_texture && (!m_container || m_container->HasGLStorage());
    return !gl_storage || Upload(r, src, pitch);
}

UINT IDirect3DSurface9::Face() const
{
    const bool cube = m_gl_target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && m_gl_target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;
    return cube ? m_gl_target - GL_TEXTURE_CUBE_MAP_POSITIVE_X : 0;
}

// Address of the rectangle's top left corner in the full-size copy. Block formats need left and
// top on multiples of 4: in a 64-wide DXT1 level (8 bytes a block, pitch 128), left 8 and top 4
// give 1 * 128 + 16 = 144.
uint8_t* IDirect3DSurface9::MemoryAt(const RECT& r)
{
    const UINT row = D3DFormatRowCount(m_desc.format, UINT(r.top));  // block rows above for DXT
    // A surface that keeps no system memory has pixels here only during a lock; LockRect sizes
    // m_memory before it asks for the address.
    uint8_t* memory = HasSystemMemory() ? SystemMemory() : m_memory.data();
    return memory + size_t(row) * D3DFormatPitch(m_desc.format, m_desc.width) +
           D3DFormatPitch(m_desc.format, UINT(r.left));
}

// `r` must already be valid for the format: GL takes a compressed rectangle that is not a multiple
// of 4 only where it reaches the level's edge. WritePixels checks this and UploadDirty rounds to
// it.
bool IDirect3DSurface9::Upload(const RECT& r, const uint8_t* src, UINT pitch)
{
    const t_d3d_format_info* info = D3DFormatInfo(m_desc.format);
    const UINT width = UINT(r.right - r.left), height = UINT(r.bottom - r.top);
    const size_t row_bytes = D3DFormatPitch(m_desc.format, width);
    const UINT rows = D3DFormatRowCount(m_desc.format, height);
    // GL reads the rows packed: rows further apart are packed first.
    std::vector<uint8_t> packed;
    // A 64-wide rectangle of a 256-wide 32-bit level has rows of 256 bytes at a pitch of 1024, so
    // it is packed. The full width has equal values and goes to GL straight from `src`.
    if (pitch != row_bytes) {
        packed.resize(row_bytes * rows);
        CopyRows(packed.data(), row_bytes, src, pitch, row_bytes, rows);
        src = packed.data();
    }
    // Comes before the bind and the sub-image call, which can only write into a level that already
    // has storage.
    GiveGLLevels();
    BindForTransfer(m_gl_target, m_gl_texture);
    if (info->block_bytes)
        glCompressedTexSubImage2D(m_gl_target, GLint(m_level), r.left, r.top, GLsizei(width), GLsizei(height),
                                  info->gl_internal_format, GLsizei(row_bytes * rows), src);
    else
        glTexSubImage2D(m_gl_target, GLint(m_level), r.left, r.top, GLsizei(width), GLsizei(height), info->gl_format,
                        info->gl_type, src);
    return glGetError() == GL_NO_ERROR;
}

// One lock at a time for each surface: a second one fails until UnlockRect. The pointer leads into
// a system-memory copy, never into GL, so what the caller writes reaches GL at the unlock or
// later.
HRESULT IDirect3DSurface9::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    if (!locked || m_locked)
        return D3DERR_INVALIDCALL;
    // Beyond Direct3D: the device's own back buffer and automatic depth-stencil surface lock for
    // reading (the render device reads them back; D24S8 as Direct3D stores it, stencil in the low byte).
    const bool own_read = m_desc.internal && !m_container && (flags & D3DLOCK_READONLY);
    if (!m_desc.lockable && !own_read) {
        DebugPrintf("d3d9: LockRect on a surface that Direct3D does not let lock (%s, pool %u)\n",
                    D3DFormatName(m_desc.format), m_desc.pool);
        return D3DERR_INVALIDCALL;
    }
    const t_d3d_format_info* info = D3DFormatInfo(m_desc.format);
    RECT r;
    if (!RectInside(rect, &r))
        return D3DERR_INVALIDCALL;
    // Only the corner has to sit on a block, since the returned pointer starts there. The far
    // edges need no test: UnlockRect uploads a whole level, and UploadDirty rounds a managed
    // region out to whole blocks.
    if (info->block_bytes && ((r.left % 4) || (r.top % 4)))
        return D3DERR_INVALIDCALL;
    // A surface without system memory gets a copy for the length of the lock. D3DLOCK_DISCARD
    // saves the read back from GL, which would otherwise have to finish before the caller can go
    // on.
    if (!HasSystemMemory()) {
        m_memory.resize(D3DFormatLevelBytes(m_desc.format, m_desc.width, m_desc.height));
        if (!(flags & D3DLOCK_DISCARD) && !DownloadLevel(m_memory.data()))
            return D3DERR_INVALIDCALL;
    }
    // The pitch is that of the full level even for a sub-rectangle, because pBits points into the
    // full-size copy.
    locked->Pitch = int32_t(D3DFormatPitch(m_desc.format, m_desc.width));
    locked->pBits = MemoryAt(r);
    m_locked = true;
    // UnlockRect gets no arguments, so it learns from these whether anything was written and
    // where.
    m_lock_flags = flags;
    m_lock_rect = r;
    return D3D_OK;
}

HRESULT IDirect3DSurface9::UnlockRect()
{
    if (!m_locked)
        return D3DERR_INVALIDCALL;
    m_locked = false;
    const bool written = !(m_lock_flags & D3DLOCK_READONLY);
    // With D3DLOCK_NO_DIRTY_UPDATE the new pixels stay in system memory only, until the caller
    // reports them through AddDirtyRegion or another change covers them.
    if (m_container && m_desc.pool == D3DPOOL_MANAGED) {
        // A managed level reaches GL when the texture is next used.
        if (written && !(m_lock_flags & D3DLOCK_NO_DIRTY_UPDATE))
            m_container->MarkDirty(this, m_lock_rect);
    } else if (m_gl_texture && written) {
        // Sends the whole level and not just the locked rectangle; m_memory is full-size, so its
        // rows need no packing.
        UploadLevel(m_memory.data());
    }
    // The copy was made for this lock alone. Freeing it also makes the next lock read GL again,
    // which may have been drawn to in between.
    if (!HasSystemMemory()) {
        m_memory.clear();
        m_memory.shrink_to_fit();
    }
    return D3D_OK;
}

// ---------------------------------------------------------------- textures

IDirect3DBaseTexture9::~IDirect3DBaseTexture9()
{
    if (Device())
        Device()->ForgetResource(this);
    // The surfaces are deleted directly, because their Release would forward to the count of this
    // dying texture. Clearing m_container first cuts their way back to it.
    for (IDirect3DSurface9* surface : m_surfaces) {
        surface->m_container = nullptr;
        delete surface;
    }
    if (m_gl_texture)
        glDeleteTextures(1, &m_gl_texture);
}

// Applies to managed textures only; in other pools the value stays as it was. Too high a level is
// held at the last one: with 5 levels, SetLOD(9) stores 4. The previous value is returned in
// either case.
DWORD IDirect3DBaseTexture9::SetLOD(DWORD lod)
{
    const DWORD old = m_lod;
    if (GetPool() == D3DPOOL_MANAGED)
        m_lod = lod < m_levels ? lod : m_levels - 1;
    return old;
}

// Sets up the GL texture and one surface for each face and level. A false return can come after
// the GL name was made; the name stays in m_gl_texture for the destructor to delete.
bool IDirect3DBaseTexture9::CreateStorage(unsigned gl_target, UINT width, UINT height, UINT levels, DWORD usage,
                                          D3DFORMAT format, UINT faces)
{
    const t_d3d_format_info* info = D3DFormatInfo(format);
    if (!info || (!info->gl_internal_format && !(info->flags & D3DFMTF_NO_STORAGE)) || !width || !height)
        return false;
    // A format without storage is accepted only as a render target.
    if ((info->flags & D3DFMTF_NO_STORAGE) && !(usage & D3DUSAGE_RENDERTARGET))
        return false;
    // Zero asks for the full chain down to 1x1: 256x64 gives 9 levels, 256 halving eight times. A
    // longer chain than that is refused.
    if (levels == 0)
        levels = D3DFullMipCount(width, height);
    if (levels > D3DFullMipCount(width, height))
        return false;
    m_format = format;
    m_depth = (info->flags & D3DFMTF_DEPTH) != 0;
    m_usage = usage;
    m_levels = levels;
    m_faces = faces;
    m_gl_target = gl_target;
    const bool gpu = GetPool() == D3DPOOL_DEFAULT || GetPool() == D3DPOOL_MANAGED;
    if (gpu && info->gl_internal_format) {
        if (!FitsGL(gl_target, width, height)) {
            DebugPrintf("d3d9: GL refuses a %ux%u %s texture\n", width, height, info->name);
            return false;
        }
        glGenTextures(1, &m_gl_texture);
        BindForTransfer(gl_target, m_gl_texture);
        // A managed texture's levels get their storage with their pixels, at the first upload; a
        // target's at its first use (GiveGLLevels).
        m_storage_pending = GetPool() == D3DPOOL_MANAGED;
        // Managed textures and targets both skip the allocation loop below, each with its own flag
        // for who supplies the storage later. Only the other default-pool textures get their
        // levels now.
        m_levels_pending = !m_storage_pending && (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL));
        for (UINT face = 0; face < faces && !m_storage_pending && !m_levels_pending; ++face)
            for (UINT level = 0; level < levels; ++level)
                AllocateLevel(FaceTarget(gl_target, faces, face), level, *info, D3DMipSize(width, level),
                              D3DMipSize(height, level));
        SetTextureParameters(gl_target, *info, levels);
        // For a texture whose storage is pending this can only report trouble with the name, the
        // bind or the parameters; the later allocation checks for errors itself.
        if (glGetError() != GL_NO_ERROR) {
            DebugPrintf("d3d9: GL refuses a %ux%u %s texture\n", width, height, info->name);
            return false;
        }
    }
    // An all-zero rectangle means that nothing is dirty: left < right is the test for a region.
    m_dirty.assign(faces, RECT{});
    // Surface() computes its index from this order, all levels of one face before the next face.
    for (UINT face = 0; face < faces; ++face)
        for (UINT level = 0; level < levels; ++level) {
            const IDirect3DSurface9::t_desc desc = {format, GetPool(), usage, D3DMipSize(width, level),
                                                    D3DMipSize(height, level), false, false,
                                                    D3DMULTISAMPLE_NONE, 0};
            m_surfaces.push_back(
                new IDirect3DSurface9(this, desc, m_gl_texture, FaceTarget(gl_target, faces, face), level));
        }
    // A new managed texture is dirty all over, as in Direct3D.
    for (UINT face = 0; face < faces; ++face)
        AddDirtyRegion(face, nullptr);
    return true;
}

// Level 2's columns 1 to 3 become 4 to 12 at level 0. The result can overshoot: the 1x1 level 8 of
// a 256x64 texture grows to 256x256, which AddDirtyRegion clips.
void IDirect3DBaseTexture9::MarkDirty(const IDirect3DSurface9* surface, const RECT& rect)
{
    // Regions are kept in level-0 texels: a level's rectangle grows back to them.
    const UINT level = surface->GLLevel();
    const RECT top = {rect.left << level, rect.top << level, rect.right << level, rect.bottom << level};
    AddDirtyRegion(surface->Face(), &top);
}

HRESULT IDirect3DBaseTexture9::AddDirtyRegion(UINT face, const RECT* rect)
{
    if (face >= m_faces)
        return D3DERR_INVALIDCALL;
    // Other pools keep no regions, but the call still succeeds.
    if (GetPool() != D3DPOOL_MANAGED)
        return D3D_OK;
    const IDirect3DSurface9::t_desc& top = Surface(face, 0)->Desc();
    RECT r = {0, 0, int32_t(top.width), int32_t(top.height)};
    if (rect)
        r = {std::max(rect->left, r.left), std::max(rect->top, r.top), std::min(rect->right, r.right),
             std::min(rect->bottom, r.bottom)};
    if (r.left >= r.right || r.top >= r.bottom)
        return D3D_OK;
    // Each face keeps one rectangle, the bounds of everything added. Corners 0-4 and 60-64 of a
    // 64x64 face together mark all of it, which uploads more than needed but never less.
    RECT& dirty = m_dirty[face];
    if (dirty.left < dirty.right)
        r = {std::min(r.left, dirty.left), std::min(r.top, dirty.top), std::max(r.right, dirty.right),
             std::max(r.bottom, dirty.bottom)};
    dirty = r;
    m_any_dirty = true;
    return D3D_OK;
}

void IDirect3DBaseTexture9::UploadDirty()
{
    // The first upload allocates and fills every level whole, which covers any region recorded so
    // far.
    if (m_storage_pending)
        return GiveGLStorage();
    const int32_t align = D3DFormatInfo(m_format)->block_bytes ? 4 : 1;
    for (UINT face = 0; face < m_faces; ++face) {
        const RECT dirty = m_dirty[face];
        if (dirty.left >= dirty.right)
            continue;
        for (UINT level = 0; level < m_levels; ++level) {
            // The texels of the level that the region touches, in whole blocks; a level whose copy was let go
            // has its pixels in GL already.
            IDirect3DSurface9* surface = Surface(face, level);
            if (surface->m_memory_in_gl)
                continue;
            // Scales a level-0 range down to the level, start rounded down and end rounded up. For
            // a block format at level 1 of a 256-wide texture, 10 to 13 becomes 5 to 7, then 4 to
            // 8 in whole blocks.
            auto span = [&](int32_t low, int32_t high, UINT size, int32_t* from, int32_t* to) {
                // Odd sizes need the clamps: width 5 has a level 1 of width 2, where texel 4 maps
                // to 2, past the end. Held to 1 and 2, the range still covers the last texel.
                const int32_t last = int32_t(size);
                *from = std::min(low >> level, last - 1) / align * align;
                *to = std::min((((high + (1 << level) - 1) >> level) + align - 1) / align * align, last);
            };
            RECT r;
            span(dirty.left, dirty.right, surface->Desc().width, &r.left, &r.right);
            span(dirty.top, dirty.bottom, surface->Desc().height, &r.top, &r.bottom);
            surface->Upload(r, surface->MemoryAt(r), D3DFormatPitch(m_format, surface->Desc().width));
        }
        m_dirty[face] = {};
    }
    m_any_dirty = false;
}

// Allocates each level together with its pixels in one call. SystemMemory supplies zeros for a
// level that was never written.
void IDirect3DBaseTexture9::GiveGLStorage()
{
    const t_d3d_format_info* info = D3DFormatInfo(m_format);
    BindForTransfer(m_gl_target, m_gl_texture);
    for (UINT face = 0; face < m_faces; ++face)
        for (UINT level = 0; level < m_levels; ++level) {
            IDirect3DSurface9* surface = Surface(face, level);
            AllocateLevel(FaceTarget(m_gl_target, m_faces, face), level, *info, surface->Desc().width,
                          surface->Desc().height, surface->SystemMemory());
        }
    // Only after GL has accepted everything may block-compressed levels drop their system copies,
    // since GL then holds the sole one. Other formats keep theirs, and so does every level after
    // an error.
    if (glGetError() != GL_NO_ERROR)
        DebugPrintf("d3d9: GL refuses the pixels of a %ux%u %s texture\n", Surface(0, 0)->Desc().width,
                    Surface(0, 0)->Desc().height, info->name);
    else if (info->block_bytes)
        for (IDirect3DSurface9* surface : m_surfaces)
            surface->LetGoOfSystemMemory();
    // Cleared even after an error, so later uploads take the sub-image path and do not allocate
    // again.
    m_storage_pending = false;
    m_dirty.assign(m_faces, RECT{});
    m_any_dirty = false;
}

// Reserves storage without pixels, so the contents are undefined until something is drawn or
// uploaded.
void IDirect3DBaseTexture9::AllocateGLLevels()
{
    const t_d3d_format_info* info = D3DFormatInfo(m_format);
    BindForTransfer(m_gl_target, m_gl_texture);
    for (UINT face = 0; face < m_faces; ++face)
        for (UINT level = 0; level < m_levels; ++level) {
            const IDirect3DSurface9::t_desc& desc = Surface(face, level)->Desc();
            AllocateLevel(FaceTarget(m_gl_target, m_faces, face), level, *info, desc.width, desc.height);
        }
    if (glGetError() != GL_NO_ERROR)
        DebugPrintf("d3d9: GL refuses the levels of a %ux%u %s texture\n", Surface(0, 0)->Desc().width,
                    Surface(0, 0)->Desc().height, info->name);
    m_levels_pending = false;
}

// With 3 levels, face 2 at level 1 is entry 2 * 3 + 1 = 7. Null for a face or level out of range,
// which the public methods turn into D3DERR_INVALIDCALL. No reference is added.
IDirect3DSurface9* IDirect3DBaseTexture9::Surface(UINT face, UINT level) const
{
    if (face >= m_faces || level >= m_levels)
        return nullptr;
    return m_surfaces[face * m_levels + level];
}

bool IDirect3DTexture9::Create(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format)
{
    return CreateStorage(GL_TEXTURE_2D, width, height, levels, usage, format, 1);
}

HRESULT IDirect3DTexture9::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    IDirect3DSurface9* surface = Surface(0, level);
    return surface ? surface->GetDesc(desc) : D3DERR_INVALIDCALL;
}

HRESULT IDirect3DTexture9::GetSurfaceLevel(UINT level, IDirect3DSurface9** out)
{
    IDirect3DSurface9* surface = Surface(0, level);
    if (!out || !surface)
        return D3DERR_INVALIDCALL;
    // The reference lands on the texture, through the surface's AddRef; the caller gives it back
    // by releasing the surface.
    surface->AddRef();
    *out = surface;
    return D3D_OK;
}

// The lock state lives in the level's surface, so different levels can be locked at the same time.
HRESULT IDirect3DTexture9::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    IDirect3DSurface9* surface = Surface(0, level);
    return surface ? surface->LockRect(locked, rect, flags) : D3DERR_INVALIDCALL;
}

HRESULT IDirect3DTexture9::UnlockRect(UINT level)
{
    IDirect3DSurface9* surface = Surface(0, level);
    return surface ? surface->UnlockRect() : D3DERR_INVALIDCALL;
}

// Depth formats are refused for cubes. An unknown format passes this test and is turned down by
// CreateStorage.
bool IDirect3DCubeTexture9::Create(UINT edge, UINT levels, DWORD usage, D3DFORMAT format)
{
    const t_d3d_format_info* info = D3DFormatInfo(format);
    if (info && (info->flags & D3DFMTF_DEPTH))
        return false;
    return CreateStorage(GL_TEXTURE_CUBE_MAP, edge, edge, levels, usage, format, 6);
}

HRESULT IDirect3DCubeTexture9::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    // Face 0 answers for all six, which share size and format at each level.
    IDirect3DSurface9* surface = Surface(0, level);
    return surface ? surface->GetDesc(desc) : D3DERR_INVALIDCALL;
}

HRESULT IDirect3DCubeTexture9::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** out)
{
    // The face value serves directly as an index; one outside 0 to 5 fails the range check in
    // Surface.
    IDirect3DSurface9* surface = Surface(face, level);
    if (!out || !surface)
        return D3DERR_INVALIDCALL;
    surface->AddRef();
    *out = surface;
    return D3D_OK;
}

HRESULT IDirect3DCubeTexture9::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                                        DWORD flags)
{
    IDirect3DSurface9* surface = Surface(face, level);
    return surface ? surface->LockRect(locked, rect, flags) : D3DERR_INVALIDCALL;
}

// Must name the same face and level as the lock, since each face's surface tracks its own.
HRESULT IDirect3DCubeTexture9::UnlockRect(D3DCUBEMAP_FACES face, UINT level)
{
    IDirect3DSurface9* surface = Surface(face, level);
    return surface ? surface->UnlockRect() : D3DERR_INVALIDCALL;
}
