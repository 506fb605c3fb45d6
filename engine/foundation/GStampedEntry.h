#pragma once
#include "platform/rw/RWCString.h"
#include "platform/rw/RWDate.h"
#include "platform/rw/RWTime.h"

#include <cstdint>

// A named entry stamped with the date and time it was made. It is not
// persistent.
class GStampedEntry {
public:
    // What an entry is made from.
    struct Record {
        uint32_t identifier = 0;
        uint16_t kind = 0;
        RWCString name;
        uint16_t value16 = 0;
        RWCString text;
    };

    explicit GStampedEntry(const Record& record);
    virtual ~GStampedEntry();

    void setValue(uint32_t value) { m_value = value; }

    uint32_t identifier() const { return m_identifier; }
    uint16_t kind() const { return m_kind; }
    uint32_t value() const { return m_value; }
    const RWDate& createdOn() const { return m_date; }
    const RWTime& createdAt() const { return m_time; }
    const RWCString& name() const { return m_name; }
    uint16_t value16() const { return m_value16; }
    const RWCString& text() const { return m_text; }

private:
    uint32_t m_identifier;
    uint16_t m_kind;
    uint32_t m_value = 0;
    RWDate m_date;
    RWTime m_time;
    RWCString m_name;
    uint16_t m_value16;
    RWCString m_text;
};
