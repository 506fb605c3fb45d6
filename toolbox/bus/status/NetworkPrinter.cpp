/*
 * Finds the network address behind a Windows printer port and reads or writes one printer object
 * over SNMP. FindNetworkPrinter tries the registry layouts of several port monitors in turn and
 * yields an address kind, an address and sometimes a community. Callers can hand these to
 * SnmpGetValue and SnmpSetValue, which first let adjustForKind reshape them for the client. Both
 * work synchronously, with a client made for each call, and report failure by returning 0.
 * Exceptions are caught in these three functions and do not reach the caller.
 */
#include "toolbox/bus/status/NetworkPrinter.h"

#include "platform/host/HostConfig.h"
#include "platform/registry/Registry.h"
#include "platform/snmp/SnmpClient.h"
#include "toolbox/bus/pml/PMLTypes.h"

#include <cctype>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kMonitorsKey = "System\\CurrentControlSet\\Control\\Print\\Monitors\\";
// Goes in front of short object ids; ids marked as full are used without it.
constexpr const char* kPmlPrefix = "1.3.6.1.4.1.11.2.3.9.4.2.";
constexpr uint32_t kTimeoutMs = 1000;
constexpr uint32_t kRetries = 1;

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

// An empty text passes, so networkPortName checks for 12 characters before calling this.
bool isHex(std::string_view text)
{
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Keeps empty parts and returns at least one part, even for an empty text, so callers may read
// parts[0] without a test. "a//b" split at '/' gives "a", "" and "b".
std::vector<std::string> split(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t end = text.find(separator, start);
        parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// One open registry key under HKEY_LOCAL_MACHINE.
class MonitorKey {
public:
    explicit MonitorKey(const std::string& path)
    {
        // A failed open is shown by a null key. Text and Number do not test for it, so callers
        // check IsOpen first.
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &m_key) != ERROR_SUCCESS) m_key = nullptr;
    }
    ~MonitorKey()
    {
        if (m_key) RegCloseKey(m_key);
    }
    MonitorKey(const MonitorKey&) = delete;
    MonitorKey& operator=(const MonitorKey&) = delete;

    bool IsOpen() const { return m_key != nullptr; }

    // A text of at most size bytes with its terminator.
    std::optional<std::string> Text(const char* name, DWORD size) const
    {
        // Registry texts may be stored without a terminator, so the buffer has one zero byte more
        // than the query may fill. A value longer than size makes the query fail and counts as
        // absent.
        std::vector<char> buffer(size + 1, 0);
        DWORD type = 0;
        DWORD length = size;
        if (RegQueryValueExA(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &length) !=
                ERROR_SUCCESS ||
            (type != REG_SZ && type != REG_EXPAND_SZ))
            return std::nullopt;
        return std::string(buffer.data());
    }

    std::optional<uint32_t> Number(const char* name) const
    {
        DWORD value = 0;
        DWORD type = 0;
        DWORD length = sizeof value;
        // Anything but a four-byte REG_DWORD counts as absent, so a number stored as text is not
        // converted.
        if (RegQueryValueExA(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &length) != ERROR_SUCCESS ||
            type != REG_DWORD || length != sizeof value)
            return std::nullopt;
        return value;
    }

private:
    HKEY m_key = nullptr;
};

// What one monitor step found. stop ends the search with kind even when it
// is 0.
struct Found {
    uint32_t kind = eAddress_None;
    // A step has three outcomes: no Found passes the search to the next monitor, a kind other than
    // eAddress_None ends it with success, and stop with eAddress_None ends it without a printer.
    bool stop = false;
    std::string address;
    std::string community;
};

std::string portKey(const char* monitor, const std::string& port)
{
    return std::string(kMonitorsKey) + monitor + "\\Ports\\" + port;
}

std::string communityByIndex(int index) { return SnmpReadCommunity(index); }

// Maps three evenly spaced numbers to server ports 1 to 3. With first 9100 and step 1, 9101 gives
// 2; with first 0x400C and step 0x10, 0x402C gives 3. Other numbers get the community without a
// suffix.
std::string communityByNumber(uint32_t number, uint32_t first, uint32_t step)
{
    for (int n = 1; n <= 3; ++n)
        if (number == first + step * static_cast<uint32_t>(n - 1)) return communityByIndex(n);
    return communityByIndex(0);
}

std::optional<Found> linkwardePort(const std::string& port)
{
    MonitorKey key(portKey("KV Linkwarde Port", port));
    if (!key.IsOpen()) return std::nullopt;
    std::string identifier = key.Text("KVNetworkPrinterID", 64).value_or("");
    std::optional<uint32_t> number = key.Number("PortNumber");
    // The port is known to this monitor but has no number, so the search ends rather than moving
    // on to other monitors.
    if (!number) return Found {eAddress_None, true, {}, {}};
    Found found;
    found.community = *number >= 1 && *number <= 3 ? communityByIndex(static_cast<int>(*number)) : communityByIndex(0);
    if (identifier.find("TCPIP") != std::string::npos)
        found.kind = eAddress_Ip;
    else if (identifier.find("IPX") != std::string::npos)
        found.kind = eAddress_Ipx;
    else
        return std::nullopt;
    std::vector<std::string> fields = split(identifier, ',');
    // The address is the second field: "TCPIP,host1" gives "host1". Without a comma it is empty,
    // though the kind is still reported.
    found.address = fields.size() > 1 ? fields[1] : std::string();
    return found;
}

std::optional<Found> tcpipPort(const char* monitor, const std::string& port)
{
    MonitorKey key(portKey(monitor, port));
    if (!key.IsOpen()) return std::nullopt;
    Found found;
    // A host name takes precedence over the stored IP address, and a missing name is treated like
    // an empty one.
    std::string host = key.Text("HostName", 128).value_or("");
    if (!host.empty()) {
        found.kind = eAddress_Host;
        found.address = host;
    } else {
        std::optional<std::string> ip = key.Text("IPAddress", 128);
        if (!ip) return Found {eAddress_None, true, {}, {}};
        found.kind = eAddress_Ip;
        found.address = *ip;
    }
    found.stop = true;
    std::optional<uint32_t> number = key.Number("PortNumber");
    // Without a number the community stays empty, and FindNetworkPrinter then leaves the caller's
    // community buffer alone.
    if (number) found.community = communityByNumber(*number, 9100, 1);
    return found;
}

std::optional<Found> ipxPort(const std::string& port)
{
    MonitorKey key(portKey("KV Standard IPX/SPX Port", port));
    if (!key.IsOpen()) return std::nullopt;
    std::string hardware = key.Text("HWAddress", 128).value_or("");
    if (hardware.empty()) return Found {eAddress_None, true, {}, {}};
    std::optional<std::string> network = key.Text("NetNum", 10);
    // Only a network number that is present but empty ends the search; a missing one is accepted
    // and leaves nothing before the dot in the address.
    if (network && network->empty()) return Found {eAddress_None, true, {}, {}};
    std::optional<uint32_t> socket = key.Number("PortNumber");
    if (!socket) return Found {eAddress_None, true, {}, {}};
    return Found {eAddress_Ipx, true, network.value_or("") + "." + hardware, communityByNumber(*socket, 0x400C, 0x10)};
}

// The value must be the hardware address as 12 hexadecimal digits.
std::optional<Found> networkPortName(const std::string& port)
{
    // This monitor keeps its ports as values of one shared key, named by port, where the other
    // steps open a key for each port.
    MonitorKey key(std::string(kMonitorsKey) + "Korvane Network Port\\Portnames");
    if (!key.IsOpen()) return std::nullopt;
    std::optional<std::string> value = key.Text(port.c_str(), 64);
    if (!value || value->size() != 12 || !isHex(*value)) return std::nullopt;
    std::string address;
    // Puts a colon between the pairs, so "0123456789AB" becomes "01:23:45:67:89:AB", 17 characters
    // long. adjustForKind takes the colons out again before a request.
    for (size_t i = 0; i < 12; i += 2) {
        if (i) address += ':';
        address += value->substr(i, 2);
    }
    return Found {eAddress_Mac, true, address, {}};
}

std::optional<Found> internetPort(const std::string& port)
{
    MonitorKey key(portKey("KV Internet Printer Connection Port", port));
    if (!key.IsOpen()) return std::nullopt;
    std::optional<std::string> url = key.Text("URL", 64);
    if (!url) return std::nullopt;
    std::string_view rest = *url;
    if (size_t slashes = rest.find("//"); slashes != std::string_view::npos) rest.remove_prefix(slashes + 2);
    std::vector<std::string> parts = split(rest, '/');
    Found found {eAddress_Ip, true, parts[0], {}};
    if (parts.size() > 1 && equalsNoCase(parts[1], "ipp")) {
        // "/ipp" alone, or with nothing after its slash, means the community without a suffix;
        // "/ipp/port2" picks the one for server port 2. Other paths leave the community empty.
        if (parts.size() == 2 || parts[2].empty()) found.community = communityByIndex(0);
        for (int n = 1; n <= 3 && parts.size() > 2; ++n)
            if (equalsNoCase(parts[2], "port" + std::to_string(n))) found.community = communityByIndex(n);
    }
    return found;
}

std::optional<Found> lprPort(const std::string& port)
{
    MonitorKey key(portKey("LPR Port", port));
    if (!key.IsOpen()) return std::nullopt;
    // The key only proves that the port exists; address and queue come from the port name itself.
    // "host1:RAW2" gives the address "host1" and the community for server port 2, while plain
    // "RAW" gives the one without a suffix.
    std::vector<std::string> parts = split(port, ':');
    Found found {eAddress_Ip, true, parts[0], {}};
    if (parts.size() > 1) {
        if (equalsNoCase(parts[1], "RAW")) found.community = communityByIndex(0);
        for (int n = 1; n <= 3; ++n)
            if (equalsNoCase(parts[1], "RAW" + std::to_string(n))) found.community = communityByIndex(n);
    }
    return found;
}

void copyText(char* out, size_t size, const std::string& text)
{
    // Cuts a text that is too long and terminates it either way. With size 4, "abcdef" is stored
    // as "abc". The size must be at least 1.
    size_t length = text.size() < size ? text.size() : size - 1;
    std::memcpy(out, text.data(), length);
    out[length] = 0;
}

// The address and community as the client needs them for the kind.
void adjustForKind(uint32_t kind, std::string& address, std::string& community, bool reading)
{
    if (kind == eAddress_Ipx) {
        // Only the first colon changes, the one that can stand between network and node.
        if (size_t colon = address.find(':'); colon != std::string::npos) address[colon] = '.';
        // A suffix starting with 1 is cut off for IPX: "name.1" becomes "name", while "name.2"
        // stays.
        if (size_t dot = community.find('.');
            dot != std::string::npos && dot + 1 < community.size() && community[dot + 1] == '1')
            community.resize(dot);
    } else if (kind == eAddress_Mac) {
        std::erase(address, ':');
        // Twelve digits without a network number get one in front, which makes 21 characters. An
        // address that already carries one is longer than 17 and is left alone, so it is not
        // prefixed twice.
        if (address.size() <= 17) address = "00000001." + address;
        if (community.empty()) community = SnmpReadCommunity();
    } else if (kind == eAddress_IpxNode && reading) {
        if (address.find('.') == std::string::npos && isHex(address)) address = "00000001." + address;
    }
}

std::string objectIdText(const char* objectId, bool fullId)
{
    // A short id is completed with the prefix and the instance ".0": "1.1.2" becomes
    // ".1.3.6.1.4.1.11.2.3.9.4.2.1.1.2.0". A full id only gets the leading dot, so it must contain
    // its own instance.
    return fullId ? std::string(".") + objectId : std::string(".") + kPmlPrefix + objectId + ".0";
}

bool isPrintable(const uint8_t* value, uint32_t length)
{
    for (uint32_t i = 0; i < length; ++i)
        if (value[i] < 0x20 || value[i] > 0x7E) return false;
    return true;
}

}  // namespace

// The configuration is asked on each call and a fixed text fills in for an empty value. Server
// ports 1 to 3 add a suffix, so 2 gives the base followed by ".2"; other numbers return the base
// alone.
std::string SnmpReadCommunity(int serverPort)
{
    std::string base = kv::platform::HostConfig::value("SNMP_READ_COMMUNITY");
    if (base.empty()) base = "marble";
    return serverPort >= 1 && serverPort <= 3 ? base + "." + std::to_string(serverPort) : base;
}

std::string SnmpWriteCommunity()
{
    std::string community = kv::platform::HostConfig::value("SNMP_WRITE_COMMUNITY");
    return community.empty() ? std::string("tangerow") : community;
}

// Writes the outputs only when a printer is found, so they must not be read after eAddress_None.
// The buffers must hold kNetworkAddressSize and kCommunitySize bytes.
uint32_t FindNetworkPrinter(const char* portName, char* address, char* community)
{
    if (!portName || !address || !community) return eAddress_None;
    std::string port = portName;
    if (port.starts_with("\\\\") || startsWithNoCase(port, "LPT"))
        return FindNovellPrinterAddress(portName, address, community);
    // The name becomes part of a registry path, so separators and ".." are refused to keep the
    // lookup below the monitor's own key.
    if (port.empty() || port.find_first_of("\\/") != std::string::npos || port.find("..") != std::string::npos)
        return eAddress_None;
    try {
        using Step = std::optional<Found> (*)(const std::string&);
        // The order decides which monitor wins when several know the same port name, because the
        // first conclusive step ends the search.
        const Step steps[] = {
            linkwardePort,
            [](const std::string& p) { return tcpipPort("KV Standard TCP/IP Port", p); },
            ipxPort,
            [](const std::string& p) { return tcpipPort("Standard TCP/IP Port", p); },
            ipxPort,
            networkPortName,
            internetPort,
            lprPort,
        };
        for (Step step : steps) {
            std::optional<Found> found = step(port);
            if (!found || (!found->stop && found->kind == eAddress_None)) continue;
            if (found->kind != eAddress_None) {
                copyText(address, kNetworkAddressSize, found->address);
                // An empty community leaves the caller's buffer untouched, so the caller should
                // initialize it to tell whether one was found.
                if (!found->community.empty()) copyText(community, kCommunitySize, found->community);
            }
            return found->kind;
        }
    } catch (...) { }
    return eAddress_None;
}

uint32_t FindNovellPrinterAddress(const char*, char*, char*) { return eAddress_None; }

// Returns 1 with the value as bytes followed by zeros, its length and its kind. Integers arrive
// twice, as a number in integer and as decimal text in value: 42 gives "42" with length 2. Once
// the null checks have passed, the outputs are cleared before the request, so a refused request
// leaves them empty.
int SnmpGetValue(const char* address, const char* community, uint32_t addressKind, const char* objectId, int fullId,
    char* value, uint32_t capacity, uint32_t* length, int32_t* integer, uint32_t* valueKind)
{
    if (!address || !community || !objectId || !value || capacity == 0 || !length || !integer || !valueKind) return 0;
    try {
        std::string host = address;
        std::string readCommunity = community;
        adjustForKind(addressKind, host, readCommunity, true);
        std::memset(value, 0, capacity);
        *length = 0;
        *integer = 0;
        *valueKind = eSnmpValue_Other;
        if (std::strlen(objectId) > kMaxObjectIdText || addressKind == eAddress_None) return 0;
        std::string oid = objectIdText(objectId, fullId != 0);

        CSnmpClient client(
            host.c_str(), readCommunity.c_str(), SnmpWriteCommunity().c_str(), kTimeoutMs, kRetries, 0, 0);
        CSnmpVarBindList list(CSnmpVarBind(oid.c_str()));
        if (client.Get(list) != eSnmp_Success) return 0;
        // Each entry overwrites the outputs of the one before, so the last one in the list is what
        // the caller sees.
        for (size_t i = 0; i < list.Count(); ++i) {
            const CSnmpVarBind& bind = list[i];
            const uint8_t* bytes = bind.GetValue();
            uint32_t count = bind.GetLength();
            uint32_t kind = eSnmpValue_Other;
            // Declared outside the switch because bytes may point into it until the copy below.
            std::string digits;
            switch (bind.GetType()) {
            case eAsn_Integer:
            case eAsn_Unsigned:
                kind = eSnmpValue_Integer;
                *integer = bind.GetInteger();
                digits = std::to_string(bind.GetInteger());
                bytes = reinterpret_cast<const uint8_t*>(digits.data());
                count = static_cast<uint32_t>(digits.size());
                break;
            case eAsn_OctetString:
                kind = eSnmpValue_Text;
                // Text under a short id starts with the symbol set, whose two bytes are removed. A
                // string without them is reported as eSnmpValue_Bytes, so the caller can tell raw
                // data from text. Under a full id the string is passed on whole as text.
                if (!fullId && count >= 2 && bytes[0] == kPMLSymbolSet[0] && bytes[1] == kPMLSymbolSet[1]) {
                    bytes += 2;
                    count -= 2;
                } else if (!fullId) {
                    kind = eSnmpValue_Bytes;
                }
                break;
            case eAsn_Bytes:
                kind = eSnmpValue_Text;
                break;
            default:
                count = 0;
                break;
            }
            // Equal is already too much, because one zero byte must remain after the data: a
            // capacity of 64 holds at most 63 bytes.
            if (count >= capacity) return 0;
            std::memset(value, 0, capacity);
            if (count) std::memcpy(value, bytes, count);
            *length = count;
            *valueKind = kind;
        }
        return 1;
    } catch (...) {
        return 0;
    }
}

// Sends one integer or octet string and returns 1 when the client reports success. The caller
// supplies the read community; the write community comes from the configuration.
int SnmpSetValue(const char* address, const char* community, uint32_t addressKind, const char* objectId, int fullId,
    const uint8_t* value, uint32_t length, int32_t integer, uint32_t valueKind)
{
    if (!address || !community || !objectId) return 0;
    try {
        std::string host = address;
        std::string readCommunity = community;
        adjustForKind(addressKind, host, readCommunity, false);
        if (std::strlen(objectId) > kMaxObjectIdText || length > kMaxSnmpSetValue) return 0;
        if (addressKind == eAddress_None) return 0;
        std::string oid = objectIdText(objectId, fullId != 0);

        CSnmpVarBind bind;
        if (valueKind == eSnmpValue_Integer) {
            bind = CSnmpVarBind(oid.c_str(), eAsn_Integer, static_cast<uint32_t>(integer));
        } else if ((valueKind == eSnmpValue_Text || valueKind == eSnmpValue_Bytes) && (value || length == 0)) {
            std::vector<uint8_t> bytes;
            // Printable throughout means no zero byte inside the length either.
            bool text = valueKind == eSnmpValue_Text && value && isPrintable(value, length);
            // Marks printable text under a short id the way SnmpGetValue expects it, so that it
            // reads back as text. Text with other characters goes out unmarked, as raw bytes do.
            if (!fullId && text) bytes.assign(std::begin(kPMLSymbolSet), std::end(kPMLSymbolSet));
            if (length) bytes.insert(bytes.end(), value, value + length);
            bind = CSnmpVarBind(oid.c_str(), eAsn_OctetString, bytes.data(), static_cast<uint32_t>(bytes.size()));
        } else {
            // Reached for other value kinds and for a null value with a length, before a client is
            // made, so nothing is sent.
            return 0;
        }
        CSnmpClient client(
            host.c_str(), readCommunity.c_str(), SnmpWriteCommunity().c_str(), kTimeoutMs, kRetries, 0, 0);
        CSnmpVarBindList list(bind);
        return client.Set(list) == eSnmp_Success ? 1 : 0;
    } catch (...) {
        return 0;
    }
}
