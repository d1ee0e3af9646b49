// CTerrainMatLayerBase: the kernel's view of a terrain material-layer set: the
// per-layer values (four floats, one per layer index 0-3) over the layer store
// it takes from its owner; two arrays of words sized by the store's layer
// count. The geometry objects' CTerrainMatLayer (geometry/terrain) derives from
// it: its values are the layer scales and its blend map is the store.
#pragma once

#include <cstdint>
#include <vector>

// The terrain's layer store as the layer set reads it.
class ITerrainLayerStore {
public:
    virtual ~ITerrainLayerStore() = default;
    // The number of layers.
    virtual int32_t GetLayerCount() = 0;
    // The store's query after the count, whose meaning the terrain defines.
    virtual int32_t QueryAfterCount() = 0;
};

class CTerrainMatLayerBase {
public:
    static constexpr int kParamCount = 4;

    // Keeps the store (a missing store is a broken expectation: it asserts) and sizes the two word
    // arrays by its layer count.
    explicit CTerrainMatLayerBase(ITerrainLayerStore* store);
    virtual ~CTerrainMatLayerBase() = default;

    // Forwarded unchanged to the store.
    int32_t GetLayerCount() { return m_store->GetLayerCount(); }
    int32_t ForwardStoreQuery() { return m_store->QueryAfterCount(); }
    // The float of the layer (index 0-3, kept in range by the caller); 0.0 until set.
    float GetLayerParam(int index) const { return m_params[index]; }
    void SetLayerParam(int index, float value) { m_params[index] = value; }
    // Word array 0 or 1, one word per layer.
    std::vector<uint32_t>& GetLayerWords(int which) { return m_words[which]; }

private:
    ITerrainLayerStore* m_store;
    float m_params[kParamCount] = {};
    std::vector<uint32_t> m_words[2];
};
