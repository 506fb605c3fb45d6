/*
 * Sends SNMP version 1 get and set requests to one agent and waits for the answer. Get and Set
 * both go through Request, which turns the list of bindings into a PDU, opens a connected UDP
 * session for this one exchange, and closes it again. The answer is checked against the names
 * asked for before any value is copied back, so a failed call leaves the list as it was. Much of
 * the care here is about who frees the PDU and the transport at each step.
 */
#include "platform/snmp/SnmpClient.h"

#include "platform/host/HostConfig.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/library/snmpIPBaseDomain.h>
#include <net-snmp/library/snmpUDPDomain.h>

#include <cstring>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// Values longer than a PML value never travel.
constexpr size_t kMaxValueLength = 1024;

// The agent's IPv4 address and UDP port; false when the host does not
// resolve. The library's transport registry and configuration are not used:
// the bus reads no configuration, no persistent state and no MIB files.
bool agentAddress(const std::string& host, const std::string& port, sockaddr_in& address)
{
    // AF_INET limits the results to IPv4, which is why the copy below may take a whole
    // sockaddr_in. Only the first result is used.
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found) return false;
    std::memcpy(&address, found->ai_addr, sizeof address);
    freeaddrinfo(found);
    return true;
}

// Dotted decimal, with or without a leading "."; false for anything else.
bool parseOid(const std::string& text, oid* out, size_t& length)
{
    size_t count = 0;
    const char* p = text.c_str();
    if (*p == '.') ++p;
    if (!*p) return false;
    while (*p) {
        // Also catches an empty part, as in "1..3", because the second dot is not a digit. The
        // count test keeps the write below within the caller's MAX_OID_LEN entries.
        if (*p < '0' || *p > '9' || count == MAX_OID_LEN) return false;
        unsigned long value = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + static_cast<unsigned long>(*p - '0');
            // Tested after each digit, so value is at most 0xFFFFFFFF before the next
            // multiplication and cannot wrap a 64-bit unsigned long. ".1.3.6" gives 1, 3, 6 and a
            // length of 3.
            if (value > 0xFFFFFFFFul) return false;
            ++p;
        }
        out[count++] = value;
        if (*p == '.') {
            ++p;
            // A dot must be followed by another part, so "1.3." is refused.
            if (!*p) return false;
        } else if (*p) {
            return false;
        }
    }
    length = count;
    return true;
}

// Folds the library's type tags into the few kinds a binding knows. A tag not listed becomes
// eAsn_Null, and readValue then stores no value.
AsnTypes typeOf(u_char type)
{
    switch (type) {
    case ASN_INTEGER:
        return eAsn_Integer;
    case ASN_COUNTER:
    case ASN_GAUGE:
    case ASN_TIMETICKS:
    case ASN_UINTEGER:
        return eAsn_Unsigned;
    case ASN_OCTET_STR:
        return eAsn_OctetString;
    case ASN_IPADDRESS:
    case ASN_OPAQUE:
    case ASN_OBJECT_ID:
        return eAsn_Bytes;
    default:
        return eAsn_Null;
    }
}

void readValue(const netsnmp_variable_list& var, CSnmpVarBind& bind)
{
    AsnTypes type = typeOf(var.type);
    switch (type) {
    case eAsn_Integer:
    case eAsn_Unsigned:
        // The number is kept in 32 bits, so a gauge of 4294967295 is stored as -1; the type
        // eAsn_Unsigned tells the reader to take the same bits as unsigned.
        bind.SetValue(type, var.val.integer ? static_cast<int32_t>(*var.val.integer) : 0, nullptr, 0);
        break;
    case eAsn_OctetString:
    case eAsn_Bytes: {
        // Longer values are cut to the limit, not refused. For an object ID these are the bytes of
        // the library's own array of numbers, not dotted text.
        size_t length = var.val_len > kMaxValueLength ? kMaxValueLength : var.val_len;
        bind.SetValue(type, 0, var.val.string, static_cast<uint32_t>(length));
        break;
    }
    default:
        bind.SetValue(eAsn_Null, 0, nullptr, 0);
        break;
    }
}

// Whether a binding of the answer names the object asked for.
bool namesObject(const netsnmp_variable_list& var, const oid* name, size_t length)
{
    return var.name && var.name_length == length && snmp_oid_compare(var.name, var.name_length, name, length) == 0;
}

std::string agentPort()
{
    std::string port = kv::platform::HostConfig::value("SNMP_PORT");
    // 161 is the standard port of SNMP agents.
    return port.empty() ? std::string("161") : port;
}

}  // namespace

CSnmpVarBind::CSnmpVarBind(const char* oid) : m_oid(oid ? oid : "") { }

CSnmpVarBind::CSnmpVarBind(const char* oid, AsnTypes type, uint32_t integer) : m_oid(oid ? oid : "")
{
    SetValue(type, static_cast<int32_t>(integer), nullptr, 0);
}

CSnmpVarBind::CSnmpVarBind(const char* oid, AsnTypes type, const uint8_t* value, uint32_t length)
    : m_oid(oid ? oid : "")
{
    // A null pointer makes the length 0, whatever the caller passed.
    SetValue(type, 0, value, value ? length : 0);
}

// Replaces the whole value: a null pointer clears the bytes, so nothing of an earlier string stays
// beside a new number. m_text repeats m_bytes as characters, zero bytes included, and must change
// together with it.
void CSnmpVarBind::SetValue(AsnTypes type, int32_t integer, const uint8_t* value, uint32_t length)
{
    m_type = type;
    m_integer = integer;
    if (value)
        m_bytes.assign(value, value + length);
    else
        m_bytes.clear();
    m_text.assign(m_bytes.begin(), m_bytes.end());
}

// Only stores the settings; no socket is opened until a request. A null host becomes an empty one,
// which Request answers with eSnmp_BadArgument. The last two arguments are ignored.
CSnmpClient::CSnmpClient(const char* host, const char* readCommunity, const char* writeCommunity, uint32_t timeoutMs,
    uint32_t retries, int, int)
    : m_host(host ? host : ""),
      m_readCommunity(readCommunity ? readCommunity : ""),
      m_writeCommunity(writeCommunity ? writeCommunity : ""),
      m_timeoutMs(timeoutMs),
      m_retries(retries)
{ }

CSnmpClient::~CSnmpClient() = default;

SnmpResult CSnmpClient::Get(CSnmpVarBindList& list) { return Request(SNMP_MSG_GET, list); }

SnmpResult CSnmpClient::Set(CSnmpVarBindList& list) { return Request(SNMP_MSG_SET, list); }

SnmpResult CSnmpClient::Request(int command, CSnmpVarBindList& list)
{
    if (m_host.empty() || list.Count() == 0) return eSnmp_BadArgument;
    // The library sets itself up on its first session; that is done once,
    // before clients on several threads use it.
    static std::once_flag initialised;
    std::call_once(initialised, [] {
        netsnmp_session first;
        snmp_sess_init(&first);
    });
    // The PDU belongs to this function until it is sent, so each early return below has to free
    // it.
    netsnmp_pdu* pdu = snmp_pdu_create(command);
    if (!pdu) return eSnmp_BadArgument;
    // Keeps the parsed names for checking the answer, since the PDU is given away when it is sent.
    std::vector<std::vector<oid>> names(list.Count());
    for (size_t i = 0; i < list.Count(); ++i) {
        const CSnmpVarBind& bind = list[i];
        oid name[MAX_OID_LEN];
        size_t nameLength = 0;
        if (!parseOid(bind.GetOid(), name, nameLength) || bind.GetLength() > kMaxValueLength) {
            snmp_free_pdu(pdu);
            return eSnmp_BadArgument;
        }
        names[i].assign(name, name + nameLength);
        if (command == SNMP_MSG_GET) {
            snmp_add_null_var(pdu, name, nameLength);
        } else if (bind.GetType() == eAsn_Integer || bind.GetType() == eAsn_Unsigned) {
            // Both number types travel as ASN_INTEGER. The library reads such a value through a
            // pointer to long, hence the local copy and its size.
            long value = bind.GetInteger();
            snmp_pdu_add_variable(pdu, name, nameLength, ASN_INTEGER, &value, sizeof value);
        } else {
            // Every other type, eAsn_Null included, is sent as an octet string.
            snmp_pdu_add_variable(pdu, name, nameLength, ASN_OCTET_STR, bind.GetValue(), bind.GetLength());
        }
    }

    const std::string& community = command == SNMP_MSG_GET ? m_readCommunity : m_writeCommunity;
    netsnmp_ep endpoint {};
    if (!agentAddress(m_host, agentPort(), endpoint.a.sin)) {
        snmp_free_pdu(pdu);
        return eSnmp_NoSession;
    }
    // The 0 marks the endpoint as the remote address, not one to listen on.
    netsnmp_transport* transport = netsnmp_udp_transport(&endpoint, 0);
    if (!transport) {
        snmp_free_pdu(pdu);
        return eSnmp_NoSession;
    }
    // Connected to the agent, the socket takes datagrams from its address and
    // port only: no other sender can slip an answer in.
    if (::connect(transport->sock, reinterpret_cast<const sockaddr*>(&endpoint.a.sin), sizeof endpoint.a.sin) != 0) {
        netsnmp_transport_free(transport);
        snmp_free_pdu(pdu);
        return eSnmp_NoSession;
    }
    netsnmp_session settings;
    snmp_sess_init(&settings);
    settings.version = SNMP_VERSION_1;
    // The cast only satisfies the field's type; the library makes its own copy of the community
    // when the session is added.
    settings.community = reinterpret_cast<u_char*>(const_cast<char*>(community.c_str()));
    settings.community_len = community.size();
    // The library counts in microseconds: 500 ms becomes 500000.
    settings.timeout = static_cast<long>(m_timeoutMs) * 1000;
    settings.retries = static_cast<int>(m_retries);
    // Owns the transport from here, also when it fails.
    void* session = snmp_sess_add(&settings, transport, nullptr, nullptr);
    // Just the PDU is left to free here.
    if (!session) {
        snmp_free_pdu(pdu);
        return eSnmp_NoSession;
    }
    netsnmp_pdu* response = nullptr;
    // Blocks until an answer, an error or the last timeout. The library takes over the PDU, also
    // when sending fails, so it must not be freed after this.
    int status = snmp_sess_synch_response(session, pdu, &response);
    SnmpResult result = eSnmp_Success;
    if (status == STAT_TIMEOUT) {
        result = eSnmp_Timeout;
    } else if (status != STAT_SUCCESS || !response || response->errstat != SNMP_ERR_NOERROR) {
        result = eSnmp_AgentError;
    } else {
        // The answer must name the objects asked for, in their order, and no others.
        size_t index = 0;
        const netsnmp_variable_list* var = response->variables;
        for (; var && index < list.Count(); var = var->next_variable, ++index)
            if (!namesObject(*var, names[index].data(), names[index].size())) break;
        // A wrong name or a surplus binding leaves var set; a short answer leaves index behind, as
        // with 2 of 3 names returned, where var is null but index is 2.
        if (var || index != list.Count()) {
            result = eSnmp_WrongAnswer;
        } else if (command == SNMP_MSG_GET) {
            // Values are read in a second pass, after all names have matched, so a partly wrong
            // answer changes nothing in the list. A set only has its names checked.
            index = 0;
            for (var = response->variables; var; var = var->next_variable, ++index)
                readValue(*var, list[index]);
        }
    }
    // Freed only now because the values were copied out of it. Closing the session also closes its
    // transport and socket.
    if (response) snmp_free_pdu(response);
    snmp_sess_close(session);
    return result;
}
