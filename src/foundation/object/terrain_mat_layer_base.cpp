/*
 * Sizes two zero-filled word arrays by the store's layer count, taking a negative count as 0
 * because it would become a huge size_t.
 */
#include "foundation/object/terrain_mat_layer_base.h"

#include "foundation/kernel/assert.h"

#include <cstddef>

CTerrainMatLayerBase::CTerrainMatLayerBase(ITerrainLayerStore* store) : m_store(store)
{
    if (!store) {
        AssertFailed("kernel/geometry/terrain/matlayer/mat_layer", __LINE__);
        return;
    }
    const int32_t count = store->GetLayerCount();
    for (std::vector<uint32_t>& words : m_words)
        words.assign(std::size_t(count > 0 ? count : 0), 0u);
}
