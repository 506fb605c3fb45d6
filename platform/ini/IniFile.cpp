#include "platform/ini/IniFile.h"

#include "platform/text/TextConversion.h"

namespace kv::platform {

namespace {

std::string_view trim(std::string_view text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return {};
    size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

bool sameName(std::string_view a, std::string_view b) { return equalsIgnoreCase(ansiToUtf16(a), ansiToUtf16(b)); }

}  // namespace

IniFile::IniFile(std::string_view text) {
    std::string section;
    bool inSection = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        std::string_view raw = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        Line line = parseLine(std::string(raw), section, inSection);
        if (line.header) {
            section = line.section;
            inSection = true;
        }
        m_lines.push_back(std::move(line));
        pos = end == std::string_view::npos ? text.size() : end + 1;
    }
}

IniFile::Line IniFile::parseLine(std::string raw, const std::string& currentSection, bool inSection) {
    Line line;
    std::string_view text = trim(raw);
    line.section = currentSection;
    line.inSection = inSection;
    if (!text.empty() && text.front() == '[') {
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
    line.raw = std::move(raw);
    return line;
}

bool IniFile::lineInSection(const Line& line, std::string_view section) const {
    return !line.header && line.inSection && sameName(line.section, section);
}

std::string IniFile::text() const {
    std::string out;
    for (const Line& line : m_lines)
        out += line.raw + "\r\n";
    return out;
}

std::vector<std::string> IniFile::sectionNames() const {
    std::vector<std::string> names;
    for (const Line& line : m_lines) {
        if (!line.header)
            continue;
        bool seen = false;
        for (const std::string& name : names)
            seen = seen || sameName(name, line.section);
        if (!seen)
            names.push_back(line.section);
    }
    return names;
}

std::vector<std::string> IniFile::keyNames(std::string_view section) const {
    std::vector<std::string> names;
    for (const Line& line : m_lines)
        if (line.entry && lineInSection(line, section))
            names.push_back(line.key);
    return names;
}

std::vector<std::string> IniFile::sectionLines(std::string_view section) const {
    std::vector<std::string> lines;
    for (const Line& line : m_lines) {
        std::string_view text = trim(line.raw);
        if (!lineInSection(line, section) || text.empty() || text.front() == ';')
            continue;
        if (line.entry)
            lines.push_back(line.key + "=" + std::string(trim(text.substr(text.find('=') + 1))));
        else
            lines.emplace_back(text);
    }
    return lines;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
    for (const Line& line : m_lines) {
        if (!line.entry || !lineInSection(line, section) || !sameName(line.key, key))
            continue;
        std::string_view text = trim(line.raw);
        std::string_view v = trim(text.substr(text.find('=') + 1));
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        return std::string(v);
    }
    return std::nullopt;
}

void IniFile::setValue(std::string_view section, std::string_view key, std::string_view value) {
    std::string raw = std::string(key) + "=" + std::string(value);
    size_t insertAt = m_lines.size();
    bool sectionFound = false;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        Line& line = m_lines[i];
        if (line.header && sameName(line.section, section) && !sectionFound) {
            sectionFound = true;
            insertAt = i + 1;
        } else if (line.entry && lineInSection(line, section)) {
            if (sameName(line.key, key)) {
                line.raw = raw;
                return;
            }
            insertAt = i + 1;
        }
    }
    if (!sectionFound) {
        std::string name(section);
        m_lines.push_back(parseLine("[" + name + "]", name, false));
        insertAt = m_lines.size();
    }
    const Line& owner = m_lines[insertAt - 1];
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insertAt),
                   parseLine(raw, owner.section, true));
}

void IniFile::removeKey(std::string_view section, std::string_view key) {
    std::erase_if(m_lines, [&](const Line& line) {
        return line.entry && lineInSection(line, section) && sameName(line.key, key);
    });
}

void IniFile::removeSection(std::string_view section) {
    std::erase_if(m_lines, [&](const Line& line) {
        return (line.header && sameName(line.section, section)) || lineInSection(line, section);
    });
}

}  // namespace kv::platform
