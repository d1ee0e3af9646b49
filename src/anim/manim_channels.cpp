/*
 * Merges the channel names of several nodes into one sorted list without duplicates, finds a
 * name's position in it, and maps each position to a bone of a target. A position in the list is
 * also the index into the bone map.
 */
#include "anim/manim_node.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

void CMAnimNode::CollectChannelNames(const std::vector<CMAnimNode*>& nodes, std::vector<CSharedStr>& names)
{
    std::set<std::string> set;
    for (const CMAnimNode* node : nodes) {
        if (!node)
            continue;
        for (int i = 0; i < node->GetChannelCount(); ++i) {
            const char* name = node->GetChannelName(i);
            if (name)
                set.insert(name);
        }
    }
    names.clear();
    for (const std::string& name : set)
        names.emplace_back(name.c_str());
}

int CMAnimNode::FindChannelName(const std::vector<CSharedStr>& names, const char* name)
{
    if (!name)
        return -1;
    // The binary search needs the names in strcmp order, which the std::set in CollectChannelNames
    // provides; the match is case-sensitive.
    const auto found = std::lower_bound(names.begin(), names.end(), name, [](const CSharedStr& a, const char* b) {
        return std::strcmp(a.GetTextOrEmpty(), b) < 0;
    });
    return found != names.end() && std::strcmp(found->GetTextOrEmpty(), name) == 0 ? int(found - names.begin()) : -1;
}

int CMAnimNode::MapChannelNames(const std::vector<CSharedStr>& names, CMAnimNodeBinding* binding,
                                CMAnimLinkTarget* target)
{
    if (names.empty() || !binding)
        return 1;
    binding->m_bone_map.assign(names.size(), -1);
    // Without a target each name maps to -1, which the blends skip.
    for (size_t i = 0; i < names.size(); ++i)
        binding->m_bone_map[i] = int16_t(target ? target->FindBoneIndex(names[i].GetTextOrEmpty()) : -1);
    return 1;
}
