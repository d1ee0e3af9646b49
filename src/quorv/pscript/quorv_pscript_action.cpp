// The physics-script reader: "action" blocks, named lists of timed joint-motor commands.
#include "quorv/pscript/quorv_pscript.h"

#include "quorv/model/quorv_model_interface.h"

#include <algorithm>
#include <bit>
#include <iterator>

// Turns one action block into a list of timed joint commands. Each entry is a time followed by a
// command word and its arguments, and becomes a seven-word item appended in script order: the
// command code, the time's float bits, then the arguments, with unused words left at zero. The
// order of the times is not checked. An empty block gives an action without items, and a malformed
// entry ends the read with 0.
int CQuorvPScriptReader::ReadAction(const char* name)
{
    using t_action = CQuorvModelInterface::t_action;
    using t_item = CQuorvModelInterface::t_action_item;
    auto* action = new t_action;
    action->name = CSharedStr(name);
    m_iface->m_actions.Append(action);
    if (!Expect(TK_LBRACE))
        return 0;
    while (Next().kind != TK_RBRACE) {
        if (m_token.kind != TK_INTEGER && m_token.kind != TK_REAL && m_token.kind != TK_REALD)
            return 0;
        const float time = float(m_token.Number());
        if (Next().kind != TK_IDENTIFIER)
            return 0;
        int32_t words[7] = {0, std::bit_cast<int32_t>(time)};
        if (IsWord("stop")) {
            words[0] = CQuorvModelInterface::ACTION_STOP;
        } else if (IsWord("goto")) {
            float target = 0.0f;
            if (!ReadValues(&target, 1))
                return 0;
            words[0] = CQuorvModelInterface::ACTION_GOTO;
            words[2] = std::bit_cast<int32_t>(target);
        } else if (IsWord("motor") || IsWord("motoroff")) {
            const bool on = IsWord("motor");
            if (!Expect(TK_LPAREN) || !NextInt(&words[2]) || !Expect(TK_COMMA) || !NextInt(&words[3]))
                return 0;
            // For motoroff the loop never runs, so motoroff(2, 1) is complete after two integers,
            // while motor needs three more values, stored as float bits in words 4 to 6.
            for (int i = 4; on && i < 7; ++i) {
                float value = 0.0f;
                if (!CommaValue(&value))
                    return 0;
                words[i] = std::bit_cast<int32_t>(value);
            }
            if (!Close())
                return 0;
            words[0] = on ? CQuorvModelInterface::ACTION_MOTOR : CQuorvModelInterface::ACTION_MOTOR_OFF;
        } else {
            return 0;
        }
        auto* item = new t_item;
        std::copy(std::begin(words), std::end(words), item->words);
        action->items.Append(item);
    }
    return 1;
}
