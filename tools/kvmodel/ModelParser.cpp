/*
 * Turns the text of a model description into sections, each holding its entries in the order they
 * were written. parseModel cuts the text into lines, checks the bytes of each and reads it through
 * a LineReader, whose position only moves forward, so the order of the calls on it decides what is
 * recognised. Only the form is checked here: section kinds and entry names pass through as
 * written. The first mistake throws an Error that carries file and line.
 */
#include "tools/kvmodel/ModelParser.h"

#include "platform/files/PrintableName.h"

#include <cctype>

namespace kvmodel {

namespace {

// Holds a view of the line and a reference to the file name, so both must outlive the reader.
class LineReader {
public:
    LineReader(std::string_view line, const std::string& file, int number)
        : m_line(line), m_file(file), m_number(number)
    { }

    // The words and quoted texts up to the end of the line or a comment.
    std::vector<Token> tokens()
    {
        std::vector<Token> result;
        while (true) {
            skipSpace();
            // A '#' starts a comment only where a token could start: a #b gives one token, while
            // a#b is a single word.
            if (atEnd() || m_line[m_pos] == '#') return result;
            result.push_back(m_line[m_pos] == '"' ? quoted() : word());
        }
    }

    // The entry name: a word that stops before '='.
    std::string name()
    {
        skipSpace();
        const size_t start = m_pos;
        while (!atEnd() && !isSpace(m_line[m_pos]) && m_line[m_pos] != '=' && m_line[m_pos] != '"')
            ++m_pos;
        return std::string(m_line.substr(start, m_pos - start));
    }

    // Skips blanks even when it returns false, but consumes no other character then.
    bool take(char c)
    {
        skipSpace();
        if (atEnd() || m_line[m_pos] != c) return false;
        ++m_pos;
        return true;
    }

    [[noreturn]] void fail(const std::string& message) const { throw Error(located(m_file, m_number, message)); }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\t'; }
    bool atEnd() const { return m_pos >= m_line.size(); }
    void skipSpace()
    {
        while (!atEnd() && isSpace(m_line[m_pos]))
            ++m_pos;
    }

    // tokens() calls this only on a character that is neither blank nor a quote, so a word is
    // never empty and the loop there advances. A quote ends the word: ab"c" gives ab and then c.
    Token word()
    {
        const size_t start = m_pos;
        while (!atEnd() && !isSpace(m_line[m_pos]) && m_line[m_pos] != '"')
            ++m_pos;
        return {std::string(m_line.substr(start, m_pos - start)), false, m_number};
    }

    // Starts on the opening quote. Blanks and '#' are kept as text, and "" gives a quoted token
    // with empty text.
    Token quoted()
    {
        Token token {{}, true, m_number};
        ++m_pos;
        while (true) {
            if (atEnd()) fail("the quoted text is not closed");
            const char c = m_line[m_pos++];
            if (c == '"') return token;
            if (c == '\\') {
                if (atEnd() || (m_line[m_pos] != '"' && m_line[m_pos] != '\\'))
                    fail("a backslash in quoted text stands only before \" or \\");
                token.text += m_line[m_pos++];
                continue;
            }
            token.text += c;
        }
    }

    std::string_view m_line;
    const std::string& m_file;
    int m_number;
    size_t m_pos = 0;
};

// A carriage return ends a line only with its line feed: one inside a line
// would split the line it reaches in a PJL job header.
void checkBytes(std::string_view line, const std::string& file, int number)
{
    for (const char c : line) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and fail the < 0x20
        // test without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r') throw Error(located(file, number, "a carriage return inside the line"));
        if ((byte < 0x20 && c != '\t') || byte == 0x7F) throw Error(located(file, number, "control byte in the line"));
    }
}

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

std::string located(const std::string& file, int line, const std::string& message)
{
    return kv::platform::printableName(file) + ":" + std::to_string(line) + ": " + message;
}

ModelFile parseModel(std::string_view text, const std::string& file)
{
    ModelFile model {file, {}};
    // Left in place, the mark would hide a '[' or '#' that opens the first line.
    if (text.starts_with(kUtf8ByteOrderMark)) text.remove_prefix(kUtf8ByteOrderMark.size());
    int number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a final line feed, end + 1 would wrap to 0 and the loop would read the last line
        // forever.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Must come before checkBytes, which rejects any carriage return still there.
        if (line.ends_with('\r')) line.remove_suffix(1);
        ++number;
        checkBytes(line, file, number);
        LineReader reader(line, file, number);
        if (reader.take('#')) continue;
        if (reader.take('[')) {
            // The first ']' closes the header, even one inside quotes.
            const size_t close = line.find(']');
            const size_t open = line.find('[');
            if (close == std::string_view::npos || close < open) reader.fail("the section header has no ']'");
            const std::string_view rest = line.substr(close + 1);
            const size_t text = rest.find_first_not_of(" \t");
            if (text != std::string_view::npos && rest[text] != '#') reader.fail("text after the section header");
            // For two blanks and then [k 1], open is 2 and close is 6, so the inner reader gets
            // the 3 characters "k 1".
            LineReader inside(line.substr(open + 1, close - open - 1), file, number);
            std::vector<Token> words = inside.tokens();
            if (words.empty() || words.front().quoted) reader.fail("the section header names no kind");
            Section section;
            section.kind = words.front().text;
            section.arguments.assign(words.begin() + 1, words.end());
            section.line = number;
            model.sections.push_back(std::move(section));
            continue;
        }
        std::string name = reader.name();
        if (name.empty()) {
            // Only blank lines pass here, since comment lines are already gone; a line starting
            // with '=' or a quote fails.
            if (reader.tokens().empty()) continue;
            reader.fail("expected a section header or name = value");
        }
        if (!reader.take('=')) reader.fail("expected '=' after \"" + name + "\"");
        if (model.sections.empty()) reader.fail("\"" + name + "\" comes before the first section header");
        // Nothing after '=' leaves an empty token list, and repeated names stay separate entries.
        model.sections.back().entries.push_back({std::move(name), reader.tokens(), number});
    }
    return model;
}

}  // namespace kvmodel
