// DXT1-5 block codec: decodes one 4 x 4 block into 16 RGBA texels (bytes
// red, green, blue, alpha) and encodes 16 such texels into a block.
#pragma once

#include <cstdint>

#include "platform/image/image_format.h"

// Decodes a block of the DXT format (DXT2 and DXT4 decode as DXT3 and DXT5:
// their colours are left premultiplied). rgba receives 64 bytes.
void DecodeDxtBlock(ImageFormat format, const uint8_t* block, uint8_t* rgba);

// Encodes 16 RGBA texels (64 bytes) into a block of DXT1, DXT3 or DXT5
// (DXT2 and DXT4 are written as DXT3 and DXT5 blocks). DXT1 keeps alpha as
// one bit: a block with texels of alpha below 128 uses the three-colour mode.
void EncodeDxtBlock(ImageFormat format, const uint8_t* rgba, uint8_t* block);
