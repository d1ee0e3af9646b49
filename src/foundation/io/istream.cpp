/*
 * Connects a character source with the lexer that turns it into tokens. Both ways of opening close
 * the stream first and end in Attach, which records whether the source is borrowed and points the
 * lexer at it. Tokens and raw bytes are drawn from the same source, so a reader must ask for them
 * in the order they were written. Lexers are never deleted here; pushed ones get their former
 * source back when popped.
 */
#include "foundation/io/istream.h"

#include "foundation/io/source_disk.h"
#include "foundation/io/source_f.h"
#include "foundation/io/source_lzw.h"
#include "foundation/kernel/assert.h"

CRTTI CIStream::ms_rtti("CIStream", sizeof(CIStream), &CBaseObject::ms_rtti);

int CIStream::OpenSource(const char* name, CSource* source, CLexer* lexer, int binary)
{
    Close();
    return Attach(name, source, true, nullptr, lexer, binary);
}

int CIStream::Open(const char* name, CLexer* lexer, CFileSystem* fs, int binary, int compressed)
{
    Close();
    if (compressed && fs)
        return 0;  // an archive member cannot be read through the LZW decoder
    CSource* source;
    if (compressed)
        source = new CSourceLZW;
    else if (fs)
        source = new CSourceF(fs);
    else
        source = new CSourceDisk;
    // Nothing is attached yet at this point, so a source that fails to open is deleted here.
    if (!name || !source->Open(name, binary)) {
        delete source;
        return 0;
    }
    return Attach(name, source, false, fs, lexer, binary);
}

int CIStream::Attach(const char* name, CSource* source, bool borrowed, CFileSystem* fs, CLexer* lexer, int binary)
{
    m_source = source;
    m_source_borrowed = borrowed;
    m_fs = fs;
    m_binary = binary;
    m_name = name;
    // Must follow the assignment of m_source, which SetLexer hands to the lexer.
    if (lexer)
        SetLexer(lexer);
    return 1;
}

void CIStream::Close()
{
    // Popping comes before the delete so that no pushed lexer is left pointing at the deleted
    // source.
    while (!m_lexers.empty())
        PopLexer();
    if (m_source && !m_source_borrowed)
        delete m_source;
    m_source = nullptr;
    m_lexer = nullptr;
    m_fs = nullptr;
}

void CIStream::Seek(long offset)
{
    if (m_source)
        m_source->Seek(offset);
}

void CIStream::PushLexer(CLexer* lexer)
{
    // Both values are saved before SetSource replaces the lexer's source.
    m_lexers.push_back({m_lexer, lexer->GetSource()});
    m_lexer = lexer;
    if (!lexer->SetSource(m_source))
        AssertFailed("common/io/istream", __LINE__);
}

void CIStream::PopLexer()
{
    if (m_lexers.empty())
        return;
    t_lexer_entry entry = m_lexers.back();
    m_lexers.pop_back();
    // Given back also when it had none, so that no lexer keeps a source this stream may delete.
    if (m_lexer)
        m_lexer->SetSource(entry.pushed_source);
    m_lexer = entry.previous;
}

CToken CIStream::NextToken() { return m_lexer ? m_lexer->NextToken() : CToken(); }

int CIStream::Read(void* buffer, int length, int* count)
{
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    int got = 0;
    if (m_source && length > 0)
        got = m_binary ? m_source->Read(bytes, length) : ReadHexBytes(m_source, bytes, length);
    if (count)
        *count = got;
    // A length of 0 succeeds even without a source. A negative length fails, because got stays 0.
    return got == length;
}

int CIStream::Read(void* buffer, int length) { return Read(buffer, length, nullptr); }

int CIStream::Skip(int count)
{
    if (count < 0)
        return 0;
    uint8_t piece[4096];
    // Reads and discards instead of seeking, so the hexadecimal form is decoded as Read decodes
    // it. A count of 5000 takes pieces of 4096 and 904 bytes.
    for (int left = count; left > 0;) {
        const int length = left < int(sizeof(piece)) ? left : int(sizeof(piece));
        if (!Read(piece, length))
            return 0;
        left -= length;
    }
    return 1;
}

int CIStream::PushVersion(int version)
{
    m_versions.push_back(version);
    return 1;
}

int CIStream::PopVersion()
{
    if (m_versions.empty())
        return 0;
    m_versions.pop_back();
    return 1;
}

void CIStream::SetLexer(CLexer* lexer)
{
    // The lexer replaced here keeps its source, as only PushLexer records what to restore.
    m_lexer = lexer;
    if (lexer && !lexer->SetSource(m_source))
        AssertFailed("common/io/istream", __LINE__);
}

bool SkipTokenBlock(CIStream* stream)
{
    int depth = 0;
    for (;;) {
        CToken token = stream->NextToken();
        token.Clear();
        // A first token other than the brace is consumed, not pushed back.
        if (depth == 0 && token.kind != TK_LBRACE)
            return false;
        if (token.kind == TK_EOF)
            return false;
        // For { a { b } c } the depth runs 1, 2, 1, 0, and the stream is left just after the last
        // brace.
        if (token.kind == TK_LBRACE)
            ++depth;
        else if (token.kind == TK_RBRACE && --depth == 0)
            return true;
    }
}
