// The TGA file of the device's buffer dumps: an 18-byte header of an
// uncompressed 24-bit true-colour image whose rows run from the top, then
// three bytes per pixel.
#pragma once

#include <cstdint>
#include <cstdio>

// The header of a width x height dump.
void TgaDumpHeader(uint8_t header[18], int width, int height);

// Writes each pixel's own bytes, at most three and padded to three with zeros, from rows `pitch`
// bytes apart → false when a write fails. Colour pixels of X8R8G8B8 give TGA's blue, green, red.
bool WriteTgaDumpRows(FILE* file, const uint8_t* bits, int pitch, int width, int height, int pixel_bytes);
