// CFakeAIMaterialSource: AI materials of a collision shape from tables: the "ai_material" value of
// each texture name and the "AI" value of each definition path. It counts the containers it hands
// out and takes back, and keeps the paths asked for.
#pragma once

#include "physics/iface/phys_shape.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace physics_test {

class CFakeAIMaterialSource : public IAIMaterialSource {
public:
    CFakeAIMaterialSource();
    ~CFakeAIMaterialSource() override;

    const char* GetAIMaterialValue(const char* texture) override;
    CDataContainer* AcquireContainer(const char* path) override;
    int GetContainerInt(CDataContainer* container, const char* key, int32_t* out) override;
    void ReleaseContainer(CDataContainer* container) override;

    std::map<std::string, std::string> values;  // texture name → "ai_material"
    std::map<std::string, int32_t> ai;          // container path → "AI"
    std::vector<std::string> paths;             // every path asked for
    int held = 0;                               // containers handed out and not taken back

private:
    std::map<CDataContainer*, std::unique_ptr<CDataContainer>> m_containers;
    std::map<CDataContainer*, int32_t> m_ai_of;
};

} // namespace physics_test
