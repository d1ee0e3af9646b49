// Feeds arbitrary bytes to every image reader (DDS, BMP, TGA, JPEG) and, when
// one accepts them, converts the image and builds its mip chain: a reader
// must answer with an error, never crash or read outside the input, and must
// refuse a header that claims more texels than the input can hold before
// decoding them.
#include <cstddef>
#include <cstdint>

#include "platform/image/image_codecs.h"
#include "platform/image/image_resample.h"
#include "platform/image/pixel_convert.h"

namespace {

void Exercise(const CImage& image)
{
    CImage converted;
    if (!ConvertImage(image, D3DFMT_A8R8G8B8, true, &converted))
        return;
    CImage chain;
    if (chain.Create(converted.GetWidth(), converted.GetHeight(), D3DFMT_A8R8G8B8, 0)) {
        chain.Level(0, 0) = converted.Level(0, 0);
        GenerateMipLevels(&chain, 0, EResampleFilter::BOX, false);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    t_image_info info;
    CImage image;
    if (ReadDdsInfo(data, size, &info) && ReadDds(data, size, size % 3, &image))
        Exercise(image);
    if (ReadBmpInfo(data, size, &info) && ReadBmp(data, size, &image))
        Exercise(image);
    if (ReadTgaInfo(data, size, &info) && ReadTga(data, size, &image))
        Exercise(image);
    if (ReadJpegInfo(data, size, &info) && ReadJpeg(data, size, &image))
        Exercise(image);
    return 0;
}
