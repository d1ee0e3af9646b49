/*
 * Reads a recipe's parameters from its output entry as checked, typed values. Each getter looks
 * its text up through Find, which also marks the parameter as asked for. A bad value is reported
 * and sets m_failed, yet the getter returns its fallback, so the recipe runs on and one run can
 * report several mistakes. Finish comes last, since it takes whatever is still unmarked for a
 * parameter the recipe doesn't know.
 */
#include "recipe_params.h"

#include "foundation/kernel/debug_output.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

// Parses the whole text as a long in the base; false for anything else.
bool WholeLong(const std::string& text, int base, long* value)
{
    // Needed because strtol reads empty text as 0 and leaves end on the terminator, which would
    // pass below.
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtol sets errno on overflow but doesn't clear it on success.
    errno = 0;
    *value = std::strtol(text.c_str(), &end, base);
    return errno == 0 && *end == 0;
}

}  // namespace

CRecipeParams::CRecipeParams(const t_output_entry& entry) : m_entry(entry), m_asked(entry.params.size(), false) {}

const std::string* CRecipeParams::Find(const char* name)
{
    for (size_t i = 0; i < m_entry.params.size(); ++i)
        if (m_entry.params[i].first == name) {
            // Only the first entry of a name is found and marked; a repeated one stays unmarked
            // and Finish reports it.
            m_asked[i] = true;
            return &m_entry.params[i].second;
        }
    return nullptr;
}

void CRecipeParams::BadValue(const char* name, const std::string& value, const char* expected)
{
    DebugPrintf("line %d: %s: %s=\"%s\" is not %s\n", m_entry.line, m_entry.path.c_str(), name, value.c_str(),
                expected);
    m_failed = true;
}

// For rules that span several values, such as a border too wide for the size; the recipe itself
// must return afterwards.
void CRecipeParams::Fail(const char* reason)
{
    DebugPrintf("line %d: %s: %s\n", m_entry.line, m_entry.path.c_str(), reason);
    m_failed = true;
}

int CRecipeParams::Int(const char* name, int fallback, int min, int max)
{
    const std::string* text = Find(name);
    long value = 0;
    if (!text)
        return fallback;
    // The range test comes before the cast, so the long is sure to fit an int. The fallback isn't
    // tested.
    if (!WholeLong(*text, 10, &value) || value < min || value > max) {
        BadValue(name, *text, "an integer in range");
        return fallback;
    }
    return static_cast<int>(value);
}

float CRecipeParams::Float(const char* name, float fallback, float min, float max)
{
    const std::string* text = Find(name);
    if (!text)
        return fallback;
    char* end = nullptr;
    float value = std::strtof(text->c_str(), &end);
    // strtof also accepts "nan", which would slip through both range comparisons, and "inf".
    if (text->empty() || *end != 0 || !std::isfinite(value) || value < min || value > max) {
        BadValue(name, *text, "a number in range");
        return fallback;
    }
    return value;
}

uint32_t CRecipeParams::Colour(const char* name, uint32_t fallback)
{
    const std::string* text = Find(name);
    long value = 0;
    if (!text)
        return fallback;
    // strtol would take a sign, a leading space or a 0x prefix as part of the number, so these are
    // refused first.
    if ((text->size() != 6 && text->size() != 8) || text->find_first_of("+-xX ") != std::string::npos ||
        !WholeLong(*text, 16, &value)) {
        BadValue(name, *text, "a colour (RRGGBB or AARRGGBB)");
        return fallback;
    }
    uint32_t colour = static_cast<uint32_t>(value);
    // Six digits carry no alpha and become opaque: 404040 gives 0xFF404040.
    return text->size() == 6 ? colour | 0xFF000000u : colour;
}

void CRecipeParams::Size(const char* name, int fallback_width, int fallback_height, int* width, int* height)
{
    *width = fallback_width;
    *height = fallback_height;
    const std::string* text = Find(name);
    if (!text)
        return;
    size_t cross = text->find('x');
    long w = 0, h = 0;
    // A second x fails too: "64x32x2" leaves "32x2" as the height.
    if (cross == std::string::npos || !WholeLong(text->substr(0, cross), 10, &w) ||
        !WholeLong(text->substr(cross + 1), 10, &h) || w < 1 || h < 1 || w > 4096 || h > 4096) {
        BadValue(name, *text, "a size <width>x<height> of 1 to 4096 each");
        return;
    }
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
}

std::vector<int> CRecipeParams::IntList(const char* name, const std::vector<int>& fallback, int min, int max)
{
    const std::string* text = Find(name);
    if (!text)
        return fallback;
    std::vector<int> values;
    size_t start = 0;
    // With <=, a trailing comma yields one last empty item, which is refused: in "1,2," start
    // reaches 4, the text's size. Without one, start ends at size + 1.
    while (start <= text->size()) {
        size_t comma = text->find(',', start);
        if (comma == std::string::npos)
            comma = text->size();
        long value = 0;
        if (!WholeLong(text->substr(start, comma - start), 10, &value) || value < min || value > max) {
            BadValue(name, *text, "a comma-separated list of integers in range");
            return fallback;
        }
        values.push_back(static_cast<int>(value));
        start = comma + 1;
    }
    return values;
}

std::string CRecipeParams::Text(const char* name, const char* fallback)
{
    const std::string* text = Find(name);
    return text ? *text : std::string(fallback);
}

bool CRecipeParams::Finish()
{
    // A recipe that returns before reading all its parameters gets the unread ones reported here
    // as well.
    for (size_t i = 0; i < m_asked.size(); ++i)
        if (!m_asked[i]) {
            DebugPrintf("line %d: %s: the recipe \"%s\" takes no parameter \"%s\"\n", m_entry.line,
                        m_entry.path.c_str(), m_entry.recipe.c_str(), m_entry.params[i].first.c_str());
            m_failed = true;
        }
    return !m_failed;
}
