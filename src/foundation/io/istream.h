// The input token stream: owns (or borrows) a character source and hands out
// tokens through the lexer that the reader pushes on it. Also keeps the stack
// of format versions that object serialisation reads.
#pragma once
#include "foundation/io/lexer.h"
#include "foundation/strings/shared_str.h"

#include <vector>

class CFileSystem;

class CIStream : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    CIStream() = default;
    CIStream(const CIStream&) = delete;
    CIStream& operator=(const CIStream&) = delete;
    ~CIStream() override { Close(); }

    // Reads from a source that stays the caller's → 1.
    virtual int OpenSource(const char* name, CSource* source, CLexer* lexer, int binary);
    // Opens a file: through the file system when given, else from the disk;
    // compressed files through the LZW decoder (not through a file system) → 1 or 0.
    virtual int Open(const char* name, CLexer* lexer, CFileSystem* fs, int binary, int compressed);
    // Pops every pushed lexer, deletes an owned source.
    virtual void Close();
    virtual const char* GetName() { return m_name.GetText(); }
    // The source's line, or -1 without a source.
    virtual int GetLine() { return m_source ? m_source->GetLine() : -1; }
    virtual void Seek(long offset);
    // Makes the lexer current on this stream's source; PopLexer gives it back its old source.
    virtual void PushLexer(CLexer* lexer);
    virtual void PopLexer();
    virtual int IsBinary() { return m_binary; }
    // The current lexer's next token (the end without a lexer).
    virtual CToken NextToken();
    virtual CSource* GetSource() { return m_source; }
    // Raw bytes → 1 when all came: as they are from a binary stream; from a text stream in the
    // hexadecimal form that COStream::WriteBytes writes (ReadHexBytes).
    virtual int Read(void* buffer, int length, int* count);
    virtual int Read(void* buffer, int length);
    // Drops what Read of count bytes would read (the hexadecimal form from a text stream) → 1, or
    // 0 when the stream ran short or count is negative.
    virtual int Skip(int count);
    virtual CLexer* GetLexer() { return m_lexer; }
    virtual int PushVersion(int version);
    // → 1, or 0 when the stack is empty.
    virtual int PopVersion();
    // Makes the lexer current without a stack entry.
    virtual void SetLexer(CLexer* lexer);

    // The format version on top of the stack, 0 when it is empty.
    int GetVersion() const { return m_versions.empty() ? 0 : m_versions.back(); }

private:
    // Takes an opened source (borrowed or owned) and, when given, the lexer that reads it; returns 1.
    int Attach(const char* name, CSource* source, bool borrowed, CFileSystem* fs, CLexer* lexer, int binary);

    struct t_lexer_entry {
        CLexer* previous;          // current lexer before the push
        CSource* pushed_source;    // what the pushed lexer read before
    };
    std::vector<t_lexer_entry> m_lexers;
    std::vector<int> m_versions;
    bool m_source_borrowed = false;
    CSharedStr m_name;
    CFileSystem* m_fs = nullptr;
    CSource* m_source = nullptr;
    CLexer* m_lexer = nullptr;
    int m_binary = 0;
};

// Reads "{" and skips tokens up to the matching "}" → false without the "{" or at the end of the stream.
bool SkipTokenBlock(CIStream* stream);
