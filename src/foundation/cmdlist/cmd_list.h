// CCmdList: a named sequence of commands (name plus parameter text) that data
// files attach to entities and game objects. The list runs nothing: its
// owners walk the commands by index and ask for typed parameters, which the
// list parses from one command's text on demand (up to 16 numbers, words and
// quoted texts) and can write back into that text after an edit.
#pragma once

#include "foundation/object/base_object.h"
#include "foundation/strings/shared_str.h"

#include <cstdint>
#include <vector>

// One command as its producer (the entity definitions) reads it; the list only points to it.
struct t_cmd_record {
    CSharedStr name;
    CSharedStr params;
    CSharedStr extra;  // handed out by GetCommand, not interpreted
};

// What a simulation object keeps while it runs a list: a state word, two texts, a pointer, a
// scratch area and two counters. Before each new command the state and the counters start
// again; the texts keep their values.
struct t_cmd_context {
    int32_t state = 1;
    CSharedStr text[2];
    void* pointer = nullptr;
    uint8_t scratch[20] = {};
    int32_t counter[2] = {0, 0};

    void NextCommand()
    {
        state = 1;
        counter[0] = counter[1] = 0;
    }
};

class CCmdList : public CBaseObject {
public:
    static constexpr int kMaxParams = 16;
    enum EParamType : int32_t { PT_FLOAT = 0, PT_STRING = 1, PT_INT = 2 };

    // Null names leave the handles empty; no command is parsed yet.
    CCmdList(const char* owner_name, const char* name);
    ~CCmdList() override = default;
    CCmdList(const CCmdList&) = delete;
    CCmdList& operator=(const CCmdList&) = delete;

    // Appends a command (not owned) in file order.
    void AddCommand(t_cmd_record* command) { m_commands.push_back(command); }
    const char* GetName() const { return m_name.GetText(); }
    const char* GetOwnerName() const { return m_owner_name.GetText(); }
    int32_t GetCommandCount() const { return int32_t(m_commands.size()); }
    // Whether the index names a command (0 <= index < count).
    bool HasCommand(int32_t index) const { return index >= 0 && index < GetCommandCount(); }
    // The command's name; null when it has none or the index names no command.
    const char* GetCommandName(int32_t index) const;
    // Fills each output given (name, NameCrc of the name, parameter text, third text) → 1; 0 with
    // nothing filled when the index names no command.
    int GetCommand(int32_t index, const char** name, uint32_t* hash, const char** params, const char** extra) const;

    // Parses the command's parameter text into the slots → 1 and the command counts as parsed;
    // 0 for an index that names no command, more than 16 values or a token that is no number,
    // word or quoted text, and then no command counts as parsed.
    int ParseParams(int32_t index);
    // The number of parameters, 0 when the parse fails.
    int32_t GetParamCount(int32_t index);
    // 1 and the text (null when empty) of a string slot; 0 otherwise.
    int GetParamString(int32_t index, int32_t slot, const char** text);
    // An int slot, or a float slot truncated toward zero (beyond the int range its nearest end,
    // NaN 0) → 1; a string slot → 0.
    int GetParamInt(int32_t index, int32_t slot, int32_t* value);
    // A float slot, or an int slot converted → 1; a string slot → 0.
    int GetParamFloat(int32_t index, int32_t slot, float* value);
    // Makes the slot a string slot holding the text → 1; 0 when parsing fails or the slot is out of range.
    int SetParamString(int32_t index, int32_t slot, const char* text);
    // Rewrites the command's parameter text from the slots (floats with three decimals; a
    // string that would not read back as the same single word is quoted); nothing when the parse fails.
    void Dump(int32_t index);

private:
    struct t_param {
        int32_t type = PT_FLOAT;
        union {
            float f;
            int32_t i;
        } value{0.0f};
        CSharedStr text;
    };

    // The slot of the parsed command, parsing it first when another command is parsed → null
    // when the parse fails or the slot is out of range.
    t_param* Slot(int32_t index, int32_t slot);
    bool EnsureParsed(int32_t index) { return HasCommand(index) && (m_parsed_index == index || ParseParams(index)); }

    std::vector<t_cmd_record*> m_commands;
    CSharedStr m_owner_name;
    CSharedStr m_name;
    int32_t m_parsed_index = -1;
    t_param m_param[kMaxParams];
    int32_t m_param_count = 0;
};
