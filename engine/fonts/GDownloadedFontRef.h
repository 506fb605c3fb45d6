#pragma once
#include "engine/fonts/GDownloadedFont.h"

#include <cstdint>

// A counted handle of one GDownloadedFont: every handle holds one reference
// to its record and the last one deleted deletes the record. Each operation
// forwards to the record. A generator derives its own handle, which makes its
// own kind of record and copies itself through `clone`.
class GDownloadedFontRef {
public:
    // Holds `record` (never null), adding a reference.
    explicit GDownloadedFontRef(GDownloadedFont* record);
    // Another handle on the same record.
    GDownloadedFontRef(const GDownloadedFontRef& other);
    GDownloadedFontRef& operator=(const GDownloadedFontRef&) = delete;
    // Drops the reference; the last one deletes the record.
    virtual ~GDownloadedFontRef();

    virtual int32_t kind() const { return m_record->kind(); }
    virtual int32_t size() const { return m_record->size(); }
    virtual intptr_t value() const { return m_record->value(); }
    virtual int16_t printerId() const { return m_record->printerId(); }
    virtual int16_t glyphCount() const { return m_record->glyphCount(); }
    virtual int32_t useStamp() const { return m_record->useStamp(); }
    virtual int32_t extra() const { return m_record->extra(); }
    virtual int32_t containsCode(uint32_t code) const { return m_record->containsCode(code); }
    virtual int32_t forEachCode(int (*callback)(uint32_t code, void* userData), void* userData) const
    {
        return m_record->forEachCode(callback, userData);
    }
    virtual int32_t isNew() const { return m_record->isNew(); }
    virtual int32_t clearNew() { return m_record->clearNew(); }
    // A new handle of the generator's own class on the same record; the
    // caller owns it.
    virtual GDownloadedFontRef* clone() const = 0;
    virtual int32_t setKind(int32_t kind) { return m_record->setKind(kind); }
    virtual int32_t addSize(int32_t bytes) { return m_record->addSize(bytes); }
    virtual intptr_t setValue(intptr_t value) { return m_record->setValue(value); }
    virtual void release() { m_record->release(); }
    virtual int16_t setPrinterId(int16_t id) { return m_record->setPrinterId(id); }
    virtual int16_t addGlyphCount(int16_t count) { return m_record->addGlyphCount(count); }
    virtual int32_t setUseStamp(int32_t stamp) { return m_record->setUseStamp(stamp); }
    virtual int32_t setExtra(int32_t extra) { return m_record->setExtra(extra); }
    virtual void addCode(uint32_t code) { m_record->addCode(code); }
    virtual void removeCode(uint32_t code) { m_record->removeCode(code); }

    const RWCString* name() const { return m_record->name(); }
    void setName(const RWCString& name) { m_record->setName(name); }
    // For the generators' handles, which forward their records' own
    // operations.
    GDownloadedFont* record() const { return m_record; }

private:
    GDownloadedFont* m_record;
};
