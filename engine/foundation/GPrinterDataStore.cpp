/*
 * Forwards each settings operation to the platform factory together with the borrowed host
 * context. The factory is looked up once, in the constructor, and may be null; operations then
 * answer 0, null or the caller's fallback. Objects stored by number go through the same named
 * operations, using the number's decimal text as the name.
 */
#include "engine/foundation/GPrinterDataStore.h"

#include "engine/foundation/StringConversion.h"
#include "engine/foundation/osfactry.h"

#include <cstdio>

GPrinterDataStore::GPrinterDataStore(GHostContext* context) : m_context(context), m_factory(GOSFactory::instance()) { }

int GPrinterDataStore::setDWordValue(const RWWString& name, uint32_t value)
{
    return m_factory ? m_factory->setDWordData(m_context, name, value) : 0;
}

int GPrinterDataStore::setStringValue(const RWWString& name, const RWWString& value)
{
    return m_factory ? m_factory->setStringData(m_context, name, value) : 0;
}

int GPrinterDataStore::setBinaryValue(const RWWString& name, const void* bytes, uint32_t size)
{
    return m_factory ? m_factory->setBinaryData(m_context, name, bytes, size) : 0;
}

int GPrinterDataStore::storeObject(const RWWString& name, const MPersistentObject* object)
{
    return m_factory ? m_factory->storeObject(m_context, name, object) : 0;
}

int GPrinterDataStore::storeObjectByNumber(int32_t number, const MPersistentObject* object)
{
    // Number 42 and the name "42" address the same entry, so numbered and named objects share one
    // set of names.
    return storeObject(numberName(number), object);
}

uint32_t GPrinterDataStore::dWordValue(const RWWString& name, uint32_t fallback)
{
    return m_factory ? m_factory->dWordData(m_context, name, fallback) : fallback;
}

RWWString GPrinterDataStore::stringValue(const RWWString& name, const RWWString& fallback)
{
    RWWString value;
    if (m_factory == nullptr) return fallback;
    return m_factory->stringData(value, m_context, name, fallback);
}

// Without a factory, both the buffer and total are left as the caller set them.
int GPrinterDataStore::binaryValue(const RWWString& name, void* buffer, uint32_t size, uint32_t& total)
{
    return m_factory ? m_factory->binaryData(m_context, name, buffer, size, total) : 0;
}

MPersistentObject* GPrinterDataStore::loadObject(const RWWString& name)
{
    return m_factory ? m_factory->loadObject(m_context, name) : nullptr;
}

MPersistentObject* GPrinterDataStore::loadObjectByNumber(int32_t number) { return loadObject(numberName(number)); }

RWWString GPrinterDataStore::numberName(int32_t number)
{
    // The longest text, "-2147483648", takes 11 characters and a terminator, so 16 bytes are
    // enough.
    char text[16];
    std::snprintf(text, sizeof text, "%d", int(number));
    RWWString name;
    NarrowToWide(text, name);
    return name;
}
