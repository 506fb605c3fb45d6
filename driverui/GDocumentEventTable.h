#pragma once
#include "platform/win/WinTypes.h"

#include <array>
#include <cstdint>
#include <forward_list>
#include <functional>

class GLock;
class GNTPrinterInterface;

// The device contexts the document events are tracked for: from a
// CREATEDCPRE until its DELETEDC each printer handle keeps the driver
// server's handle of the driver object that serves it, so the events in
// between find that object. Sixteen buckets by handle value, at most one
// entry per printer handle. While any context is tracked the table holds a
// second load of the library's own file, so the library stays loaded.
//
// The table and that load are touched only under the table's own lock,
// never held across a call into a driver object or the driver server.
class GDocumentEventTable {
public:
    // The event's work on the driver object; its result is the event's.
    using Operation = std::function<int(GNTPrinterInterface& driver)>;

    static constexpr uint32_t kBuckets = 16;

    // `module` is the library's own, loaded again while contexts are tracked.
    explicit GDocumentEventTable(HMODULE module);
    // Forgets the entries without releasing their driver handles, and frees
    // the second load.
    ~GDocumentEventTable();
    GDocumentEventTable(const GDocumentEventTable&) = delete;
    GDocumentEventTable& operator=(const GDocumentEventTable&) = delete;

    // One document event of the printer handle; the event is compared on its
    // low 16 bits. CREATEDCPRE acquires the printer's driver object and
    // tracks it (a context tracked already gives up the object it had);
    // every other event finds the tracked one. DELETEDC, and a CREATEDCPRE
    // the object does not support or fails, end the tracking and release the
    // object.
    // -1 when no object is found or the operation throws, else the
    // operation's result.
    int dispatch(HANDLE printer, int event, const Operation& operation);

    uint32_t count() const { return m_count; }
    // The second load of the library; null while nothing is tracked.
    HMODULE selfReference() const { return m_selfReference; }

private:
    struct Entry {
        HANDLE printer;
        uint32_t driverHandle;
    };
    using Bucket = std::forward_list<Entry>;

    // The driver handle stored before, or 0 for a new entry.
    uint32_t store(HANDLE printer, uint32_t driverHandle);
    uint32_t find(HANDLE printer) const;
    void remove(HANDLE printer);
    Bucket& bucketOf(HANDLE printer);
    const Bucket& bucketOf(HANDLE printer) const;
    void lock();
    void unlock();

    HMODULE m_module;
    HMODULE m_selfReference = nullptr;
    GLock* m_lock = nullptr;
    std::array<Bucket, kBuckets> m_buckets;
    uint32_t m_count = 0;
};
