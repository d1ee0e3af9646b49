// Arbitrary bytes as a vegetation map record, read in their own form
// (binarized tokens when the first byte is a token kind, else text) into a map of a stand-in scene whose files hold one
// small model ("FUZZ\box"). A record that reads is written, read back into a
// second map and written again: the second write must equal the first.
#include "model_fuzz_world.h"

#include "../foundation/token_form.h"

#include "geometry/vegetation/detail_object_map.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ModelFuzzWorld();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    ReadAndRoundTripFuzzRecord<CDetailObjectMap>(bytes, FuzzInputIsBinarized(data, size));
    EndAnimFuzzInput();
    return 0;
}
