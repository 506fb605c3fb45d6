#pragma once
#include "platform/rw/RWWString.h"

#include <cstdint>

class MPersistentObject;

// A store of named values: 32-bit numbers, strings, byte blocks and stored
// objects. Writes answer 1 or 0; reads answer the caller's default (or 0 and
// null) when the value is missing or of another type. The by-number
// operations name the value by the number's signed decimal text.
class GSettingsStore {
public:
    virtual ~GSettingsStore() = default;
    [[nodiscard]] virtual int setDWordValue(const RWWString& name, uint32_t value) = 0;
    [[nodiscard]] virtual int setStringValue(const RWWString& name, const RWWString& value) = 0;
    [[nodiscard]] virtual int setBinaryValue(const RWWString& name, const void* bytes, uint32_t size) = 0;
    [[nodiscard]] virtual int storeObject(const RWWString& name, const MPersistentObject* object) = 0;
    [[nodiscard]] virtual int storeObjectByNumber(int32_t number, const MPersistentObject* object) = 0;
    virtual uint32_t dWordValue(const RWWString& name, uint32_t fallback) = 0;
    virtual RWWString stringValue(const RWWString& name, const RWWString& fallback) = 0;
    // As GOSFactory::binaryData.
    [[nodiscard]] virtual int binaryValue(const RWWString& name, void* buffer, uint32_t size, uint32_t& total) = 0;
    // The caller owns the object.
    [[nodiscard]] virtual MPersistentObject* loadObject(const RWWString& name) = 0;
    [[nodiscard]] virtual MPersistentObject* loadObjectByNumber(int32_t number) = 0;
};
