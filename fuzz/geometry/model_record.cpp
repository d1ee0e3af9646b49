// Arbitrary bytes as a model node record, read in their own form (binarized
// tokens when the first byte is a token kind, else text) into a model of a
// stand-in scene, over an in-memory file
// tree holding one small model ("FUZZ\box", the generated crate) and no
// stand-by model, with the model cache and the real mesh classes. A record
// that reads is written, read back into a second node and written again:
// the second write must equal the first.
#include "model_fuzz_world.h"

#include "../foundation/token_form.h"

#include "geometry/model/anim_model.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ModelFuzzWorld();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    ReadAndRoundTripFuzzRecord<CAnimModel>(bytes, FuzzInputIsBinarized(data, size));
    EndAnimFuzzInput();
    return 0;
}
