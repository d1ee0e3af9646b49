// Arbitrary bytes as an oriented-box volume record ("volume_obb"), read in
// their own form (binarized tokens when the first byte is a token kind, else
// text) into a volume of a stand-in scene
// of the model fuzz world. A record that reads is written, read back into a
// second volume and written again: the second write must equal the first.
#include "model_fuzz_world.h"

#include "../foundation/token_form.h"

#include "geometry/volume/volume.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ModelFuzzWorld();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    ReadAndRoundTripFuzzRecord<CVolumeOBB>(bytes, FuzzInputIsBinarized(data, size));
    EndAnimFuzzInput();
    return 0;
}
