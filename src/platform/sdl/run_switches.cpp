/*
 * Reads the run's switches from environment variables at each call and caches nothing. The
 * headless functions decide whether message boxes may appear and which questions get Yes.
 * ReadTestRunSwitches checks its numeric switches through ReadPositive before it writes any
 * result, so a failed read leaves the caller's record unchanged.
 */
#include "platform/sdl/run_switches.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/platform_services.h"
#include "platform/sdl/sdl_system.h"

bool IsHeadlessSwitchOn()
{
    const char* value = std::getenv("GAME_HEADLESS");
    // Only the exact text "0" turns it off; "00" or "no" counts as on.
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
    // The loop's ++at steps over the separator that at = end left it on. "A|B" gives "A" and "B",
    // and "A||B" has an empty text between them.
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
    // The list is replaced, not extended, and earlier scripted answers are dropped so that they
    // can't answer in place of the switch.
    boxes->m_yes_texts = GetHeadlessYesTexts();
    boxes->m_scripted_answers.clear();
    boxes->m_default_answer = 0;
}

namespace {

// The switch's value as a positive number → false with the reason when it is set to something else.
bool ReadPositive(const char* name, bool whole, double* out, std::string* error)
{
    const char* value = std::getenv(name);
    *out = 0.0;
    if (!value || !*value)
        return true;
    char* end = nullptr;
    // The conversions set errno on a range error but never clear it, so an old value would reject
    // a good number.
    errno = 0;
    const double number = whole ? double(std::strtol(value, &end, 10)) : std::strtod(value, &end);
    // A leftover character fails the parse: "12x" stops at 'x', and "1.5" read as a whole number
    // stops at '.'. The INT32_MAX bound protects the later int32_t casts where long is wider.
    if (*end || errno || !std::isfinite(number) || number <= 0.0 || (whole && number > INT32_MAX)) {
        *error = std::string(name) + "=\"" + value + "\" is not " + (whole ? "a positive whole number" : "a positive number");
        return false;
    }
    *out = number;
    return true;
}

}  // namespace

bool ReadTestRunSwitches(t_test_run_switches* switches, std::string* error)
{
    double step = 0.0, run = 0.0, max = 0.0;
    if (!ReadPositive("GAME_FIXED_STEP", false, &step, error) || !ReadPositive("GAME_RUN_FRAMES", true, &run, error) ||
        !ReadPositive("GAME_MAX_FRAMES", true, &max, error))
        return false;
    switches->fixed_step = float(step);
    switches->run_frames = int32_t(run);
    switches->max_frames = int32_t(max);
    const char* script = std::getenv("GAME_INPUT_SCRIPT");
    switches->input_script = script ? script : "";
    const char* scene = std::getenv("GAME_DIRECT_START");
    switches->direct_start = scene ? scene : "";
    return true;
}
