// The AI scene's blackboard: entries by whole name, texts held as the
// entry's own copy, and the saved form (the integer 1, the count, then per
// entry the name and the value's kind and word). A read empties the board
// first and leaves it empty when it fails; no count read allocates.
#include "gameplay/ai/custom_ai_scene.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/token.h"
#include "foundation/io/token_number.h"

namespace {

// The next token's text → true; false (the token freed) when it is no string or identifier.
bool ReadBoardName(CIStream* stream, std::string* name)
{
    CToken token = stream->NextToken();
    const bool ok = token.HasText() && token.text;
    if (ok)
        *name = token.text;
    token.Clear();
    return ok;
}

bool ReadBoardValue(CIStream* stream, CCustomAIScene::t_board_entry* entry)
{
    int32_t kind = 0;
    if (!ReadTokenAsInt(stream, &kind))
        return false;
    switch (kind) {
    case SV_STRING: {
        std::string text;
        if (!ReadBoardName(stream, &text))
            return false;
        entry->SetText(text.c_str());
        return true;
    }
    case SV_FLOAT: {
        float number = 0.0f;
        if (!ReadTokenAsFloat(stream, &number, true))
            return false;
        entry->value = CScriptValue::Float(number);
        return true;
    }
    case SV_BOOL:
    case SV_INT: {
        int32_t number = 0;
        if (!ReadTokenAsInt(stream, &number))
            return false;
        entry->value = kind == SV_BOOL ? CScriptValue::Bool(number) : CScriptValue::Int(number);
        return true;
    }
    case SV_NONE:
        entry->value = CScriptValue();
        return true;
    default:
        return false;
    }
}

bool WriteBoardValue(COStream* stream, const CScriptValue& value)
{
    switch (value.type) {
    case SV_STRING:
        return stream->WriteInt(SV_STRING) && stream->WriteString(value.value.s ? value.value.s : "");
    case SV_FLOAT:
        return stream->WriteInt(SV_FLOAT) && stream->WriteFloat(value.value.f);
    case SV_BOOL:
    case SV_INT:
        return stream->WriteInt(value.type) && stream->WriteInt(value.value.i);
    default:
        // Handles and custom values do not outlive the level: they are saved as empty.
        return stream->WriteInt(SV_NONE) != 0;
    }
}

}  // namespace

void CCustomAIScene::t_board_entry::SetText(const char* source)
{
    text = source ? source : "";
    value = CScriptValue::String(text.c_str());
}

bool CCustomAIScene::t_board::Write(COStream* stream, void*)
{
    if (!stream->WriteInt(1) || !stream->WriteInt(int32_t(entries.size())))
        return false;
    for (auto& [name, entry] : entries)
        if (!stream->WriteString(name.c_str()) || !WriteBoardValue(stream, entry.value))
            return false;
    return true;
}

bool CCustomAIScene::t_board::Read(CIStream* stream, void*)
{
    entries.clear();
    int32_t first = 0;
    int32_t count = 0;
    if (!ReadTokenAsInt(stream, &first) || first < 1 || !ReadTokenAsInt(stream, &count) || count < 0 ||
        count > kMaxSavedBoardEntries)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        std::string name;
        t_board_entry entry;
        if (!ReadBoardName(stream, &name) || !ReadBoardValue(stream, &entry)) {
            entries.clear();
            return false;
        }
        t_board_entry& slot = entries[name];
        slot.text = std::move(entry.text);
        slot.value = std::move(entry.value);
        if (slot.value.type == SV_STRING)
            slot.value.value.s = slot.text.c_str();
    }
    return true;
}

CCustomAIScene::t_board_entry* CCustomAIScene::GetBoardValue(const char* name)
{
    auto found = name ? m_board.entries.find(name) : m_board.entries.end();
    return found == m_board.entries.end() ? nullptr : &found->second;
}

CCustomAIScene::t_board_entry* CCustomAIScene::SetBoardValue(const char* name)
{
    return name ? &m_board.entries[name] : nullptr;
}
