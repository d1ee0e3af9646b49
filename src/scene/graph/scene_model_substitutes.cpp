// The scene's table of model substitutes: a model that failed to load and the
// model loaded in its place, so that the next node naming it takes the
// substitute without asking again.
#include "scene/graph/scene.h"

#include <cctype>

namespace {

// Model names are paths of the case-insensitive file systems: fold case and slashes.
std::string SubstituteKey(const char* name)
{
    std::string key(name);
    for (char& c : key)
        c = c == '/' ? '\\' : char(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

} // namespace

const char* CScene::FindModelSubstitute(const char* name) const
{
    if (!name)
        return nullptr;
    const auto found = m_model_substitutes.find(SubstituteKey(name));
    return found == m_model_substitutes.end() ? nullptr : found->second.c_str();
}

int CScene::RecordModelSubstitute(const char* name, const char* substitute)
{
    if (!name || !*name || !substitute || !*substitute)
        return 0;
    m_model_substitutes[SubstituteKey(name)] = substitute;
    return 1;
}
