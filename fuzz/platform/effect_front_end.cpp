// Feeds arbitrary bytes, as a preprocessed effect text, to the effect front
// end (lexer, effect syntax, the HLSL left for the compiler, default values):
// it must answer with an effect or an error naming a file and line, never
// crash, read outside the text or run away. glslang is not involved.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/effect/fx_compiler.h"
#include "platform/effect/fx_hlsl_text.h"
#include "platform/effect/fx_params.h"
#include "platform/effect/fx_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CFxSource source;
    t_fx_error error;
    if (!ParseEffect(std::string(reinterpret_cast<const char*>(data), size), "memory", &source, &error)) {
        const std::string message = FormatFxError(source.files, error);
        if (error.message.empty() || message.find("): error: ") == std::string::npos)
            std::abort();
        return 0;
    }
    UINT needed[2];
    FxHlslText(source, FxPlaceParameters(source, nullptr, kFxVertexConstants, kFxPixelSamplers, needed));
    for (const t_fx_shader_decl& shader : source.shaders) {
        std::string wrapper, entry;
        FxEntryWrapper(source, shader, &wrapper, &entry, &error);
    }
    for (const t_fx_param_decl& param : source.params)
        MakeFxStorage(param.type, param.elements, param.initial);
    return 0;
}
