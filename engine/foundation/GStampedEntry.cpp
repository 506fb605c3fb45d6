/*
 * Copies a record into an entry and stamps it during construction; the 32-bit value stays 0 until
 * setValue().
 */
#include "engine/foundation/GStampedEntry.h"

GStampedEntry::GStampedEntry(const Record& record)
    : m_identifier(record.identifier),
      m_kind(record.kind),
      m_date(RWDate::currentDate()),
      m_time(RWTime::currentTime()),
      m_name(record.name),
      m_value16(record.value16),
      m_text(record.text)
{ }

GStampedEntry::~GStampedEntry() = default;
