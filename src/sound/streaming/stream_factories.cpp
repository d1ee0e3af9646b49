// The stream factories and OpenStream, which picks one by the file's extension.
#include "core/server/core_factory.h"
#include "foundation/common/path_text.h"
#include "foundation/rtti/link_lists.h"
#include "sound/streaming/stream_ogg.h"
#include "sound/streaming/stream_wav.h"
#include "sound/system/create_of_class.h"
#include "sound/system/sound_system.h"

namespace {

constexpr const char* kWavFactory = "sndstream_wav";
constexpr const char* kOggFactory = "sndstream_ogg";

// The single & evaluates both sides, so the Ogg factory is registered even when the WAV
// registration returns 0.
int RegisterSoundStreams(CEngineCore* core)
{
    return RegisterCoreFactory(core, kWavFactory, [core] { return new CSndStreamWav(core); }) &
           RegisterCoreFactory(core, kOggFactory, [core] { return new CSndStreamOgg(core); });
}

// Initialising this constant is what passes RegisterSoundStreams to AddCoreLink.
[[maybe_unused]] const int g_stream_factories_registered = AddCoreLink(RegisterSoundStreams);

} // namespace

std::unique_ptr<CSndStreamBase> CSoundSystem::OpenStream(const char* path)
{
    const std::string upper = UpperCase(path ? path : "");
    // Upper-casing first makes the folder test and the extension match ignore letter case:
    // "music\a.ogg" becomes "DATA\SOUNDS\MUSIC\A.OGG" and selects the Ogg factory.
    const std::string full = upper.starts_with(kSoundFolder) ? upper : std::string(kSoundFolder) + "\\" + upper;
    const std::string ext = SplitPath(full).ext;
    const char* factory = ext == ".WAV" ? kWavFactory : ext == ".OGG" ? kOggFactory : nullptr;
    std::unique_ptr<CSndStreamBase> stream = factory ? CreateOfClass<CSndStreamBase>(m_core, factory) : nullptr;
    // An unknown extension ends here without a message from this function; only a failed open is
    // reported below.
    if (!stream)
        return nullptr;
    // A path over the limit names no file.
    if (full.size() > size_t(kSoundPathMax) || !stream->Open(full.c_str())) {
        Error("%s: unable to open stream \"%s\"", "OpenAL soundsystem", full.c_str());
        return nullptr;
    }
    // The caller receives ownership of a stream that is already open and stands at its first
    // sample.
    return stream;
}
