// Output token streams: write tokens to a file in the text form (which the
// text lexers read back) or in the binarized form (which CBinLexer reads back).
// COStreamLZW compresses the binarized form; COStreamMem writes into a memory
// file. Every byte goes through PutBytes, which the derived streams replace.
#pragma once
#include "foundation/io/file_mem.h"
#include "foundation/io/source_mem.h"
#include "foundation/compress/lzw_codec.h"
#include "foundation/filesystem/host_file.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

class CLexer;

class COStream {
public:
    static const int kFormatSize = 2048;

    COStream();
    virtual ~COStream();
    COStream(const COStream&) = delete;
    COStream& operator=(const COStream&) = delete;

    // Opens the file ("w+b" binarized, "w+t" text) by engine path, mapped to the disk as the input
    // side maps it (host_path.h); the lexer becomes current when binarized → 1 or 0.
    virtual int Open(const char* path, int binarized, CLexer* lexer);
    // Closes the file → 1 when every byte written reached it, 0 when a write, the flush or the
    // close failed (a full disk shows only here); the stream is not opened again.
    virtual int Close();
    // Text: the formatted text (2048 bytes at most). Binarized: the text lexed
    // with the current lexer, each token written → 1 or 0.
    virtual int Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual const char* GetName() { return m_path.c_str(); }
    // Text: the text in double quotes as it is (a text holding a quote does not
    // read back), or escaped while string escapes are on. Binarized: refused
    // (0, nothing written) beyond 65535 bytes, the most the 16-bit length holds.
    virtual int WriteString(const char* text);
    // Text: while on, WriteString escapes a quote and a backslash before a
    // quote, a backslash or the end, so that the extended text lexer reads
    // back every text; other texts are written as without → the old setting.
    int SetStringEscapes(int on)
    {
        const int old = m_string_escapes;
        m_string_escapes = on;
        return old;
    }
    virtual void WriteStringF(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual int WriteIdentifier(const char* text);
    virtual void WriteIdentifierF(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual int WriteInt(int32_t value);
    virtual int WriteFloat(float value);
    // Text: "%f" when that reads back as the same value, else the shortest
    // exponent form that does. Binarized: the 8-byte double.
    virtual int WriteDouble(double value);
    // Text: hexadecimal pairs, 21 on the first line and 20 on later ones. Binarized: the bytes as they are.
    virtual int WriteBytes(const void* bytes, int length);
    // Reserved slot: refused in every output stream.
    virtual int Reserved();
    virtual void BeginBlock();
    virtual void EndBlock();
    // The file position, or -1 without a file.
    virtual long Tell();
    // Binarized: to the offset from the start → 1 or 0. Text: 0.
    virtual int Seek(long offset);
    virtual void PushLexer(CLexer* lexer);
    virtual void PopLexer();
    virtual int IsBinary() { return m_binarized; }
    virtual CLexer* GetLexer() { return m_lexer; }
    virtual void SetLexer(CLexer* lexer) { m_lexer = lexer; }

protected:
    // Writes the bytes → 1 when all were taken.
    virtual int PutBytes(const void* data, size_t length);
    int PutText(const char* text) { return PutBytes(text, strlen(text)); }
    int PutKind(int kind);
    // Kind byte, 16-bit length and the bytes; 0 with nothing written for a
    // text longer than 65535 bytes.
    int PutTextToken(int kind, const char* text);
    int VPrintf(const char* format, va_list args);

    std::vector<CLexer*> m_lexers;
    CLexer* m_lexer = nullptr;
    CHostFile m_file;
    int m_binarized = 0;
    int m_string_escapes = 0;
    CSourceMem* m_text_source;
    std::string m_path;
};

// The binarized form through the LZW encoder; opened binarized only.
class COStreamLZW : public COStream {
public:
    // Closes, so that the encoder's last codes reach the file.
    ~COStreamLZW() override { Close(); }
    int Open(const char* path, int binarized, CLexer* lexer) override;
    // The encoder's last codes, then the file closed → 1 when everything reached it.
    int Close() override;
    // Refused: -1.
    long Tell() override;
    // Refused: 0.
    int Seek(long offset) override;

protected:
    int PutBytes(const void* data, size_t length) override;

private:
    LzwEncoder m_encoder;
    bool m_open = false;
};

// Either form into a memory file; SetMode takes the place of Open.
class COStreamMem : public COStream {
public:
    CFileMem* GetFile() { return &m_mem; }
    // Sets the form and, when binarized, the current lexer → 1.
    int SetMode(int binarized, CLexer* lexer);
    // Clears the memory file → 1.
    int Close() override;
    // The used length of the memory file.
    long Tell() override { return long(m_mem.GetSize()); }
    // Refused: 0.
    int Seek(long offset) override;

protected:
    int PutBytes(const void* data, size_t length) override;

private:
    CFileMem m_mem;
};

// The text as WriteString writes it while string escapes are on, without the quotes around it: a
// backslash before a quote, and before a backslash that precedes a quote, a backslash or the end.
// The extended text lexer reads every such text back as it was.
std::string EscapedStringText(const char* text);
