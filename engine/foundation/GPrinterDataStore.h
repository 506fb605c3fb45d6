#pragma once
#include "engine/foundation/GSettingsStore.h"

class GHostContext;
class GOSFactory;

// The settings store over a printer's data: every operation is the platform
// services' printer-data operation for the context. It keeps the factory that
// was active when it was made; the context is borrowed.
class GPrinterDataStore final : public GSettingsStore {
public:
    explicit GPrinterDataStore(GHostContext* context);

    [[nodiscard]] int setDWordValue(const RWWString& name, uint32_t value) override;
    [[nodiscard]] int setStringValue(const RWWString& name, const RWWString& value) override;
    [[nodiscard]] int setBinaryValue(const RWWString& name, const void* bytes, uint32_t size) override;
    [[nodiscard]] int storeObject(const RWWString& name, const MPersistentObject* object) override;
    [[nodiscard]] int storeObjectByNumber(int32_t number, const MPersistentObject* object) override;
    uint32_t dWordValue(const RWWString& name, uint32_t fallback) override;
    RWWString stringValue(const RWWString& name, const RWWString& fallback) override;
    [[nodiscard]] int binaryValue(const RWWString& name, void* buffer, uint32_t size, uint32_t& total) override;
    [[nodiscard]] MPersistentObject* loadObject(const RWWString& name) override;
    [[nodiscard]] MPersistentObject* loadObjectByNumber(int32_t number) override;

    // The value name for a number: its signed decimal text.
    static RWWString numberName(int32_t number);

private:
    GHostContext* m_context;
    GOSFactory* m_factory;
};
