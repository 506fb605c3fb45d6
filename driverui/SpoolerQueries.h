#pragma once
#include "platform/spooler/Winspool.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// The spooler's two-call answers that the driver object reads: the size
// query, then the record with its strings, in one buffer the answer owns.
namespace SpoolerQueries {

// A spooler record and the strings it points to.
template <class Record>
class Answer {
public:
    Answer() = default;
    explicit Answer(size_t size) : m_words(new (std::nothrow) uint64_t[(size + 7) / 8]), m_size(size) { }

    explicit operator bool() const { return m_words != nullptr; }
    const Record* operator->() const { return reinterpret_cast<const Record*>(m_words.get()); }
    Record* get() { return reinterpret_cast<Record*>(m_words.get()); }
    BYTE* bytes() { return reinterpret_cast<BYTE*>(m_words.get()); }
    DWORD size() const { return static_cast<DWORD>(m_size); }

private:
    std::unique_ptr<uint64_t[]> m_words;  // pointer-aligned
    size_t m_size = 0;
};

// The printer's PRINTER_INFO_2; empty when the handle gives none.
Answer<PRINTER_INFO_2W> printerInfo(HANDLE printer);
// The DRIVER_INFO_2 of the printer's driver in this machine's environment;
// empty when the handle gives none.
Answer<DRIVER_INFO_2W> driverInfo(HANDLE printer);

}  // namespace SpoolerQueries
