// The lexer interface shared by every lexer of the engine. CTokenStream holds
// the character source; CLexer adds the kinds of its configuration (their
// names and categories) and one pushed-back token.
#pragma once
#include "foundation/io/source.h"
#include "foundation/io/token.h"

class CTokenStream : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    CTokenStream() = default;
    CTokenStream(const CTokenStream&) = delete;
    CTokenStream& operator=(const CTokenStream&) = delete;

protected:
    CSource* m_source = nullptr;  // not owned
};

class CLexer : public CTokenStream {
    CV_DECLARE_RTTI()

public:
    // The lexer knows the kinds 0..last_kind.
    explicit CLexer(int last_kind) : m_last_kind(last_kind) {}
    ~CLexer() override { m_pushed.Clear(); }

    // Attaches the source (not owned) → 1.
    virtual int SetSource(CSource* source);
    // Reserved slot; does nothing.
    virtual void Reserved() {}
    virtual CSource* GetSource() { return m_source; }
    // The next token; kind 0 at the end and on every error.
    virtual CToken NextToken() = 0;
    // Keeps the token for the next NextToken (one deep: a second call replaces the first).
    virtual void UngetToken(const CToken& token);
    // The kind's name for the kinds of the configuration, else null.
    virtual const char* GetKindName(int kind);

    int GetLastKind() const { return m_last_kind; }

protected:
    // Hands out the pushed-back token when there is one.
    bool TakePushed(CToken& token)
    {
        if (!m_has_pushed)
            return false;
        m_has_pushed = false;
        token = m_pushed;
        m_pushed = CToken();
        return true;
    }
    // A token of the kind with its category.
    static CToken MakeToken(int kind)
    {
        CToken token;
        SetKind(token, kind);
        return token;
    }
    // Gives the token the kind and its category.
    static void SetKind(CToken& token, int kind)
    {
        token.kind = uint8_t(kind);
        token.category = TokenCategory(kind);
    }

    int m_last_kind;
    CToken m_pushed;
    bool m_has_pushed = false;
};
