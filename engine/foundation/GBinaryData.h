#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/foundation/MPersistentObject.h"

#include <cstdint>

// A persistent block of bytes. An owned block (allocated with new[]) is freed
// when the object is cleared, given new bytes or destroyed; a borrowed one is
// never freed. Copies and restored objects own their bytes.
class GBinaryData : public MPersistentClass<GBinaryData, MPersistentObject, ClassID::GBinaryData> {
public:
    GBinaryData() = default;
    explicit GBinaryData(const int32_t& key) : MPersistentClass(key) { }
    // Adopts `data` as it is.
    GBinaryData(uint8_t* data, uint32_t length, int32_t owned, const int32_t& key);
    GBinaryData(const GBinaryData& other);
    GBinaryData& operator=(const GBinaryData&) = delete;
    ~GBinaryData() override;

    bool isEquivalent(const MPersistentObject* other) const override;
    // Frees the bytes when owned and empties the object.
    void clear() override;

    // Frees the current bytes when owned, then adopts `data`.
    void setData(uint8_t* data, uint32_t length, int32_t owned);
    // Empties the object without freeing; the caller takes the bytes.
    uint8_t* release();
    const uint8_t* data() const { return m_data; }
    uint32_t length() const { return m_length; }
    bool isOwned() const { return m_owned != 0; }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    uint8_t* m_data = nullptr;
    uint32_t m_length = 0;
    int32_t m_owned = 0;
};

extern template class MPersistentClass<GBinaryData, MPersistentObject, ClassID::GBinaryData>;
