// Arbitrary bytes as the texts that data files attach to entities: as a
// condition for the expression evaluator (with parameters and an object
// whose globals dotted names reach) and as a command's parameter text. A
// command list that parses must parse again after Dump with the same
// number of parameters and the same words.
#include "../core/quiet_kernel.h"
#include "foundation/cmdlist/cmd_list.h"
#include "foundation/io/source_mem.h"
#include "script/expr/expr_eval.h"
#include "script/expr/value_texts.h"
#include "script/script.h"
#include "script/script_imports.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

class CFuzzScriptCore : public IScriptCore {
public:
    CFuzzScriptCore() : m_server(this) {}
    std::unique_ptr<CSource> OpenScriptSource(const char* path) override
    {
        if (std::string("DATA\\SCRIPTS\\obj.script") != path)
            return nullptr;
        auto source = std::make_unique<CSourceMem>();
        source->SetData(m_text.data(), m_text.size());
        return source;
    }
    CScriptServer* GetScriptServer() override { return &m_server; }
    CBaseObject* GetErrorOutput() override { return &m_output; }

    std::string m_text = "variables G { int n = 3; float f = 1.5; string s = \"door\"; vector v; }\n"
                         "Get { return global.n; }\n";
    CScriptServer m_server;
    CBaseObject m_output;
};

// True when every string slot of the earlier parse reads back as the same string.
bool SameWords(CCmdList& list, const std::vector<std::pair<int32_t, std::string>>& words)
{
    for (const auto& [slot, word] : words) {
        const char* text = nullptr;
        if (!list.GetParamString(0, slot, &text) || word != (text ? text : ""))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    static CFuzzScriptCore core;
    static CScriptObject object;
    if (!object.GetScript())
        object.SetScript("obj.script");
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));

    CScriptValue values[3] = {CScriptValue::Int(2), CScriptValue::String("door"), CScriptValue::Float(0.5f)};
    t_script_params params{values, 3};
    CNTuple::t_item out;
    EvalExpression(&object, text.c_str(), &params, &out, 1);

    CScriptValue parsed[8];
    char buffer[64];
    int32_t count = 0;
    if (ParseScriptValues(text.c_str(), parsed, 8, buffer, sizeof(buffer), &count)) {
        char formatted[2048];
        FormatScriptValues(parsed, count, formatted, sizeof(formatted));
    }

    t_cmd_record record;
    record.name = "cmd";
    record.params = text.c_str();
    CCmdList list("owner", "list");
    list.AddCommand(&record);
    const int32_t before = list.GetParamCount(0);
    if (list.ParseParams(0)) {
        std::vector<std::pair<int32_t, std::string>> words;
        for (int32_t i = 0; i < before; ++i) {
            const char* word = nullptr;
            if (list.GetParamString(0, i, &word))
                words.emplace_back(i, word ? word : "");
        }
        list.Dump(0);
        if (!list.ParseParams(0) || list.GetParamCount(0) != before || !SameWords(list, words))
            __builtin_trap();
    }
    return 0;
}
