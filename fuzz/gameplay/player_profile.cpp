// Reads arbitrary bytes as the file player_profile (text or binarized, as its
// first byte tells) through LoadProfile, writes the profile back with
// SaveProfile and reads what was written a second time. "%SAVES%" in the
// bytes stands for the process's saves folder, so that seeds can name save
// files that exist. Whatever the bytes: no crash, every record kept names a
// save file inside the saves folder, the second read succeeds, and no file of
// the user folder is deleted (a file beside the saves folder and one in it
// are checked after every run).
#include "hud_fuzz_game.h"

#include "foundation/os/host_path.h"
#include "gameplay/custom_game_profile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr char kSavesPlaceholder[] = "%SAVES%";

struct t_profile_fuzz {
    t_hud_fuzz_setting& setting = HudFuzzSetting();
    std::string saves;    // engine path
    std::string outside;  // host paths of the files that must stay
    std::string inside;
};

t_profile_fuzz& ProfileFuzz()
{
    static t_profile_fuzz& fuzz = [] () -> t_profile_fuzz& {
        // The user folder lies in the process's data folder.
        setenv("XDG_DATA_HOME", FuzzDataFolder("corvane-fuzz-hud").c_str(), 1);
        unsetenv("HOMEDRIVE");
        auto* made = new t_profile_fuzz;
        CCustomGameProfile& profile = *made->setting.game->GetProfile();
        made->saves = profile.GetSavesFolder();
        const std::filesystem::path saves = HostPath(made->saves.c_str());
        std::filesystem::create_directories(saves);
        made->outside = (saves.parent_path() / "save_1.save").string();
        made->inside = (saves / "save_1.save").string();
        for (const std::string& file : {made->outside, made->inside, (saves / "save_2.save").string()})
            WriteFuzzFile("/", file.c_str(), "kept", 4);
        return *made;
    }();
    return fuzz;
}

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ProfileFuzz();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    t_profile_fuzz& fuzz = ProfileFuzz();
    CCustomGameProfile& profile = *fuzz.setting.game->GetProfile();
    std::string bytes(reinterpret_cast<const char*>(data), size);
    for (size_t at = bytes.find(kSavesPlaceholder); at != std::string::npos; at = bytes.find(kSavesPlaceholder, at))
        bytes.replace(at, sizeof(kSavesPlaceholder) - 1, fuzz.saves), at += fuzz.saves.size();
    const std::string path = HostPath(profile.GetProfilePath().c_str());
    WriteFuzzFile("/", path.c_str(), bytes.data(), bytes.size());
    for (int pass = 0; pass < 2; ++pass) {
        const int read = profile.LoadProfile();
        Check(pass == 0 || read == 1);
        for (const t_save_record* record : profile.GetSaves().All())
            Check(IsSaveFileInFolder(record->save_file_name, fuzz.saves) &&
                  record->save_image_name == SaveImageName(record->save_file_name));
        Check(profile.GetQuickSaveCount(1) <= 2 && profile.GetAutoSaveCount(1) <= 1);
        Check(profile.SaveProfile() == 1);
    }
    Check(std::filesystem::exists(fuzz.outside) && std::filesystem::exists(fuzz.inside));
    return 0;
}
