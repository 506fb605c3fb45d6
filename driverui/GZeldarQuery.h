#pragma once
#include "engine/foundation/GDeviceQuery.h"
#include "platform/rw/RWCString.h"
#include "platform/rw/RWWString.h"
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class GAttribute;
class GAttributeComposite;
class GDriver;
class GZeldarProvider;
class MPersistentObject;

// One configuration query through the Zeldar agent. The exchange runs in the
// printer's data: a request pass writes each value the configuration can
// take as its no-answer mark (6400 for a number, empty for a text or bytes),
// the agent is woken, and a read pass turns the answers into the
// configuration's values. An answer equal to its mark is no answer.
//
// Statuses: 0 done, 1 a value could not be written or read (or no model
// information), 6 no handler for an attribute, 8 the model is not one the
// configuration lists, 602 the agent did not answer.
class GZeldarQuery final : public GDeviceQuery {
public:
    static constexpr uint16_t kDone = 0;
    static constexpr uint16_t kFailed = 1;
    static constexpr uint16_t kNoHandler = 6;
    static constexpr uint16_t kUnknownModel = 8;
    static constexpr uint16_t kNoAgent = 602;
    static constexpr uint32_t kNoAnswer = 6400;

    // Opens the driver's printer (without a driver, the printer `name`) with
    // all access (null on failure) and prepares the exchange. The provider
    // and the driver are borrowed.
    GZeldarQuery(GZeldarProvider* provider, const RWCString& registeredName, GDriver* driver, const RWWString& name);
    // Closes the printer.
    ~GZeldarQuery() override;

    // 1 when the model name read at construction is not empty.
    int isAvailable() const override;
    [[nodiscard]] uint16_t query(MPersistentObject* target, uint32_t flags) override;
    // The run on the configuration: its status.
    uint16_t run(MPersistentObject* configuration, uint32_t flag);
    // The read pass alone, over the answers the printer's data holds now:
    // its status (1 without model information).
    uint16_t readAnswers(MPersistentObject* configuration, uint32_t flag);

    // "RegistryAgentName" = "KVZELDAR", "KvrdbUpdateRequest" = 0, and the
    // model name read: 1 when both writes succeeded.
    int prepare();
    // "KvrdbUpdateRequest" = 1 and both asks of the agent: 1 when all
    // succeeded, else the request is set back to 0.
    int requestUpdate();

    // The printer-data operations: 1 on success. A number is exactly four
    // bytes of REG_DWORD; a text is UTF-16 without its terminating zero.
    int writeNumber(const std::u16string& name, uint32_t value);
    int writeText(const std::u16string& name, const std::u16string& value);
    int writeBytes(const std::u16string& name, const std::vector<uint8_t>& value);
    std::optional<uint32_t> readNumber(const std::u16string& name);
    std::optional<std::u16string> readText(const std::u16string& name);
    std::optional<std::vector<uint8_t>> readBytes(const std::u16string& name);

    HANDLE printer() const { return m_printer; }
    const RWCString& modelName() const { return m_modelName; }

    // The handlers, by their place in the table; a pass is 0 (request) or 1
    // (read).
    uint16_t dispatch(GAttribute* attribute, int pass);
    uint16_t children(GAttributeComposite& composite, int pass);
    uint16_t onModel(GAttribute* attribute, int pass);
    uint16_t onHostMemory(GAttribute* attribute, int pass);
    uint16_t onDuplexPath(GAttribute* attribute, int pass);
    uint16_t onPrinterMemory(GAttribute* attribute, int pass);
    uint16_t onCopyHandling(GAttribute* attribute, int pass);
    uint16_t onPaperHandling(GAttribute* attribute, int pass);
    uint16_t onMediaNames(GAttribute* attribute, int pass);
    uint16_t onDisks(GAttribute* attribute, int pass);
    uint16_t onHeldJobs(GAttribute* attribute, int pass);

    // The entry id of a paper-handling device's reported memory bytes: 01 then
    // 1, 2, 3 or 4 and at least one byte more give 4, 3, 5 or 2.
    static std::optional<uint16_t> entryForMemory(const std::vector<uint8_t>& bytes);
    // The input number of a tray code; none for a code without one.
    static std::optional<int> inputForTray(int16_t code);

private:
    // The configuration's range of that key as (minimum, maximum); (1, 0),
    // an empty range, without one.
    std::pair<int, int> range(int32_t key) const;

    HANDLE m_printer = nullptr;
    RWWString m_printerName;
    RWCString m_registeredName;
    MPersistentObject* m_configuration = nullptr;
    uint32_t m_flag = 0;
    RWCString m_modelName;
};
