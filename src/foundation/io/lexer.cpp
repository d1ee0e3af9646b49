#include "foundation/io/lexer.h"

CRTTI CTokenStream::ms_rtti("CTokenStream", sizeof(CTokenStream), &CBaseObject::ms_rtti);
CRTTI CLexer::ms_rtti("CLexer", sizeof(CLexer), &CTokenStream::ms_rtti);

int CLexer::SetSource(CSource* source)
{
    m_source = source;
    return 1;
}

void CLexer::UngetToken(const CToken& token)
{
    // The lexer owns a pushed-back token until it hands it out again; a replaced one is freed.
    if (m_has_pushed && m_pushed.text != token.text)
        m_pushed.Clear();
    m_pushed = token;
    m_has_pushed = true;
}

const char* CLexer::GetKindName(int kind) { return kind <= m_last_kind ? TokenKindName(kind) : nullptr; }
