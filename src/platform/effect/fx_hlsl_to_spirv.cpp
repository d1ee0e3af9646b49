// HLSL to SPIR-V through glslang (fx_glslang.h): the one file that reads
// glslang's SPIR-V back end headers.
#include <glslang/Public/ResourceLimits.h>
#include <glslang/SPIRV/GlslangToSpv.h>

#include "platform/effect/fx_glslang.h"

// On failure `errors` is filled and `spirv` is left as it was.
bool FxCompileHlslToSpirv(const std::string& text, const char* name, const char* preamble, const char* entry,
                          EShLanguage stage, std::vector<uint32_t>* spirv, std::string* errors)
{
    FxInitGlslang();
    glslang::TShader shader(stage);
    // The shader keeps these pointers rather than copies of the text, so the arrays have to live
    // until parse() returns.
    const char* strings[] = {text.c_str()};
    const int lengths[] = {int(text.size())};
    const char* names[] = {name};
    shader.setStringsWithLengthsAndNames(strings, lengths, names, 1);
    shader.setPreamble(preamble);
    shader.setEntryPoint(entry);
    FxSetUpShader(&shader, stage);
    const EShMessages messages = FxGlslangMessages();
    if (!shader.parse(GetDefaultResources(), 100, false, messages)) {
        *errors = FxGlslangErrors(shader.getInfoLog());
        return false;
    }
    // Declared after the shader so that it is destroyed first: a program holds pointers to the
    // shaders added to it.
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(messages)) {
        *errors = FxGlslangErrors(program.getInfoLog());
        return false;
    }
    glslang::SpvOptions options;
    options.disableOptimizer = true;
    // The intermediate belongs to the program and is ready for this stage once the link has
    // succeeded.
    glslang::GlslangToSpv(*program.getIntermediate(stage), *spirv, &options);
    return true;
}
