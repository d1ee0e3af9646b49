// CLineEditor: one line of text with a cursor, edited from key presses and
// typed characters and drawn with a blinking cursor (the console's edit line).
// The line holds at most 510 8-bit characters.
#pragma once

class IGFX2DPrint;

class CLineEditor {
public:
    static constexpr int kMaxChars = 510;
    // A key press without a character (the character argument of OnKey).
    static constexpr int kNoChar = 0xFFFF;

    CLineEditor() = default;
    virtual ~CLineEditor() = default;

    // Replaces the line by the text (its first 510 characters) with the cursor at the end → 1.
    virtual int SetText(const char* text);
    // Zeroes size bytes of the buffer and copies the line into it → 1; 0 when it does not fit (size - 1
    // below the length), the buffer untouched.
    virtual int CopyText(char* buffer, int size);
    // The line, valid until the next change.
    virtual const char* GetText();
    // Empties the line; cursor 0.
    virtual void Clear();
    virtual void Reset() { Clear(); }
    // Edits by scan code (Backspace, Home, Left, Right, End, Delete), else inserts the character at the
    // cursor: not the back quote, characters below 32 or kNoChar, nothing beyond 510 characters.
    // A character above 255 goes in as its windows-1252 byte ('?' when there is none) → 1.
    virtual int OnKey(int scan, int character);
    // Draws the line (its last n characters when longer) in white with a 0xFF202020 shadow at (x, y),
    // and the cursor "_" at x plus the width of the line's first characters up to the cursor (at most
    // n) for the first 0.4 s of every 0.8 s of time. The sixth argument is not used.
    virtual void Draw(IGFX2DPrint* gfx, float x, float y, float glyph_width, float glyph_height, int unused,
                      int n, float time);
    // Cursor after the last character.
    virtual void CursorToEnd() { m_cursor = m_length; }
    // Ends the text buffer after the characters.
    virtual void Rebuild() { m_text[m_length] = 0; }

    int GetCursor() const { return m_cursor; }
    int GetLength() const { return m_length; }

private:
    void Insert(char c);
    void Remove(int index);

    char m_text[kMaxChars + 1] = {};
    int m_length = 0;
    int m_cursor = 0;
};
