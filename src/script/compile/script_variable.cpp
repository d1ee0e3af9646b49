#include "script/compile/script_variable.h"

#include "foundation/kernel/debug_output.h"
#include "script/types/script_cust_type.h"

#include <algorithm>
#include <cstring>

namespace {

// Texts longer than this are refused (the lengths are 32-bit).
constexpr size_t kMaxLength = 0x7FFFFFFF;
// The smallest buffer an append makes.
constexpr size_t kMinCapacity = 15;

// A new buffer of capacity characters and the terminator, holding the first length characters of text.
char* NewText(const char* text, size_t length, size_t capacity)
{
    char* buffer = new char[capacity + 1];
    std::memcpy(buffer, text, length);
    buffer[length] = 0;
    return buffer;
}

}  // namespace

CScriptVariable* CScriptVariable::Clone() const
{
    auto* copy = new CScriptVariable(m_type, m_name.GetText());
    copy->m_index = m_index;
    if (m_type == SVT_STRING)
        copy->SetString(m_value.s);
    else if (m_type == SVT_CUSTOM)
        copy->m_value.custom = m_value.custom ? m_value.custom->MakeClone() : nullptr;
    else
        copy->m_value = m_value;
    return copy;
}

void CScriptVariable::ClearValue()
{
    if (m_type == SVT_STRING)
        delete[] m_value.s;
    else if (m_type == SVT_CUSTOM)
        delete m_value.custom;
    m_value.p = nullptr;
    m_length = m_capacity = 0;
}

void CScriptVariable::SetString(const char* text)
{
    if (!text)
        return TakeString(nullptr);
    const size_t length = std::strlen(text);
    if (length > kMaxLength) {
        DebugPrintf("CScriptVariable: a text of %zu characters is refused\n", length);
        return;
    }
    if (m_value.s && length <= m_capacity) {
        // The buffer is kept; the text may be the variable's own or a part of it.
        std::memmove(m_value.s, text, length + 1);
    } else {
        // A text that outgrew its buffer grows by at least half, as appends do.
        const size_t capacity = m_value.s ? std::min(kMaxLength, std::max(length, size_t(m_capacity) + m_capacity / 2))
                                          : length;
        char* copy = NewText(text, length, capacity);  // before the old buffer, where the text may lie, goes
        delete[] m_value.s;
        m_value.s = copy;
        m_capacity = uint32_t(capacity);
    }
    m_length = uint32_t(length);
}

void CScriptVariable::TakeString(char* text)
{
    delete[] m_value.s;
    m_value.s = text;
    m_length = m_capacity = text ? uint32_t(std::strlen(text)) : 0;
}

void CScriptVariable::AppendString(const char* text)
{
    if (m_type != SVT_STRING || !text || !*text)
        return;
    const size_t added = std::strlen(text);
    const size_t length = m_length + added;
    if (added > kMaxLength || length > kMaxLength) {
        DebugPrintf("CScriptVariable: a text of %zu characters is refused\n", length);
        return;
    }
    if (m_value.s && length <= m_capacity) {
        // The text may lie in the buffer, up to and with its terminator.
        std::memmove(m_value.s + m_length, text, added + 1);
    } else {
        const size_t capacity = std::min(kMaxLength, std::max({length, size_t(m_capacity) + m_capacity / 2, kMinCapacity}));
        char* buffer = NewText(m_value.s ? m_value.s : "", m_length, capacity);
        std::memcpy(buffer + m_length, text, added + 1);  // before the old buffer, where the text may lie, goes
        delete[] m_value.s;
        m_value.s = buffer;
        m_capacity = uint32_t(capacity);
    }
    m_length = uint32_t(length);
}

void CScriptVariable::SetCustom(CScriptCustType* value)
{
    if (value != m_value.custom)
        delete m_value.custom;
    m_value.custom = value;
}
