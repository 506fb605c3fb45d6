/*
 * Turns script text into tokens, one for each call of next(), reading forward from a single
 * position. Blanks and comments are dropped, and a # that opens a line is carried out on the spot:
 * it can add to the defines table but yields no token. Words come back as written even when the
 * table holds them, so replacing a symbol by its number is left to the caller. Code that stops at
 * a newline leaves it for skipSpace() to count, which keeps the line in error messages in step
 * with the position.
 */
#include "tools/kvrc/Lexer.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace kvrc {

Token Lexer::next()
{
    for (;;) {
        skipSpace();
        if (m_pos >= m_text.size()) return Token {Kind::eEnd, "", 0, false, m_line};
        // A # that follows other text on its line falls through and becomes punctuation.
        if (m_text[m_pos] == '#' && atLineStart()) {
            directive();
            continue;
        }
        break;
    }
    Token token;
    token.line = m_line;
    const char c = m_text[m_pos];
    if ((c == 'L' || c == 'l') && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '"') {
        ++m_pos;
        token.kind = Kind::eWideString;
        token.text = quoted();
    } else if (c == '"') {
        token.kind = Kind::eString;
        token.text = quoted();
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '-' && m_pos + 1 < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[m_pos + 1])))) {
        token.kind = Kind::eNumber;
        const bool negative = c == '-';
        if (negative) ++m_pos;
        size_t used = 0;
        // Base 0 reads 0x10 as 16 and 010 as 8. A value too large for unsigned long throws
        // std::out_of_range, not Error.
        const unsigned long value = std::stoul(m_text.substr(m_pos, 20), &used, 0);
        m_pos += used;
        // Negative numbers wrap to 32 bits, so -1 becomes 0xFFFFFFFF.
        token.number = static_cast<uint32_t>(negative ? 0u - value : value);
        if (m_pos < m_text.size() && (m_text[m_pos] == 'L' || m_text[m_pos] == 'l')) {
            token.isLong = true;
            ++m_pos;
        }
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
        token.kind = Kind::eWord;
        while (
            m_pos < m_text.size() && (std::isalnum(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == '_'))
            token.text += m_text[m_pos++];
    } else {
        token.kind = Kind::ePunct;
        token.text = std::string(1, c);
        ++m_pos;
    }
    return token;
}

bool Lexer::atLineStart() const
{
    for (size_t i = m_pos; i > 0; --i) {
        const char c = m_text[i - 1];
        if (c == '\n') return true;
        if (c != ' ' && c != '\t') return false;
    }
    return true;
}

void Lexer::skipSpace()
{
    while (m_pos < m_text.size()) {
        const char c = m_text[m_pos];
        if (c == '\n') {
            ++m_line;
            ++m_pos;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++m_pos;
        } else if (m_text.compare(m_pos, 2, "//") == 0) {
            while (m_pos < m_text.size() && m_text[m_pos] != '\n')
                ++m_pos;
        } else if (m_text.compare(m_pos, 2, "/*") == 0) {
            const size_t end = m_text.find("*/", m_pos + 2);
            if (end == std::string::npos) fail("unterminated comment");
            for (size_t i = m_pos; i < end; ++i)
                m_line += m_text[i] == '\n';
            m_pos = end + 2;
        } else {
            break;
        }
    }
}

std::string Lexer::restOfLine()
{
    const size_t end = m_text.find('\n', m_pos);
    std::string line = m_text.substr(m_pos, end == std::string::npos ? std::string::npos : end - m_pos);
    m_pos = end == std::string::npos ? m_text.size() : end;
    return line;
}

void Lexer::directive()
{
    std::istringstream line(restOfLine());
    std::string word, name, value;
    line >> word;
    if (word == "#define") {
        line >> name >> value;
        // The value must start like a number or be a symbol defined earlier; anything else leaves
        // the table unchanged. A repeated name takes the newer value.
        if (!value.empty() && (std::isdigit(static_cast<unsigned char>(value[0])) || value[0] == '-'))
            defines[name] = static_cast<uint32_t>(std::stol(value, nullptr, 0));
        else if (auto it = defines.find(value); it != defines.end())
            defines[name] = it->second;
    } else if (word == "#include") {
        line >> name;
        if (name.size() < 2 || (name.front() != '"' && name.front() != '<')) fail("bad #include");
        name = name.substr(1, name.size() - 2);
        // Quoted and angle-bracket names are both looked up from the script's folder.
        std::ifstream header(m_file.parent_path() / name);
        if (!header) fail("cannot read " + name);
        std::string text;
        while (std::getline(header, text)) {
            std::istringstream l(text);
            l >> word >> name >> value;
            if (word == "#define" && !value.empty() &&
                (std::isdigit(static_cast<unsigned char>(value[0])) || value[0] == '-'))
                defines[name] = static_cast<uint32_t>(std::stol(value, nullptr, 0));
            // Extraction at the end of a line leaves its string untouched. Without clearing,
            // "#define GUARD" after "#define A 5" would define GUARD as 5.
            word.clear();
            value.clear();
        }
    }
    // Other directives (#pragma, #ifdef guards of included headers) are skipped.
}

std::string Lexer::quoted()
{
    std::string out;
    ++m_pos;  // opening quote
    for (;;) {
        if (m_pos >= m_text.size() || m_text[m_pos] == '\n') fail("unterminated string");
        const char c = m_text[m_pos++];
        if (c == '"') {
            // A doubled quote stands for one, so "a""b" reads as a"b.
            if (m_pos < m_text.size() && m_text[m_pos] == '"') {
                out += '"';
                ++m_pos;
                continue;
            }
            return out;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (m_pos >= m_text.size()) fail("unterminated string");
        const char e = m_text[m_pos++];
        switch (e) {
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case '0':
            // The string can now hold a null byte inside, so its size marks the end, not a
            // terminator.
            out += '\0';
            break;
        case 'x': {
            size_t used = 0;
            // Takes at most two digits: \x41 gives A, while \x4G gives the byte 4 and then G.
            out += static_cast<char>(std::stoi(m_text.substr(m_pos, 2), &used, 16));
            m_pos += used;
            break;
        }
        default:
            out += e;
            break;
        }
    }
}

void Lexer::fail(const std::string& what) const
{
    throw Error(m_file.string() + ":" + std::to_string(m_line) + ": " + what);
}

}  // namespace kvrc
