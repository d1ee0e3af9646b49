/*
 * Serves AI material lookups from the public tables a test fills, and tracks each container from
 * AcquireContainer to ReleaseContainer so that a test can check held for balance.
 */
#include "support/physics/fake_ai_material_source.h"

#include "core/datamgr/data_container.h"

namespace physics_test {

CFakeAIMaterialSource::CFakeAIMaterialSource() = default;
CFakeAIMaterialSource::~CFakeAIMaterialSource() = default;

const char* CFakeAIMaterialSource::GetAIMaterialValue(const char* texture)
{
    auto found = values.find(texture);
    return found == values.end() ? nullptr : found->second.c_str();
}

CDataContainer* CFakeAIMaterialSource::AcquireContainer(const char* path)
{
    paths.emplace_back(path);
    auto found = ai.find(path);
    if (found == ai.end())
        return nullptr;
    auto container = std::make_unique<CDataContainer>();
    CDataContainer* raw = container.get();
    // The map owns the container; the caller gets only the raw pointer, which dies on release.
    m_containers[raw] = std::move(container);
    // The value is copied now, so later edits to the table do not reach open containers.
    m_ai_of[raw] = found->second;
    ++held;
    return raw;
}

int CFakeAIMaterialSource::GetContainerInt(CDataContainer* container, const char* key, int32_t* out)
{
    auto found = m_ai_of.find(container);
    if (found == m_ai_of.end() || std::string(key) != "AI")
        return 0;
    *out = found->second;
    return 1;
}

void CFakeAIMaterialSource::ReleaseContainer(CDataContainer* container)
{
    // Erasing an unknown pointer removes nothing, so held changes only for containers still out.
    if (m_containers.erase(container))
        --held;
    m_ai_of.erase(container);
}

} // namespace physics_test
