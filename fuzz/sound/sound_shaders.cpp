// Feeds arbitrary bytes to the sound-shader reader as DATA\SOUNDS\fuzz.vsnd_def
// after a fixed file, in a fresh silent sound system. The reader takes the
// bytes as binarized tokens when the first byte is a token kind, else as
// text. Whatever the bytes, every error is one of the reader's messages
// naming the file and a line, the parse fails exactly when a syntax error was
// reported (the annotations' value-pair reader may report its own syntax
// error first, also naming the file and line), and the fixed file's shader
// stays unless the bytes name it.
#include "fuzz_sound_core.h"
#include "sound/sound.h"

#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

const char* kFixedPath = "DATA\\SOUNDS\\fixed.vsnd_def";
const char* kFuzzPath = "DATA\\SOUNDS\\fuzz.vsnd_def";
const char* kFixedShader = "kept_shader";

// True when the bytes hold the text, letter case ignored.
bool Mentions(const uint8_t* data, size_t size, const char* text)
{
    const size_t length = std::strlen(text);
    for (size_t i = 0; i + length <= size; ++i) {
        if (strncasecmp(reinterpret_cast<const char*>(data + i), text, length) == 0)
            return true;
    }
    return false;
}

bool StartsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    t_fuzz_sound& setting = FuzzSound();
    CMemoryFileSystem& files = *setting.core->m_files;
    files.SetFile(kFixedPath, std::string(kFixedShader) + " { wave a.wav snd_3d }\n");
    files.SetFile(kFuzzPath, std::string(reinterpret_cast<const char*>(data), size));
    CNULLSoundSystem sound(setting.core);
    if (sound.ParseSoundShaderFile(kFixedPath) != 1)
        std::abort();
    setting.console.m_errors.clear();
    const int parsed = sound.ParseSoundShaderFile(kFuzzPath);

    const std::string where = std::string(" \"") + kFuzzPath + "\" on line ";
    int syntax_errors = 0;
    for (const std::string& error : setting.console.m_errors) {
        if (StartsWith(error, "Syntax error in" + where))
            syntax_errors += error.find(" (sound shader \"") != std::string::npos;
        else if (!StartsWith(error, "Unknown channel-ID in" + where) &&
                 !(StartsWith(error, "Unknown field \"") && error.find("\" in" + where) != std::string::npos))
            std::abort();
    }
    if (syntax_errors > 1 || (parsed == 1) != (syntax_errors == 0))
        std::abort();
    if (!sound.GetSoundShader(kFixedShader) && !Mentions(data, size, kFixedShader))
        std::abort();
    setting.console.m_errors.clear();
    return 0;
}
