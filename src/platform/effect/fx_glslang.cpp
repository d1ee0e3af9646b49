/*
 * Prepares glslang for HLSL compiled to OpenGL SPIR-V and turns its log into the layer's error
 * lines. FxInitGlslang has to run before glslang compiles anything.
 */
#include "platform/effect/fx_glslang.h"

#include <mutex>
#include <sstream>

void FxInitGlslang()
{
    // Threads calling at once wait here until the first has finished starting glslang.
    static std::once_flag started;
    std::call_once(started, [] { glslang::InitializeProcess(); });
}

void FxSetUpShader(glslang::TShader* shader, EShLanguage stage)
{
    shader->setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientOpenGL, 100);
    shader->setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
    shader->setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    // Lets the HLSL semantics reach SPIR-V as decorations; the GLSL translation names inputs and
    // outputs by them and fails when one is absent.
    shader->setEnvTargetHlslFunctionality1();
}

EShMessages FxGlslangMessages()
{
    return EShMessages(EShMsgReadHlsl | EShMsgHlslDX9Compatible | EShMsgHlslOffsets | EShMsgSpvRules |
                       EShMsgSuppressWarnings);
}

std::string FxGlslangErrors(const char* log)
{
    // glslang writes "ERROR: <file>:<line>: <text>" and closes with totals.
    std::istringstream lines(log ? log : "");
    std::string line, errors;
    while (std::getline(lines, line)) {
        static const char kPrefix[] = "ERROR: ";
        // The totals line starts with the same prefix, so the prefix test alone would let it
        // through.
        if (line.compare(0, sizeof kPrefix - 1, kPrefix) != 0 || line.find("compilation errors") != std::string::npos)
            continue;
        line.erase(0, sizeof kPrefix - 1);
        // The place is "<file>:<digits>: " (the file may hold colons itself).
        size_t colon = std::string::npos, text = line.find(": ");
        // In "C:\a.fx:12: bad token" the first ": " follows 12, the walk back over the digits
        // stops at the colon before them, and the line becomes "C:\a.fx(12): error: bad token".
        for (; text != std::string::npos; text = line.find(": ", text + 1)) {
            size_t digits = text;
            while (digits > 0 && line[digits - 1] >= '0' && line[digits - 1] <= '9')
                --digits;
            if (digits < text && digits > 1 && line[digits - 1] == ':') {
                colon = digits - 1;
                break;
            }
        }
        if (colon != std::string::npos)
            errors += line.substr(0, colon) + "(" + line.substr(colon + 1, text - colon - 1) +
                      "): error: " + line.substr(text + 2) + "\n";
        else
            errors += "error: " + line + "\n";
    }
    return errors.empty() ? "error: the shader compiler failed without a message\n" : errors;
}
