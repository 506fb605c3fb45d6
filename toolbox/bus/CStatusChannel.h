#pragma once

#include <cstdint>
#include <memory>

class CContext;
class CPMLStatusEngine;
class CQueryRecord;
class CRemoteMechanism;
struct DiscoverInfo;

// How a connected context reaches its printer for status queries, object
// writes and traps. One per connected context; operations answer non-zero
// for success.
class CStatusChannel {
public:
    CStatusChannel(CContext* context, uint32_t mechanismType) : m_mechanismType(mechanismType), m_context(context) { }
    virtual ~CStatusChannel() = default;
    CStatusChannel(const CStatusChannel&) = delete;
    CStatusChannel& operator=(const CStatusChannel&) = delete;

    virtual int QueryPrinter(CQueryRecord& record, uint32_t argument) = 0;
    virtual int SetValue(uint16_t writeId, const void* value, uint32_t length) = 0;
    virtual int PollForTraps() = 0;
    virtual int EnableTraps() = 0;
    virtual int DisableTraps() = 0;
    virtual int ResetIO() = 0;
    CContext* GetContext() const { return m_context; }
    uint32_t GetMechanismType() const { return m_mechanismType; }

private:
    uint32_t m_mechanismType;
    CContext* m_context;
};

// A printer whose status cannot be read: every operation fails.
class CInertStatusChannel final : public CStatusChannel {
public:
    using CStatusChannel::CStatusChannel;
    int QueryPrinter(CQueryRecord&, uint32_t) override { return 0; }
    int SetValue(uint16_t, const void*, uint32_t) override { return 0; }
    int PollForTraps() override { return 0; }
    int EnableTraps() override { return 0; }
    int DisableTraps() override { return 0; }
    int ResetIO() override { return 0; }
};

// A printer reached by PML (local port, DOT4) or SNMP, through its PML status
// engine; without an engine (it could not be built) every operation fails.
class CLocalStatusChannel final : public CStatusChannel {
public:
    CLocalStatusChannel(CContext* context, uint32_t mechanismType);
    ~CLocalStatusChannel() override;
    int QueryPrinter(CQueryRecord& record, uint32_t argument) override;
    int SetValue(uint16_t writeId, const void* value, uint32_t length) override;
    int PollForTraps() override;
    int EnableTraps() override;
    int DisableTraps() override;
    int ResetIO() override;
    CPMLStatusEngine* Engine() const { return m_engine.get(); }

private:
    std::unique_ptr<CPMLStatusEngine> m_engine;
    int m_trapsEnabled = 0;
};

// The bus of another machine that shares the printer, reached through a
// remote mechanism: queries run on that bus for the printer it shares, and
// trap registrations ask it to send this bus its event changes.
class CRemoteStatusChannel final : public CStatusChannel {
public:
    // A mechanism for the record's remote host over its detected protocol.
    CRemoteStatusChannel(CContext* context, const DiscoverInfo& discover);
    ~CRemoteStatusChannel() override;
    int QueryPrinter(CQueryRecord& record, uint32_t argument) override;
    int SetValue(uint16_t, const void*, uint32_t) override { return 0; }
    int PollForTraps() override { return 1; }
    int EnableTraps() override;
    int DisableTraps() override;
    int ResetIO() override { return 0; }

private:
    // Registers (1) or removes (0) this machine with the other bus for the
    // printer's events; 1 when that bus answered success.
    int RemoteTrapRequest(int enable);

    std::shared_ptr<CRemoteMechanism> m_mechanism;
    int m_trapsEnabled = 0;
};

// The channel for the discovery record's status mechanism; null when either
// argument is null.
std::unique_ptr<CStatusChannel> CreateStatusChannel(CContext* context, const DiscoverInfo* discover);
