/*
 * Keeps each value as one serialised object in a block of a shared file, with a B-tree leading
 * from a 48-byte key to the block's offset. The typed setters wrap their argument in a persistent
 * object and go through store(); the getters go through load() and check the class of what comes
 * back. Both take the file lock, call reload() to open the file anew and then end the update with
 * finish(), which commits or rolls back. A non-null m_manager is what counts as open.
 */
#include "engine/foundation/GSettingsDatabase.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GBinaryData.h"
#include "engine/foundation/GPersistableULong.h"
#include "engine/foundation/StringConversion.h"
#include "platform/files/AtomicFile.h"
#include "platform/rw/RWBTreeOnDisk.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWFileJournal.h"
#include "platform/rw/RWFileManager.h"
#include "platform/rw/RWPersistence.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

GSettingsDatabase::GSettingsDatabase() = default;

GSettingsDatabase::GSettingsDatabase(const RWWString& name) { (void)open(name); }

GSettingsDatabase::~GSettingsDatabase() { close(); }

int GSettingsDatabase::open(const RWWString& name)
{
    close();
    RWCString narrow;
    WideToNarrow(name, narrow);
    m_name = narrow.data();
    bool opened = false;
    {
        // The inner scope keeps the lock until finish() has ended the update. m_name is needed up
        // to there for the error text and is cleared only afterwards; m_error is kept so the
        // caller can read the reason.
        const kv::platform::FileLock lock(m_name);
        if (!lock.held())
            (void)failed("cannot lock the file");
        else
            opened = finish(reload() && checkStructure());
    }
    if (opened) return 1;
    m_bTree.reset();
    m_manager.reset();
    m_name.clear();
    return 0;
}

int GSettingsDatabase::close()
{
    // The tree was built on *m_manager, so it has to go first.
    m_bTree.reset();
    m_manager.reset();
    m_name.clear();
    return 1;
}

// Under the file's lock: rolls back what a writer that died left, then opens
// the file afresh (other processes may have changed it) inside an update.
bool GSettingsDatabase::reload()
{
    m_error.clear();
    m_bTree.reset();
    // This has to come before the manager opens the file, so that the manager sees the contents
    // after the rollback.
    if (!RWFileJournal::recover(m_name)) return failed("cannot roll back an unfinished update");
    m_manager = std::make_unique<RWFileManager>(m_name.c_str(), nullptr, true);
    if (!m_manager->isValid()) return failed("cannot open the file");
    if (m_manager->Error()) return failed(m_manager->failReason());
    m_bTree = std::make_unique<RWBTreeOnDisk>(
        *m_manager, 10, RWBTreeOnDisk::eCreate_Auto, kKeyLength, true, m_manager->start(), 10, 10);
    // Only the tree is dropped on failure. The manager stays, because finish() needs it to roll
    // back the update.
    if (!m_bTree->isValid()) {
        m_bTree.reset();
        return failed(m_manager->Error() ? m_manager->failReason() : "no B-tree in the file");
    }
    return true;
}

// The B-tree holds together and every value's block is a block of its own,
// apart from the tree's nodes and the free areas.
bool GSettingsDatabase::checkStructure()
{
    std::vector<long> blocks;
    std::vector<long> values;
    if (!m_bTree->checkStructure(blocks, values)) return failed(m_manager->failReason());
    blocks.insert(blocks.end(), values.begin(), values.end());
    if (!m_manager->checkBlocks(blocks)) return failed(m_manager->failReason());
    return true;
}

bool GSettingsDatabase::failed(const std::string& reason)
{
    m_error = "settings database " + m_name + ": " + reason;
    return false;
}

// Ends the update: committed when the operation went through, else rolled
// back, so the file is as it was before.
bool GSettingsDatabase::finish(bool done)
{
    // With no manager or no running update there is nothing to end, and the outcome passes through
    // unchanged. A failed commit records its reason first and is then rolled back; if the rollback
    // fails too, that message replaces the earlier one.
    if (!m_manager || !m_manager->updating()) return done;
    if (done && !m_manager->Error() && m_manager->commitUpdate()) return true;
    if (done) (void)failed(m_manager->Error() ? m_manager->failReason() : "cannot commit the update");
    if (!m_manager->rollbackUpdate()) (void)failed("cannot roll back a failed update");
    return false;
}

RWWString GSettingsDatabase::fileName() const
{
    RWWString wide;
    if (isOpen()) NarrowToWide(m_name.c_str(), wide);
    return wide;
}

int GSettingsDatabase::setDWordValue(const RWWString& name, uint32_t value)
{
    const GPersistableULong object(value);
    return store(nameKey(name), &object);
}

int GSettingsDatabase::setStringValue(const RWWString& name, const RWWString& value)
{
    // The characters and their terminating NUL, little-endian.
    std::vector<uint8_t> bytes;
    // The loop runs one step past the last character to add the NUL: "ab" is stored as 61 00 62 00
    // 00 00, and an empty string as two zero bytes.
    for (size_t i = 0; i <= value.length(); ++i) {
        const char16_t c = i < value.length() ? value.data()[i] : u'\0';
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    const GBinaryData object(bytes.data(), static_cast<uint32_t>(bytes.size()), 0, 0);
    return store(nameKey(name), &object);
}

int GSettingsDatabase::setBinaryValue(const RWWString& name, const void* bytes, uint32_t size)
{
    const GBinaryData object(static_cast<uint8_t*>(const_cast<void*>(bytes)), size, 0, 0);
    return store(nameKey(name), &object);
}

int GSettingsDatabase::storeObject(const RWWString& name, const MPersistentObject* object)
{
    return store(nameKey(name), object);
}

int GSettingsDatabase::storeObjectByNumber(int32_t number, const MPersistentObject* object)
{
    return store(numberKey(number), object);
}

uint32_t GSettingsDatabase::dWordValue(const RWWString& name, uint32_t fallback)
{
    std::unique_ptr<MPersistentObject> object(load(nameKey(name)));
    // A missing value and a value of another class both give the fallback. The class test must
    // stay ahead of the static_cast.
    if (!object || object->isA() != ClassID::GPersistableULong) return fallback;
    return static_cast<GPersistableULong&>(*object).value();
}

// Reads at most the stored length, up to the first NUL character.
RWWString GSettingsDatabase::stringValue(const RWWString& name, const RWWString& fallback)
{
    std::unique_ptr<MPersistentObject> object(load(nameKey(name)));
    if (!object || object->isA() != ClassID::GBinaryData) return fallback;
    const auto& data = static_cast<GBinaryData&>(*object);
    std::u16string text;
    // Testing i + 1 keeps the second byte of each pair in range and also covers a length of 0; an
    // odd last byte is ignored, so 5 bytes give at most two characters. Values from
    // setBinaryValue() are read here too, since both setters store a GBinaryData.
    for (uint32_t i = 0; i + 1 < data.length(); i += 2) {
        const auto c = static_cast<char16_t>(data.data()[i] | data.data()[i + 1] << 8);
        if (c == u'\0') break;
        text.push_back(c);
    }
    return RWWString(text);
}

int GSettingsDatabase::binaryValue(const RWWString& name, void* buffer, uint32_t size, uint32_t& total)
{
    total = 0;
    std::unique_ptr<MPersistentObject> object(load(nameKey(name)));
    if (!object || object->isA() != ClassID::GBinaryData) return 0;
    const auto& data = static_cast<GBinaryData&>(*object);
    // The total is set before the buffer is looked at, so a caller can ask for the length first
    // and call again. With 6 bytes stored, a null buffer or a size of 0 answers 1, a size of 4
    // answers 0, and total is 6 in all these cases.
    total = data.length();
    if (buffer == nullptr || size == 0) return 1;
    if (size < data.length()) return 0;
    if (data.length() != 0) std::memcpy(buffer, data.data(), data.length());
    return 1;
}

MPersistentObject* GSettingsDatabase::loadObject(const RWWString& name) { return load(nameKey(name)); }

MPersistentObject* GSettingsDatabase::loadObjectByNumber(int32_t number) { return load(numberKey(number)); }

std::string GSettingsDatabase::nameKey(const RWWString& name)
{
    // The key has a fixed length, so short names are padded with zero bytes: "ab" fills 4 bytes
    // and leaves 44 zero. Names that differ only after their 24th character give the same key.
    std::string key(kKeyLength, '\0');
    const size_t count = std::min<size_t>(name.length(), kKeyLength / 2);
    for (size_t i = 0; i < count; ++i) {
        key[2 * i] = static_cast<char>(name.data()[i]);
        key[2 * i + 1] = static_cast<char>(name.data()[i] >> 8);
    }
    return key;
}

std::string GSettingsDatabase::numberKey(int32_t number)
{
    std::string key(kKeyLength, '\0');
    char text[16];
    // The longest text, "-2147483648", has 11 characters and fits with its NUL. The number 42
    // becomes the characters "42" followed by 46 zero bytes.
    const int length = std::snprintf(text, sizeof text, "%d", number);
    key.replace(0, static_cast<size_t>(length), text, static_cast<size_t>(length));
    return key;
}

int GSettingsDatabase::store(const std::string& key, const MPersistentObject* object)
{
    if (!isOpen() || object == nullptr) return 0;
    std::string bytes;
    // Serialising comes before the lock, so an object that cannot be saved leaves the file
    // untouched and other processes wait less.
    if (!recursiveSaveToFileBytes(*object, bytes)) return 0;
    const kv::platform::FileLock lock(m_name);
    if (!lock.held()) return failed("cannot lock the file");
    // From here each return passes through finish() while the lock is still held.
    if (!reload()) return finish(false);
    std::string found;
    long offset = RWFileManager::kNil;
    // An existing value is replaced by removing its entry and freeing its block, since the new
    // bytes may need another size. All of this belongs to one update, so a later failure brings
    // the old value back.
    if (m_bTree->findKeyAndValue(key, found, offset)) {
        long removed = 0;
        if (!m_bTree->removeKeyAndValue(key, removed) || !m_manager->deallocate(offset)) return finish(false);
    }
    // A lookup that found nothing may have met a file error instead, so this is checked before the
    // key is inserted as new.
    if (m_manager->Error()) return finish(false);
    // The block is as large as the bytes written.
    offset = m_manager->allocate(static_cast<RWspace>(bytes.size()));
    const bool stored = offset != RWFileManager::kNil && m_bTree->insertKeyAndValue(key, offset) &&
        m_manager->SeekTo(offset) && m_manager->Write(bytes.data(), bytes.size());
    return finish(stored) ? 1 : 0;
}

MPersistentObject* GSettingsDatabase::load(const std::string& key)
{
    if (!isOpen()) return nullptr;
    const kv::platform::FileLock lock(m_name);
    if (!lock.held()) {
        (void)failed("cannot lock the file");
        return nullptr;
    }
    if (!reload()) {
        (void)finish(false);
        return nullptr;
    }
    std::string found;
    long offset = RWFileManager::kNil;
    std::string bytes;
    // A missing key is not a failure: the update still ends with finish(true), and only the null
    // result tells the caller. finish() stands first in the test below so that it runs whether or
    // not the read succeeded.
    const bool read = m_bTree->findKeyAndValue(key, found, offset) && m_manager->readBlock(offset, bytes);
    if (!finish(true) || !read) return nullptr;
    // The predicate accepts only classes derived from MPersistentObject, which the static_cast
    // depends on.
    return static_cast<MPersistentObject*>(recursiveRestoreFromFileBytes(
        bytes, [](const RWCollectable& c) { return dynamic_cast<const MPersistentObject*>(&c) != nullptr; }));
}
