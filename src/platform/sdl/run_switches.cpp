#include "platform/sdl/run_switches.h"

#include <cstdlib>
#include <cstring>

#include "foundation/platform_services.h"
#include "platform/sdl/sdl_system.h"

bool IsHeadlessSwitchOn()
{
    const char* value = std::getenv("GAME_HEADLESS");
    return value && *value && std::strcmp(value, "0") != 0;
}

bool IsHeadlessRun()
{
    return IsHeadlessSwitchOn() || !HasDesktopDisplay();
}

std::vector<std::string> GetHeadlessYesTexts()
{
    std::vector<std::string> texts;
    const char* value = std::getenv("GAME_MSGBOX_YES");
    if (!value)
        return texts;
    for (const char* at = value;; ++at) {
        const char* end = std::strchr(at, '|');
        texts.emplace_back(at, end ? size_t(end - at) : std::strlen(at));
        if (!end)
            break;
        at = end;
    }
    return texts;
}

void ApplyHeadlessAnswers(CHeadlessPlatformServices* boxes)
{
    boxes->m_yes_texts = GetHeadlessYesTexts();
    boxes->m_scripted_answers.clear();
    boxes->m_default_answer = 0;
}
