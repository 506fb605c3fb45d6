#pragma once
#include "engine/foundation/GSettingsStore.h"
#include "platform/rw/RWWString.h"

#include <cstdint>
#include <memory>
#include <string>

class MPersistentObject;
class RWBTreeOnDisk;
class RWFileManager;

// Named values kept in a file of their own: one block per value, holding one
// stored object, found through a B-tree of 48-byte raw keys. A name key holds
// the name's first 24 UTF-16LE characters; a number key its signed decimal
// text as narrow characters, so the two never meet.
//
// Several processes may share the file. Every operation holds the file's
// lock (an flock of the file itself), puts back what a writer that died left
// half done, and reads the file afresh; every change is one update of the
// file (RWFile::beginUpdate), so that a writer dying at any point costs at
// most the value it was writing, and a store that fails keeps the value that
// was there. Opening checks the whole structure (free list, B-tree, value
// blocks) and refuses a damaged file, with the reason in lastError().
class GSettingsDatabase : public GSettingsStore {
public:
    GSettingsDatabase();
    explicit GSettingsDatabase(const RWWString& name);
    ~GSettingsDatabase() override;
    GSettingsDatabase(const GSettingsDatabase&) = delete;
    GSettingsDatabase& operator=(const GSettingsDatabase&) = delete;

    // Opens or creates the file; 1 on success, else 0 with the database closed
    // and the reason in lastError().
    [[nodiscard]] int open(const RWWString& name);
    int close();
    bool isOpen() const { return m_manager != nullptr; }
    RWWString fileName() const;
    // Why the last open or operation failed; empty after a success.
    const std::string& lastError() const { return m_error; }

    // The set operations answer 1 when the value was stored.
    [[nodiscard]] int setDWordValue(const RWWString& name, uint32_t value) override;
    [[nodiscard]] int setStringValue(const RWWString& name, const RWWString& value) override;
    [[nodiscard]] int setBinaryValue(const RWWString& name, const void* bytes, uint32_t size) override;
    [[nodiscard]] int storeObject(const RWWString& name, const MPersistentObject* object) override;
    [[nodiscard]] int storeObjectByNumber(int32_t number, const MPersistentObject* object) override;
    uint32_t dWordValue(const RWWString& name, uint32_t fallback) override;
    RWWString stringValue(const RWWString& name, const RWWString& fallback) override;
    // Copies the bytes when `buffer` is null or large enough; `total` gets the
    // stored length. 0 for a missing value or a buffer too small.
    [[nodiscard]] int binaryValue(const RWWString& name, void* buffer, uint32_t size, uint32_t& total) override;
    // The stored object (the caller owns it), or null.
    [[nodiscard]] MPersistentObject* loadObject(const RWWString& name) override;
    [[nodiscard]] MPersistentObject* loadObjectByNumber(int32_t number) override;

    static constexpr unsigned kKeyLength = 48;
    static std::string nameKey(const RWWString& name);
    static std::string numberKey(int32_t number);

private:
    int store(const std::string& key, const MPersistentObject* object);
    MPersistentObject* load(const std::string& key);
    bool reload();
    bool checkStructure();
    bool failed(const std::string& reason);
    bool finish(bool done);

    std::unique_ptr<RWFileManager> m_manager;
    std::unique_ptr<RWBTreeOnDisk> m_bTree;
    std::string m_name;
    std::string m_error;
};
