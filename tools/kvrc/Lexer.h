#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

namespace kvrc {

namespace fs = std::filesystem;

// A mistake in the script or in a file it names; the text says where.
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class Kind {
    eWord,
    eNumber,
    eString,
    eWideString,
    ePunct,
    eEnd
};

struct Token {
    Kind kind = Kind::eEnd;
    std::string text;  // words, punctuation and decoded strings (UTF-8)
    uint32_t number = 0;
    bool isLong = false;
    int line = 0;
};

// Splits a resource script into tokens.
class Lexer {
public:
    Lexer(std::string text, fs::path file) : m_text(std::move(text)), m_file(std::move(file)) { }

    // The next token; "#define" and "#include" lines are handled here.
    Token next();

    std::map<std::string, uint32_t> defines;  // every #define seen so far
    const fs::path& file() const { return m_file; }

private:
    bool atLineStart() const;
    void skipSpace();
    std::string restOfLine();
    void directive();
    std::string quoted();
    [[noreturn]] void fail(const std::string& what) const;

    std::string m_text;
    fs::path m_file;
    size_t m_pos = 0;
    int m_line = 1;
};

}  // namespace kvrc
