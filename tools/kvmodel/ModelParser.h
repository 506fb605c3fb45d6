#pragma once
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kvmodel {

// A mistake in a model description; the text names the file and line.
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One word or one quoted text of a line; quoted texts have their escapes
// (\" and \\) decoded.
struct Token {
    std::string text;
    bool quoted = false;
    int line = 0;
};

// `name = value value ...`
struct Entry {
    std::string name;
    std::vector<Token> values;
    int line = 0;
};

// `[kind argument ...]` and the entries up to the next header.
struct Section {
    std::string kind;
    std::vector<Token> arguments;
    std::vector<Entry> entries;
    int line = 0;
};

struct ModelFile {
    std::string file;  // for messages
    std::vector<Section> sections;
};

// Splits a model description into sections and entries; what they mean is
// the builder's business. A UTF-8 byte-order mark at the top is skipped,
// lines end with LF or CR LF, blank lines and lines starting with '#' are
// skipped, and a '#' that starts a word ends the line. Throws Error on a
// line that is neither a header nor an entry, an entry before the first
// header, an unclosed quote, a control byte or a carriage return inside it.
ModelFile parseModel(std::string_view text, const std::string& file);

// "file:line: message", the form of every message about the input; the
// file's name has its control characters escaped.
std::string located(const std::string& file, int line, const std::string& message);

}  // namespace kvmodel
