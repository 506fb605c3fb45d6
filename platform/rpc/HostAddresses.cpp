/*
 * Turns a host name into dotted IPv4 text. resolveAddress tries three sources and takes the first
 * answer: the text as an address itself, the HOSTS setting, then the system resolver. A listed
 * name thus takes precedence over the resolver, but no entry can redirect a literal address.
 */
#include "platform/rpc/HostAddresses.h"

#include "platform/host/HostConfig.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <strings.h>

namespace kv::rpc {

namespace {

// A dotted IPv4 address in its canonical form; empty for anything else.
std::optional<std::string> dotted(const std::string& text)
{
    in_addr address {};
    if (inet_pton(AF_INET, text.c_str(), &address) != 1) return std::nullopt;
    char out[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &address, out, sizeof out)) return std::nullopt;
    return std::string(out);
}

std::optional<std::string> fromHostList(std::string_view name)
{
    const std::string list = kv::platform::HostConfig::value("HOSTS");
    size_t at = 0;
    while (at < list.size()) {
        size_t end = list.find_first_of(", \t", at);
        if (end == std::string::npos) end = list.size();
        std::string_view entry(list.data() + at, end - at);
        at = end + 1;
        size_t equals = entry.find('=');
        // Comparing the position of the equals sign with the name's length makes the match cover
        // the whole name: "db" does not match an entry for "db2", where the sign is at 3.
        if (equals == std::string_view::npos || equals != name.size()) continue;
        if (strncasecmp(entry.data(), name.data(), name.size()) != 0) continue;
        // An entry with a malformed address is passed over, and a later one for the same name may
        // still answer.
        if (std::optional<std::string> address = dotted(std::string(entry.substr(equals + 1)))) return address;
    }
    return std::nullopt;
}

std::optional<std::string> fromResolver(const std::string& name)
{
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return std::nullopt;
    char out[INET_ADDRSTRLEN] = {};
    // The cast relies on the AF_INET hint. Only the first result is used, and it must be formatted
    // before freeaddrinfo releases it.
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    bool ok = inet_ntop(AF_INET, &address->sin_addr, out, sizeof out) != nullptr;
    freeaddrinfo(found);
    return ok ? std::optional<std::string>(out) : std::nullopt;
}

}  // namespace

std::optional<std::string> resolveAddress(std::string_view name)
{
    // An embedded NUL would end the C string early, and a shorter name would be looked up.
    if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string text(name);
    if (std::optional<std::string> literal = dotted(text)) return literal;
    if (std::optional<std::string> listed = fromHostList(name)) return listed;
    return fromResolver(text);
}

}  // namespace kv::rpc
