// Facts about every Direct3D pixel format the engine names: storage size,
// channel layout, kind, and the OpenGL texture format that stands in for it.
// The one table the device, the format checks and the image readers share.
#pragma once

#include "platform/d3d9/d3d9_types.h"

// Kinds of a format (t_d3d_format_info::flags).
enum : uint32_t {
    D3DFMTF_COLOR = 0x1,       // a colour format (texture, surface)
    D3DFMTF_DEPTH = 0x2,       // holds depth
    D3DFMTF_STENCIL = 0x4,     // holds stencil
    D3DFMTF_COMPRESSED = 0x8,  // 4x4 blocks (DXT1-5)
    D3DFMTF_FLOAT = 0x10,      // floating-point channels
    D3DFMTF_SIGNED = 0x20,     // signed normalised channels (bump maps)
    D3DFMTF_DISPLAY = 0x40,    // may be an adapter (display) format
    D3DFMTF_RT_CANDIDATE = 0x80,  // may be a colour render target when the GL context can render to it
    D3DFMTF_NO_STORAGE = 0x100,   // render target without colour storage ("NULL")
    D3DFMTF_PREMULTIPLIED = 0x200, // DXT2, DXT4: colour premultiplied by alpha
};

// One row of the format table. GL enums are stored as plain numbers so that
// readers of the table need no GL header.
struct t_d3d_format_info {
    D3DFORMAT format;
    const char* name;           // "D3DFMT_A8R8G8B8"
    uint32_t bits_per_pixel;    // compressed: bits per texel (4 for DXT1, 8 for DXT2-5)
    uint32_t block_bytes;       // bytes of one 4x4 block; 0 when not compressed
    uint32_t flags;             // D3DFMTF_*
    uint8_t red_bits, green_bits, blue_bits, alpha_bits, depth_bits, stencil_bits;
    uint32_t gl_internal_format; // 0: no GL stand-in (format unsupported)
    uint32_t gl_format;          // pixel transfer format of the Direct3D memory layout
    uint32_t gl_type;            // pixel transfer type (0 for compressed formats)
    uint32_t gl_swizzle[4];      // GL_TEXTURE_SWIZZLE_R/G/B/A giving Direct3D's sampled channels
};

// The row of a format, or null when the layer does not know it.
const t_d3d_format_info* D3DFormatInfo(D3DFORMAT format);

// Every row, for enumeration; `count` receives the number of rows.
const t_d3d_format_info* D3DFormatTable(UINT* count);

// Bytes from one row of texels (or of 4x4 blocks) to the next, tightly packed.
UINT D3DFormatPitch(D3DFORMAT format, UINT width);

// Number of rows a level of that height has in memory (block rows for DXT).
UINT D3DFormatRowCount(D3DFORMAT format, UINT height);

// Bytes of one level of width x height.
UINT D3DFormatLevelBytes(D3DFORMAT format, UINT width, UINT height);

// Size of mip level `level` of a dimension (never below 1).
inline UINT D3DMipSize(UINT size, UINT level) { return (size >> level) ? (size >> level) : 1; }

// Number of levels of a full mip chain down to 1x1.
UINT D3DFullMipCount(UINT width, UINT height);

// Printable name of a format ("D3DFMT_DXT1"; "unknown" for an unknown one).
const char* D3DFormatName(D3DFORMAT format);
