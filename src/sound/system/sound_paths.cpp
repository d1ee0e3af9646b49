/*
 * Places a sound path under the sound folder and filters out unusable ones.
 */
#include "sound/system/sound_paths.h"

#include "foundation/common/path_text.h"
#include "sound/sound_types.h"

std::string SoundFilePath(const char* path)
{
    if (!path)
        return std::string();
    // Only the search is upper-cased; the result keeps the caller's letter case.
    std::string full = UpperCase(path).find(kSoundFolder) == std::string::npos
                           ? std::string(kSoundFolder) + "\\" + path
                           : std::string(path);
    return full.size() > size_t(kSoundPathMax) ? std::string() : full;
}
