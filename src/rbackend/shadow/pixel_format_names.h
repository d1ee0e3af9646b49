// The engine pixel formats (EPixelFormat) by the names the shadow system's
// log lines print ("PIXELFORMAT_F32R32G32B32A") and their whole bytes per
// texel, from the Direct3D layer's format table.
#pragma once

// The name of the format; "PIXELFORMAT_NONE" for the no-format value and anything unknown.
const char* PixelFormatName(int engine_format);
// Whole bytes per texel (0 for block-compressed, unknown and storage-less formats).
int PixelFormatBytes(int engine_format);
