#include "script/compile/global_block.h"

#include <strings.h>

void CGlobalBlock::AddVariable(std::unique_ptr<CScriptVariable> variable)
{
    m_index.clear();
    int32_t index = 0;
    if (FindVariable(variable->m_name.GetTextOrEmpty(), &index)) {
        m_variables[size_t(index)] = std::move(variable);
        return;
    }
    m_variables.push_back(std::move(variable));
}

CScriptVariable* CGlobalBlock::FindVariable(const char* name, int32_t* index) const
{
    if (!m_index.empty()) {
        auto it = m_index.find(name);
        if (it == m_index.end())
            return nullptr;
        if (index)
            *index = it->second->m_index;
        return it->second;
    }
    for (size_t i = 0; i < m_variables.size(); ++i) {
        if (strcasecmp(m_variables[i]->m_name.GetTextOrEmpty(), name) == 0) {
            if (index)
                *index = int32_t(i);
            return m_variables[i].get();
        }
    }
    return nullptr;
}

void CGlobalBlock::BuildIndex()
{
    m_index.clear();
    for (size_t i = 0; i < m_variables.size(); ++i) {
        m_variables[i]->m_index = int32_t(i);
        m_index[m_variables[i]->m_name.GetTextOrEmpty()] = m_variables[i].get();
    }
}

std::unique_ptr<CGlobalBlock> CGlobalBlock::Clone() const
{
    auto copy = std::make_unique<CGlobalBlock>(m_core);
    for (const auto& variable : m_variables)
        copy->m_variables.emplace_back(variable->Clone());
    copy->BuildIndex();
    return copy;
}
