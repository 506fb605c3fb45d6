#pragma once
#include "toolbox/bus/pml/CTrapNotifier.h"
#include "toolbox/bus/pml/MibTables.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

class CContext;
class CPMLObject;
class CQueryRecord;
class CStatusChannel;
class CStatusMechanism;
class CValueCodec;
class CPMLStatusEngine;

// Hands the printer traps of PML mechanisms to their engine. The engine
// detaches itself before it goes, so a trap read by a request still queued
// never reaches a destroyed engine.
class CPMLTrapNotifier final : public CTrapNotifier {
public:
    explicit CPMLTrapNotifier(CPMLStatusEngine* engine) : m_engine(engine) { }
    int IsPML() const override { return 1; }
    int OnTrap(const uint8_t* identifier, uint32_t identifierLength, uint32_t value, uint32_t valueLength) override;
    // Waits for a trap being handed over, then hands over no more.
    void Detach();

private:
    std::mutex m_lock;
    CPMLStatusEngine* m_engine;
};

// SNMP printers send no PML traps; their objects are polled.
class CSnmpTrapNotifier final : public CTrapNotifier {
public:
    int IsPML() const override { return 0; }
    int OnTrap(const uint8_t*, uint32_t, uint32_t, uint32_t) override { return 0; }
};

// The notifier for a status mechanism value: PML for 3 and 7, SNMP for 4 and
// 5, null for others.
std::unique_ptr<CTrapNotifier> CreateTrapNotifier(uint32_t mechanismType, CPMLStatusEngine* engine);

// Answers the status queries of a printer reached by PML or SNMP from the PML
// objects of its MIB table, turns object values into events of the context's
// event list, and keeps the printer traps of the trap-capable objects.
class CPMLStatusEngine {
public:
    // Builds the mechanism, codec, notifier and objects for the channel's
    // mechanism type; ok tells whether everything was made.
    CPMLStatusEngine(CContext* context, CStatusChannel* channel, bool& ok);
    ~CPMLStatusEngine();
    // The channel that owns this engine.
    CStatusChannel* Channel() const { return m_channel; }
    CPMLStatusEngine(const CPMLStatusEngine&) = delete;
    CPMLStatusEngine& operator=(const CPMLStatusEngine&) = delete;

    // 1 with the result in the record's buffer, 0 on failure.
    int QueryPrinter(CQueryRecord& record, uint32_t argument);
    // Write id 600 sets the object of row 135 to the integer at value.
    int SetValue(uint16_t writeId, const void* value, uint32_t length);
    int EnableTraps();
    int DisableTraps();
    // 1 on success; -9 when the PML trap drain fails.
    int PollForTraps();
    int OnTrap(const uint8_t* identifier, uint32_t identifierLength, uint32_t value, uint32_t valueLength);

    CStatusMechanism* Mechanism() const;
    uint32_t MibType() const { return m_mibType; }

private:
    struct Parts;

    CPMLObject* Object(uint16_t row) const;
    bool ReadValue(uint16_t row, uint32_t& value, uint8_t* type = nullptr);
    bool ReadText(uint16_t row, uint8_t* out, uint32_t size);
    int MapValueToEvents(uint16_t row, uint32_t value, bool fromTrap);
    int MapSupplyChange(uint32_t value);
    int AddEvent(uint32_t type);
    int DeleteEvent(uint32_t type);
    bool IsPMLNotifier() const;

    int QuerySupplyInfo(uint8_t* out);
    int QuerySupplyInfo2(uint8_t* out);
    int QueryHeads(uint8_t* out);
    int QueryDropVolumes(uint8_t* out);
    int QueryLegacyMedia(uint16_t id, uint8_t* out);
    int QueryHardware(uint16_t id, uint8_t* out);
    int QueryPrintJob(uint16_t id, uint8_t* out);
    int QueryPrintEngine(uint16_t id, uint8_t* out);
    int QueryTray2(uint8_t* out);
    int QueryDeviceId(uint8_t* out);
    // The near-expiry flag of a supply's part text in out (32 bytes, cut at
    // its "~"); fills the expiry date fields when given.
    int16_t ReadExpiry(uint8_t* text, uint16_t* day, uint16_t* month, uint16_t* year);

    CContext* m_context;
    CStatusChannel* m_channel;
    std::shared_ptr<Parts> m_parts;
    const MibTable* m_table = nullptr;
    uint32_t m_mibType = 256;
    std::array<std::unique_ptr<CPMLObject>, kMibRowCount> m_objects;
    std::mutex m_trapLock;  // guards m_trapList
    std::vector<CPMLObject*> m_trapList;
};
