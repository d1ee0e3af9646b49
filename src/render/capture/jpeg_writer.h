// The engine's JPEG writer: screenshots and save-game pictures from 32-bit
// pixels stored blue, green, red and an ignored fourth byte (A8R8G8B8 or
// X8R8G8B8), over the image layer's encoder, which turns every libjpeg error
// into a failure instead of ending the process.
#pragma once

class CBaseObject;

// Writes the pixels (rows `pitch` bytes apart, top row first) as a baseline JPEG of the quality
// (negative: 75) to the engine path → 1, or 0: when the RGB copy of width * height * 3 bytes
// cannot be had (a zero or impossible size), when the file cannot be created (reported through
// `reporter` as "cannot create JPEG file \"%s\""), or when encoding or writing fails. A pixel size
// other than 4 bytes is an internal error.
int SaveJPEGFile(CBaseObject* reporter, const char* path, const void* pixels, int width, int height,
                 int bytes_per_pixel, int pitch, int quality);
