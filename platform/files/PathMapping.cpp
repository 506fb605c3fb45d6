/*
 * Translates a Windows-style name into a host path by testing its prefix and handing the remainder
 * to the helper for that form: device, UNC share, system root, drive or relative name. The helpers
 * split the remainder with components(), which settles ".." on the text alone, and then build the
 * path with join(), which looks at the disk to find existing spellings. A name that fits no form
 * or climbs above its start gives nullopt. The order of the prefix tests matters, since several
 * forms begin with a separator.
 */
#include "platform/files/PathMapping.h"

#include "platform/host/HostConfig.h"
#include "platform/host/StateRoot.h"
#include "platform/text/TextConversion.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kv::platform {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool startsWithIgnoreCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() &&
        equalsIgnoreCase(utf8ToUtf16(text.substr(0, prefix.size())), utf8ToUtf16(prefix));
}

// The components of a path below its start, with "." dropped and ".."
// applied; false when ".." would climb above the start.
bool components(std::string_view rest, std::vector<std::string>& out)
{
    size_t pos = 0;
    // The bound includes rest.size(), so an empty rest gets one pass and succeeds with no parts.
    // "a\\.\b\.." pushes a, skips the empty part and ".", pushes b and pops it, leaving just a;
    // "a\..\.." fails on the second "..".
    while (pos <= rest.size()) {
        size_t end = pos;
        while (end < rest.size() && !isSeparator(rest[end]))
            ++end;
        std::string_view part = rest.substr(pos, end - pos);
        if (part == "..") {
            if (out.empty()) return false;
            out.pop_back();
        } else if (!part.empty() && part != ".") {
            out.emplace_back(part);
        }
        pos = end + 1;
    }
    return true;
}

// `base` joined with `parts`, each part matched without regard to case
// against what already exists.
std::filesystem::path join(std::filesystem::path base, const std::vector<std::string>& parts)
{
    for (const std::string& part : parts) {
        std::filesystem::path exact = base / part;
        std::error_code error;
        // The exact spelling wins, and the folder is scanned only when that is missing. Where
        // nothing matches or the scan fails, the part stays as given, so a file yet to be created
        // still gets a path.
        if (!std::filesystem::exists(exact, error) && std::filesystem::is_directory(base, error)) {
            std::u16string wanted = utf8ToUtf16(part);
            for (std::filesystem::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
                if (equalsIgnoreCase(utf8ToUtf16(it->path().filename().string()), wanted)) {
                    exact = it->path();
                    break;
                }
            }
        }
        base = std::move(exact);
    }
    return base;
}

bool hasForbiddenCharacter(std::string_view name)
{
    // The unsigned type keeps UTF-8 bytes from 0x80 up from comparing below 0x20. Refusing '?'
    // also refuses names that start with "\\?\".
    for (unsigned char c : name)
        if (c < 0x20 || c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*') return true;
    return false;
}

std::optional<std::filesystem::path> below(const std::filesystem::path& base, std::string_view rest)
{
    // The caller has already taken off a drive's own colon, so one found here lies inside the
    // path.
    if (rest.find(':') != std::string_view::npos) return std::nullopt;
    std::vector<std::string> parts;
    if (!components(rest, parts)) return std::nullopt;
    return join(base, parts);
}

std::optional<std::filesystem::path> systemRootPath(std::string_view rest)
{
    std::vector<std::string> parts;
    if (rest.find(':') != std::string_view::npos || !components(rest, parts)) return std::nullopt;
    // Tested after ".." is applied: "\System32\..\x" has become just x and goes to the Windows
    // directory, not the system one.
    if (!parts.empty() && equalsIgnoreCase(utf8ToUtf16(parts.front()), u"System32")) {
        parts.erase(parts.begin());
        return join(HostConfig::systemDirectory(), parts);
    }
    return join(HostConfig::windowsDirectory(), parts);
}

// For parts given to join() without passing through components(): a ".." here would otherwise
// reach the path unresolved.
bool isPlainName(std::string_view part)
{
    return !part.empty() && part != "." && part != ".." && part.find(':') == std::string_view::npos;
}

std::optional<std::filesystem::path> devicePath(std::string_view name)
{
    if (!isPlainName(name) || name.find_first_of("\\/:") != std::string_view::npos) return std::nullopt;
    return join(stateRoot() / "devices", {std::string(name)});
}

// "server\share\rest": the rest may not climb above the share.
std::optional<std::filesystem::path> uncPath(std::string_view name)
{
    // npos is the largest value, so min picks the nearer separator, or npos when there is none.
    size_t serverEnd = std::min(name.find('\\'), name.find('/'));
    std::string_view server = name.substr(0, serverEnd);
    if (serverEnd == std::string_view::npos || !isPlainName(server)) return std::nullopt;
    std::string_view rest = name.substr(serverEnd + 1);
    size_t shareEnd = std::min(rest.find('\\'), rest.find('/'));
    std::string_view share = rest.substr(0, shareEnd);
    if (!isPlainName(share)) return std::nullopt;
    // Keeps the leading separator, which components() drops as an empty part. In "srv\share\..\x"
    // the ".." finds no parts to remove, so the name is refused.
    rest = shareEnd == std::string_view::npos ? std::string_view() : rest.substr(shareEnd);
    return below(join(stateRoot() / "unc", {std::string(server), std::string(share)}), rest);
}

}  // namespace

std::optional<std::filesystem::path> hostPathOf(std::string_view name)
{
    if (name.empty() || hasForbiddenCharacter(name)) return std::nullopt;
    // Must come before the UNC test, which also matches "\\.\" and would refuse "." as a server
    // name.
    if (name.size() >= 4 && isSeparator(name[0]) && isSeparator(name[1]) && name[2] == '.' && isSeparator(name[3]))
        return devicePath(name.substr(4));
    if (name.size() >= 2 && isSeparator(name[0]) && isSeparator(name[1])) return uncPath(name.substr(2));
    if (name[0] == '/') return std::filesystem::path(name);
    // "\SystemRoot" has 11 characters; the check on the next one leaves "\SystemRootX" to the
    // drive c rule below.
    if (startsWithIgnoreCase(name, "\\SystemRoot") && (name.size() == 11 || isSeparator(name[11])))
        return systemRootPath(name.substr(11));
    if (startsWithIgnoreCase(name, "%SystemRoot%")) return systemRootPath(name.substr(12));
    if (name.size() >= 2 && name[1] == ':') {
        char drive = name[0];
        if (drive >= 'A' && drive <= 'Z') drive = static_cast<char>(drive - 'A' + 'a');
        if (drive < 'a' || drive > 'z') return std::nullopt;
        // "C:\Temp\..\a.txt" becomes drives/c/a.txt under the state root. "C:a.txt" gives the same
        // path, as no current folder is kept per drive.
        return below(stateRoot() / "drives" / std::string(1, drive), name.substr(2));
    }
    if (name[0] == '\\') return below(stateRoot() / "drives" / "c", name);
    std::vector<std::string> parts;
    if (name.find(':') != std::string_view::npos || !components(name, parts)) return std::nullopt;
    // A name that cancels itself out, such as "a\..", becomes "." instead of an empty path.
    return join(parts.empty() ? std::filesystem::path(".") : std::filesystem::path(), parts);
}

std::optional<std::filesystem::path> hostPathOf(std::u16string_view name)
{
    if (name.find(u'\0') != std::u16string_view::npos) return std::nullopt;
    return hostPathOf(std::string_view(utf16ToUtf8(name)));
}

}  // namespace kv::platform
