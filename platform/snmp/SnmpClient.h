#pragma once
#include <cstdint>
#include <string>
#include <vector>

// KVSNMP: the SNMP client library of the status bus, a facade over net-snmp.
// Each client speaks SNMPv1 over UDP to one agent, one synchronous request at
// a time; clients on different threads do not share state.

// Value types of a variable binding as the bus sees them.
enum AsnTypes : int {
    eAsn_Null = 0,         // no value (a GET binding, or a type the bus does not read)
    eAsn_Integer = 1,      // signed 32-bit
    eAsn_OctetString = 2,  // bytes, texts included
    eAsn_Bytes = 4,        // any other value carried as bytes (addresses, identifiers, opaque)
    eAsn_Unsigned = 8,     // counters, gauges, time ticks
};

// 0 for success; anything else is a failure of the request.
enum SnmpResult : int {
    eSnmp_Success = 0,
    eSnmp_BadArgument = 1,  // an identifier that is not dotted decimal, a value too long
    eSnmp_NoSession = 2,    // the agent's address did not resolve
    eSnmp_Timeout = 3,
    eSnmp_AgentError = 4,   // the agent answered with an error status
    eSnmp_WrongAnswer = 5,  // the answer named other objects than those asked for
};

// One object identifier with its value.
class CSnmpVarBind {
public:
    CSnmpVarBind() = default;
    // An identifier in dotted decimal, with or without a leading ".".
    explicit CSnmpVarBind(const char* oid);
    CSnmpVarBind(const char* oid, AsnTypes type, uint32_t integer);
    CSnmpVarBind(const char* oid, AsnTypes type, const uint8_t* value, uint32_t length);

    const std::string& GetOid() const { return m_oid; }
    AsnTypes GetType() const { return m_type; }
    int32_t GetInteger() const { return m_integer; }
    uint32_t GetLength() const { return static_cast<uint32_t>(m_bytes.size()); }
    // The bytes, followed by a zero byte that the length does not count.
    const char* GetString() const { return m_text.c_str(); }
    const uint8_t* GetValue() const { return m_bytes.data(); }

    void SetValue(AsnTypes type, int32_t integer, const uint8_t* value, uint32_t length);

private:
    std::string m_oid;
    AsnTypes m_type = eAsn_Null;
    int32_t m_integer = 0;
    std::vector<uint8_t> m_bytes;
    std::string m_text;
};

class CSnmpVarBindList {
public:
    CSnmpVarBindList() = default;
    explicit CSnmpVarBindList(const CSnmpVarBind& bind) : m_binds {bind} { }
    CSnmpVarBindList& operator=(const CSnmpVarBind& bind)
    {
        m_binds.assign(1, bind);
        return *this;
    }
    CSnmpVarBind& operator[](size_t index) { return m_binds.at(index); }
    const CSnmpVarBind& operator[](size_t index) const { return m_binds.at(index); }
    size_t Count() const { return m_binds.size(); }

private:
    std::vector<CSnmpVarBind> m_binds;
};

// A client of one agent. The agent's UDP port is the host setting SNMP_PORT
// (default 161). The read community goes with GET, the write community with
// SET. Only datagrams from the agent's address and port are taken, and only
// an answer that names the requested objects, in order.
class CSnmpClient {
public:
    CSnmpClient(const char* host, const char* readCommunity, const char* writeCommunity, uint32_t timeoutMs,
        uint32_t retries, int reserved1, int reserved2);
    ~CSnmpClient();
    CSnmpClient(const CSnmpClient&) = delete;
    CSnmpClient& operator=(const CSnmpClient&) = delete;

    // Reads every binding's value into the list.
    SnmpResult Get(CSnmpVarBindList& list);
    // Writes the bindings' values.
    SnmpResult Set(CSnmpVarBindList& list);

private:
    SnmpResult Request(int command, CSnmpVarBindList& list);

    std::string m_host;
    std::string m_readCommunity;
    std::string m_writeCommunity;
    uint32_t m_timeoutMs;
    uint32_t m_retries;
};
