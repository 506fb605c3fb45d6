/*
 * Keeps the count in the record itself: construction adds one, and the destructor that reaches
 * zero deletes the record.
 */
#include "engine/fonts/GDownloadedFontRef.h"

GDownloadedFontRef::GDownloadedFontRef(GDownloadedFont* record) : m_record(record) { ++m_record->m_references; }

GDownloadedFontRef::GDownloadedFontRef(const GDownloadedFontRef& other) : GDownloadedFontRef(other.m_record) { }

GDownloadedFontRef::~GDownloadedFontRef()
{
    if (--m_record->m_references == 0) delete m_record;
}
