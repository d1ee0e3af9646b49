/*
 * Turns the text of an input script into a list of timed events, all or nothing. Each line is
 * lexed whole into a word list, then a parser walking those words takes a time and one event, and
 * the resulting frame is the base for the next line's time. Events gather in a local list that
 * reaches the caller only after the last line has passed, so a bad line leaves the caller's list
 * as it was. The search from character to key serves both the check of typed text here and its
 * playback, so both agree on which characters can be typed.
 */
#include "game/startup/input_script.h"

#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "game/input/input_records.h"
#include "platform/input/key_to_char.h"

#include <strings.h>

#include <climits>
#include <fstream>
#include <sstream>

namespace {

// A token of one line as the parser needs it (the lexer's own records own their texts).
struct t_word {
    int kind = TK_EOF;
    int32_t number = 0;
    bool plus = false;  // an integer written with a leading '+'
    std::string text;   // identifier or string
};

// Lexes one line → false with the reason when the lexer refuses it.
bool LexLine(const std::string& line, std::vector<t_word>* words, std::string* reason)
{
    CSourceMem source;
    if (!source.SetText(line.c_str())) {
        *reason = "the line is too long";
        return false;
    }
    CTextLexer lexer(CTextLexer::EXTENDED);
    lexer.SetSource(&source);
    for (;;) {
        CToken token = lexer.NextToken();
        if (token.kind == TK_EOF) {
            // TK_EOF alone does not prove that the line was read to its end; the error flag
            // decides whether the words count.
            if (lexer.HadLexicalError()) {
                *reason = "the lexer cannot read it";
                return false;
            }
            return true;
        }
        t_word word;
        word.kind = token.kind;
        if (token.kind == TK_INTEGER) {
            word.number = token.value.i;
            // The token holds only the value, so the sign comes from the symbol's spelling: "+5"
            // sets plus, "5" does not.
            word.plus = lexer.GetSymbolText()[0] == '+';
        } else if (token.HasText()) {
            word.text = token.text;
        } else if (token.kind == TK_REAL || token.kind == TK_REALD) {
            // A real keeps only its spelling. No parser method takes this kind, so "key 1.5 down"
            // is refused.
            word.text = lexer.GetSymbolText();
        }
        // Cleared only after the copies above, since the token owns the text they read.
        token.Clear();
        words->push_back(word);
    }
}

// Reads the words of one line after the ones taken.
class CLineParser {
public:
    // Keeps a reference, so the word list must outlive the parser.
    explicit CLineParser(const std::vector<t_word>& words) : m_words(words) {}

    bool AtEnd() const { return m_at >= m_words.size(); }
    // Takes the word only on a match, in any letter case. A mismatch leaves the position alone,
    // which lets ParseLine try one keyword after another.
    bool Identifier(const char* name)
    {
        if (AtEnd() || m_words[m_at].kind != TK_IDENTIFIER || strcasecmp(m_words[m_at].text.c_str(), name) != 0)
            return false;
        ++m_at;
        return true;
    }
    // On a mismatch the position and both outputs stay unchanged.
    bool Integer(int32_t* out, bool* plus = nullptr)
    {
        if (AtEnd() || m_words[m_at].kind != TK_INTEGER)
            return false;
        *out = m_words[m_at].number;
        if (plus)
            *plus = m_words[m_at].plus;
        ++m_at;
        return true;
    }
    bool String(std::string* out)
    {
        if (AtEnd() || m_words[m_at].kind != TK_STRING)
            return false;
        *out = m_words[m_at++].text;
        return true;
    }
    // 1 for "down", 0 for "up", -1 for anything else.
    int DownOrUp()
    {
        if (Identifier("down"))
            return 1;
        return Identifier("up") ? 0 : -1;
    }

private:
    const std::vector<t_word>& m_words;
    size_t m_at = 0;
};

// Takes the time, then one event, then requires the end of the line. On failure the event may be
// partly filled, so the caller must drop it.
bool ParseLine(const std::vector<t_word>& words, int32_t previous_frame, t_script_input* event, std::string* reason)
{
    CLineParser parser(words);
    int32_t frames = 0;
    bool plus = false;
    if (parser.Identifier("at")) {
        // A signed count is refused here: "at +5" fails, so a relative time cannot pass as an
        // absolute one.
        if (!parser.Integer(&frames, &plus) || plus || frames < 0) {
            *reason = "\"at\" takes a frame number (0 or more)";
            return false;
        }
        // Keeps the events sorted by frame, which playback relies on to stop at the first line
        // still ahead. After frame 10, "at 10" passes and "at 9" fails.
        if (frames < previous_frame) {
            *reason = "frame " + std::to_string(frames) + " is before frame " + std::to_string(previous_frame) +
                      " of the line above";
            return false;
        }
        event->frame = frames;
    } else if (parser.Integer(&frames, &plus) && plus) {
        // The sum is made in 64 bits because it may exceed int32_t: after frame 2147483647, "+0"
        // passes and "+1" is refused.
        if (frames < 0 || int64_t(previous_frame) + frames > INT32_MAX) {
            *reason = "\"+\" takes a count of frames that keeps the frame number in range";
            return false;
        }
        event->frame = previous_frame + frames;
    } else {
        *reason = "a line starts with \"at <frame>\" or \"+<frames>\"";
        return false;
    }

    int down = -1;
    bool mouse = false;
    if (parser.Identifier("key")) {
        event->kind = SCRIPT_INPUT_KEY;
        // The tests run left to right, so the direction is read only after a valid code. "key 30
        // down" leaves a = 30 and b = 1.
        if (!parser.Integer(&event->a) || event->a < 1 || event->a > 255 || (down = parser.DownOrUp()) < 0) {
            *reason = "\"key\" takes a scan code (1-255) and \"down\" or \"up\"";
            return false;
        }
        event->b = down;
    } else if (parser.Identifier("button")) {
        event->kind = SCRIPT_INPUT_BUTTON;
        if (!parser.Integer(&event->a) || event->a < INPUT_CODE_MOUSE_LEFT || event->a > INPUT_CODE_MOUSE_RIGHT ||
            (down = parser.DownOrUp()) < 0) {
            *reason = "\"button\" takes 1000, 1001 or 1002 and \"down\" or \"up\"";
            return false;
        }
        event->b = down;
    } else if (parser.Identifier("cursor") || (mouse = parser.Identifier("mouse"))) {
        // For "cursor" the || stops before the second test and mouse stays false, so the flag
        // still tells the two keywords apart here.
        event->kind = mouse ? SCRIPT_INPUT_MOUSE : SCRIPT_INPUT_CURSOR;
        if (!parser.Integer(&event->a) || !parser.Integer(&event->b)) {
            *reason = "\"cursor\" and \"mouse\" take two integers";
            return false;
        }
    } else if (parser.Identifier("wheel")) {
        event->kind = SCRIPT_INPUT_WHEEL;
        if (!parser.Integer(&event->a) || event->a == 0) {
            *reason = "\"wheel\" takes a number of notches other than 0";
            return false;
        }
    } else if (parser.Identifier("type")) {
        event->kind = SCRIPT_INPUT_TYPE;
        if (!parser.String(&event->text) || event->text.empty()) {
            *reason = "\"type\" takes a text in double quotes";
            return false;
        }
        // Playback skips a character without a key, so such a text is refused here, where the line
        // can still be named.
        for (const char c : event->text) {
            int scan = 0;
            bool shift = false;
            // The cast keeps codes above 127 positive where char is signed.
            if (!FindKeyForCharacter(static_cast<unsigned char>(c), &scan, &shift)) {
                *reason = std::string("no key types the character '") + c + "'";
                return false;
            }
        }
    } else if (parser.Identifier("quit")) {
        event->kind = SCRIPT_INPUT_QUIT;
    } else {
        *reason = "the event is none of key, button, cursor, mouse, wheel, type and quit";
        return false;
    }
    if (!parser.AtEnd()) {
        *reason = "more follows the event";
        return false;
    }
    return true;
}

}  // namespace

// Searches the layout in reverse by translating each scan code, first without Shift, then with it.
// A character found both ways gets the unshifted key, and among several keys the lowest scan code
// wins. Without a match the outputs stay untouched.
bool FindKeyForCharacter(int character, int* scan, bool* shift)
{
    for (const bool shifted : {false, true}) {
        t_key_modifiers modifiers;
        modifiers.shift = shifted;
        for (int key = 1; key < 256; ++key)
            if (TranslateKeyToChar(key, modifiers) == character) {
                *scan = key;
                *shift = shifted;
                return true;
            }
    }
    return false;
}

bool ReadInputScript(const char* text, std::vector<t_script_input>* events, std::string* error)
{
    std::vector<t_script_input> read;
    // A null text reads as an empty script: success with no events.
    std::istringstream lines(text ? text : "");
    std::string line;
    int32_t number = 0;
    int32_t frame = 0;
    while (std::getline(lines, line)) {
        // Blank and comment lines count too, so the number matches the line in the text.
        ++number;
        std::vector<t_word> words;
        std::string reason;
        t_script_input event;
        event.line = number;
        // Parsing needs a fully lexed line, hence the order. No words means a blank or comment
        // line, which passes without an event.
        if (LexLine(line, &words, &reason) && (words.empty() || ParseLine(words, frame, &event, &reason))) {
            if (!words.empty()) {
                // Skipped lines leave the frame alone: "at 10", a comment, then "+5" gives frame
                // 15.
                frame = event.frame;
                read.push_back(event);
            }
            continue;
        }
        *error = "line " + std::to_string(number) + ": " + reason;
        return false;
    }
    *events = std::move(read);
    return true;
}

bool ReadInputScriptFile(const char* path, std::vector<t_script_input>* events, std::string* error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = "the file cannot be read";
        return false;
    }
    std::ostringstream text;
    // An empty file inserts nothing and sets the stream's fail bit; the string is then empty and
    // reads as a script without events.
    text << file.rdbuf();
    return ReadInputScript(text.str().c_str(), events, error);
}
