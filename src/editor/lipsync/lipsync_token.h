// A token read by the lip-sync readers, its text freed when it goes.
#pragma once

#include "foundation/io/istream.h"
#include "foundation/io/token.h"

#include <cstring>

class CLipSyncToken {
public:
    explicit CLipSyncToken(CIStream* stream) : m_token(stream->NextToken()) {}
    ~CLipSyncToken() { m_token.Clear(); }
    CLipSyncToken(const CLipSyncToken&) = delete;
    CLipSyncToken& operator=(const CLipSyncToken&) = delete;

    int Kind() const { return m_token.kind; }
    // A STRING or an IDENTIFIER.
    bool IsWord() const { return m_token.HasText(); }
    bool IsInteger() const { return m_token.kind == TK_INTEGER; }
    // An INTEGER, REAL or REALD.
    bool IsNumber() const
    {
        return m_token.kind == TK_INTEGER || m_token.kind == TK_REAL || m_token.kind == TK_REALD;
    }
    // The text of a word (not owned), "" for other kinds.
    const char* Text() const { return IsWord() && m_token.text ? m_token.text : ""; }
    int32_t Int() const { return m_token.value.i; }
    double Number() const { return m_token.Number(); }

private:
    CToken m_token;
};
