#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::platform {

// The text of an INI file, kept line by line so that a change leaves every
// other line (comments, spacing, order) as it was. Sections and keys compare
// without regard to case; text is in the ANSI code page. Lines before the
// first section and lines starting with ';' belong to no entry.
class IniFile {
public:
    explicit IniFile(std::string_view text);

    std::string text() const;  // lines end in CR LF

    std::vector<std::string> sectionNames() const;
    std::vector<std::string> keyNames(std::string_view section) const;
    // Value lines of a section as "key=value", and other non-comment lines.
    std::vector<std::string> sectionLines(std::string_view section) const;
    // A value without surrounding blanks and one pair of matching quotes.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;

    void setValue(std::string_view section, std::string_view key, std::string_view value);
    void removeKey(std::string_view section, std::string_view key);
    void removeSection(std::string_view section);

private:
    struct Line {
        std::string raw;
        std::string section;                      // the section it belongs to, or (for a header) names
        std::string key;                          // empty unless a value line
        std::u16string foldedSection, foldedKey;  // for comparing, made once
        bool header = false;
        bool entry = false;
        bool inSection = false;
    };

    Line parseLine(std::string raw, const std::string& currentSection, bool inSection) const;
    std::u16string folded(std::string_view name) const;
    static bool lineInSection(const Line& line, const std::u16string& foldedSection);

    std::string m_charset;  // the ANSI code page, looked up once
    std::vector<Line> m_lines;
};

}  // namespace kv::platform
