/*
 * Holds an INI text as a list of parsed lines and answers look-ups by scanning that list. The
 * constructor carries the current section from line to line while parseLine sorts each into
 * header, entry or other and stores its folded names; queries fold their arguments the same way
 * before comparing. Changes replace, insert or erase whole lines, and text() joins the raw forms
 * again. A section may occur more than once, so scans test the owning section of each line and do
 * not stop at the next header.
 */
#include "platform/ini/IniFile.h"

#include "platform/host/HostConfig.h"
#include "platform/text/TextConversion.h"

#include <algorithm>

namespace kv::platform {

namespace {

std::string_view trim(std::string_view text)
{
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

}  // namespace

IniFile::IniFile(std::string_view text) : m_charset(HostConfig::ansiCodePage())
{
    std::string section;
    bool inSection = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        std::string_view raw = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        // The line end is dropped here because text() adds CR LF to each line; a file with bare LF
        // therefore comes out with CR LF throughout.
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        Line line = parseLine(std::string(raw), section, inSection);
        if (line.header) {
            // From here on lines belong to a section, even one with an empty name, "[]"; inSection
            // tells those from the lines before the first header.
            section = line.section;
            inSection = true;
        }
        m_lines.push_back(std::move(line));
        pos = end == std::string_view::npos ? text.size() : end + 1;
    }
}

std::u16string IniFile::folded(std::string_view name) const
{
    std::u16string wide;
    (void)toUtf16(name, m_charset.c_str(), wide);  // an unknown byte still folds as U+FFFD
    // Folding works on UTF-16, so that letters outside ASCII are folded as characters of the code
    // page and not as bytes.
    return foldCase(wide);
}

IniFile::Line IniFile::parseLine(std::string raw, const std::string& currentSection, bool inSection) const
{
    Line line;
    std::string_view text = trim(raw);
    line.section = currentSection;
    line.inSection = inSection;
    if (!text.empty() && text.front() == '[') {
        // Without a ']' the name runs to the end of the line; with one, what follows is ignored,
        // so "[ Fonts ] x" names "Fonts".
        size_t close = text.find(']');
        line.header = true;
        line.section = std::string(trim(text.substr(1, close == std::string_view::npos ? text.npos : close - 1)));
    } else if (inSection && !text.empty() && text.front() != ';') {
        size_t eq = text.find('=');
        if (eq != std::string_view::npos) {
            line.entry = true;
            line.key = std::string(trim(text.substr(0, eq)));
        }
    }
    // Moved only now: text is a view into raw, and the section and key had to be copied out of it
    // first.
    line.raw = std::move(raw);
    line.foldedSection = folded(line.section);
    line.foldedKey = folded(line.key);
    return line;
}

bool IniFile::lineInSection(const Line& line, const std::u16string& foldedSection)
{
    // A header is left out because its foldedSection is the section it opens, while inSection
    // still describes the lines above it.
    return !line.header && line.inSection && line.foldedSection == foldedSection;
}

std::string IniFile::text() const
{
    std::string out;
    for (const Line& line : m_lines)
        out += line.raw + "\r\n";
    return out;
}

std::vector<std::string> IniFile::sectionNames() const
{
    std::vector<std::string> names;
    std::vector<const std::u16string*> seen;
    for (const Line& line : m_lines) {
        if (!line.header) continue;
        // A repeated section is listed once, in the spelling of its first header.
        if (std::none_of(seen.begin(), seen.end(), [&](const auto* s) { return *s == line.foldedSection; })) {
            seen.push_back(&line.foldedSection);
            names.push_back(line.section);
        }
    }
    return names;
}

std::vector<std::string> IniFile::keyNames(std::string_view sectionName) const
{
    std::u16string section = folded(sectionName);
    std::vector<std::string> names;
    for (const Line& line : m_lines)
        if (line.entry && lineInSection(line, section)) names.push_back(line.key);
    return names;
}

std::vector<std::string> IniFile::sectionLines(std::string_view sectionName) const
{
    std::u16string section = folded(sectionName);
    std::vector<std::string> lines;
    for (const Line& line : m_lines) {
        std::string_view text = trim(line.raw);
        if (!lineInSection(line, section) || text.empty() || text.front() == ';') continue;
        // The blanks around '=' go, so "a = 1" becomes "a=1"; quotes stay, unlike in value().
        if (line.entry)
            lines.push_back(line.key + "=" + std::string(trim(text.substr(text.find('=') + 1))));
        else
            lines.emplace_back(text);
    }
    return lines;
}

std::optional<std::string> IniFile::value(std::string_view sectionName, std::string_view keyName) const
{
    std::u16string section = folded(sectionName), key = folded(keyName);
    for (const Line& line : m_lines) {
        // Of duplicate keys the first one counts, which is also the one that setValue replaces.
        if (!line.entry || !lineInSection(line, section) || line.foldedKey != key) continue;
        std::string_view text = trim(line.raw);
        std::string_view v = trim(text.substr(text.find('=') + 1));
        // Blanks were trimmed before the quotes come off, so blanks inside the quotes survive. The
        // size test keeps a lone quote character from counting as a pair.
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        return std::string(v);
    }
    return std::nullopt;
}

void IniFile::setValue(std::string_view sectionName, std::string_view keyName, std::string_view value)
{
    std::u16string section = folded(sectionName), key = folded(keyName);
    std::string raw = std::string(keyName) + "=" + std::string(value);
    // The place for a new key moves to just after the header, then after each entry of the
    // section. With "[a]", "x=1", "", "[b]" it goes from 4 to 1 to 2, so a key new to "a" lands
    // before the blank line.
    size_t insertAt = m_lines.size();
    bool sectionFound = false;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        Line& line = m_lines[i];
        if (line.header && line.foldedSection == section && !sectionFound) {
            sectionFound = true;
            insertAt = i + 1;
        } else if (line.entry && lineInSection(line, section)) {
            if (line.foldedKey == key) {
                // The whole line is made anew, so its old spacing and quotes are lost; the section
                // keeps its spelling.
                line = parseLine(raw, line.section, true);
                return;
            }
            insertAt = i + 1;
        }
    }
    if (!sectionFound) {
        std::string name(sectionName);
        m_lines.push_back(parseLine("[" + name + "]", name, false));
        insertAt = m_lines.size();
    }
    // The line before the insertion point is the section's header or one of its entries, so
    // insertAt is at least 1 here. The reference is no longer valid once the insertion has
    // happened.
    const Line& owner = m_lines[insertAt - 1];
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insertAt), parseLine(raw, owner.section, true));
}

void IniFile::removeKey(std::string_view sectionName, std::string_view keyName)
{
    std::u16string section = folded(sectionName), key = folded(keyName);
    // Duplicates go as well; otherwise the next one would show up as the value.
    std::erase_if(
        m_lines, [&](const Line& line) { return line.entry && lineInSection(line, section) && line.foldedKey == key; });
}

void IniFile::removeSection(std::string_view sectionName)
{
    std::u16string section = folded(sectionName);
    std::erase_if(m_lines, [&](const Line& line) {
        // Comments and blank lines of the section go with it, under each of its headers if it is
        // repeated.
        return (line.header && line.foldedSection == section) || lineInSection(line, section);
    });
}

}  // namespace kv::platform
