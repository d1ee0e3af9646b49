/*
 * Builds the header and the pixel rows of an uncompressed TGA as two separate steps; the caller
 * writes the header to the file before the rows.
 */
#include "render/capture/tga_dump.h"

#include <cstddef>
#include <cstring>
#include <vector>

void TgaDumpHeader(uint8_t header[18], int width, int height)
{
    std::memset(header, 0, 18);
    header[2] = 2;
    // Sizes are stored low byte first in 16 bits: a width of 1280 (0x0500) gives 0x00, then 0x05.
    header[12] = uint8_t(width);
    header[13] = uint8_t(width >> 8);
    header[14] = uint8_t(height);
    header[15] = uint8_t(height >> 8);
    header[16] = 24;
    header[17] = 0x20;  // top-left origin: the rows are written top row first
}

bool WriteTgaDumpRows(FILE* file, const uint8_t* bits, int pitch, int width, int height, int pixel_bytes)
{
    std::vector<uint8_t> row(size_t(width) * 3);
    // A 2-byte pixel gives its two bytes and a zero; a 4-byte pixel loses its last byte.
    const int copied = pixel_bytes < 3 ? pixel_bytes : 3;
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = bits + std::ptrdiff_t(y) * pitch;
        for (int x = 0; x < width; ++x)
            for (int b = 0; b < 3; ++b)
                row[size_t(x) * 3 + size_t(b)] = b < copied ? in[std::ptrdiff_t(x) * pixel_bytes + b] : 0;
        if (std::fwrite(row.data(), 1, row.size(), file) != row.size())
            return false;
    }
    return true;
}
