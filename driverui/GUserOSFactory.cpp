/*
 * Answers an engine's platform questions from the user's side: printer data, directories, regional
 * settings, random numbers and locks. Printer data calls turn the owner into a handle with
 * printerHandle, the handle into a printer name, and the name into a HostPrinterContext that is
 * passed to the HostOSFactory method in the owner's place. An owner whose printer can't be named
 * gets the fallback or 0. The temporary directory is looked up through the same path, so it too
 * depends on the owner's handle. The driver directory is the one answer cached here, under its own
 * mutex.
 */
#include "driverui/GUserOSFactory.h"

#include "driverui/GSemaphoreLock.h"
#include "engine/foundation/GTimeRecord.h"
#include "engine/host/HostPrinterContext.h"
#include "platform/files/PathMapping.h"
#include "platform/ini/Profile.h"
#include "platform/printerdata/PrinterHandle.h"
#include "platform/spooler/Winspool.h"
#include "platform/text/TextConversion.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

// The host's view of the owner's printer: the printer its handle was opened
// on, when the handle is known.
std::optional<kv::host::HostPrinterContext> userPrinterOf(HANDLE handle)
{
    // Both ways of having no printer, a null handle and a handle whose name can't be had, end in
    // an empty result, which the callers turn into their fallback. The context is built anew on
    // each call, so nothing here has to follow a handle that is closed or reopened.
    if (handle == nullptr) return std::nullopt;
    const auto name = kv::platform::printerNameOf(handle);
    if (!name) return std::nullopt;
    return kv::host::HostPrinterContext(kv::platform::utf8ToUtf16(*name));
}

// Only the three setters ask this; reading needs no more than a printer name.
bool userMayWrite(HANDLE handle) { return handle != nullptr && kv::platform::printerHandleMayWrite(handle); }

int32_t userProfileInt(const char16_t* key, int32_t fallback)
{
    // The fallback is used when the key is missing from "Intl".
    return static_cast<int32_t>(GetProfileIntW(u"Intl", key, fallback));
}

// At most 128 bytes, as the profile's narrow text.
std::string userProfileString(const char* key, const char* fallback)
{
    // 128 bytes leave room for 127 characters and the terminating zero; longer text is cut. The
    // zero is set once more after the call, so the string built from the buffer ends inside it
    // whatever the call wrote.
    char text[128] = {};
    GetProfileStringA("Intl", key, fallback, text, sizeof text);
    text[sizeof text - 1] = '\0';
    return std::string(text);
}

}  // namespace

// A virtual call in a constructor reaches this class's own createLock, so a derived class that
// overrides it does not change the lock published here.
GUserOSFactory::GUserOSFactory() { setPlatformLock(createLock()); }

GDriver* GUserOSFactory::createDeviceObject(const GServerKey&) { return nullptr; }

GContextHelper* GUserOSFactory::createContextHelper(GHostContext*) { return nullptr; }

int GUserOSFactory::localTime(GTimeRecord& local, GTimeRecord& shifted, int16_t& offset)
{
    // The caller's records are reset, not left as they were, so old values can't be mistaken for a
    // time when the answer is 0.
    local = GTimeRecord {};
    shifted = GTimeRecord {};
    offset = 0;
    return 0;
}

// Goes to GOSFactory directly and so passes over whatever HostOSFactory may do with the value.
void GUserOSFactory::setTimeValue(int16_t minutes) { GOSFactory::setTimeValue(minutes); }

GOutputChannel* GUserOSFactory::createOutputChannel(GHostContext*, const RWWString&, uint32_t) { return nullptr; }

GBitmapFontManager* GUserOSFactory::createFontService() { return nullptr; }

GFontMetrics* GUserOSFactory::createFontService2() { return nullptr; }

GUnicodeConverter* GUserOSFactory::createUnicodeConverter() { return nullptr; }

// A new object on each call, holding the profile's values as they are at that moment; later
// profile changes don't reach it.
GLocaleInfo* GUserOSFactory::createLocaleInfo() { return new GLocaleInfo(userLocale()); }

GLocaleInfo GUserOSFactory::userLocale()
{
    // Each value is read on its own and falls back on its own, so a profile that sets only
    // sDecimal gives that separator among United States defaults. Measure and decimal separator go
    // through their own functions, which keeps them equal to what the settings pages read alone.
    GLocaleInfo info;
    info.setCountryCode(userProfileInt(u"iCountry", 1));
    info.setCurrencyDigits(userProfileInt(u"iCurrDigits", 2));
    info.setCurrencyFormat(userProfileInt(u"iCurrency", 0));
    info.setDateOrder(userProfileInt(u"iDate", 0));
    info.setDigits(userProfileInt(u"iDigits", 2));
    info.setLeadingZero(userProfileInt(u"iLZero", 1));
    info.setMeasure(userMeasure());
    info.setNegativeCurrency(userProfileInt(u"iNegCurr", 1));
    info.setTimeFormat(userProfileInt(u"iTime", 0));
    info.setTimeLeadingZero(userProfileInt(u"iTLZero", 0));
    // The fallback is decimal 409, not hexadecimal.
    info.setLocale(userProfileInt(u"Locale", 409));
    info.setAMString(userProfileString("s1159", "AM").c_str());
    info.setPMString(userProfileString("s2359", "PM").c_str());
    info.setCountryName(userProfileString("sCountry", "United States").c_str());
    info.setCurrencySymbol(userProfileString("sCurrency", "$").c_str());
    info.setDateSeparator(userProfileString("sDate", "/").c_str());
    info.setDecimalSeparator(userDecimalSeparator().c_str());
    info.setLanguage(userProfileString("sLanguage", "ENU").c_str());
    info.setListSeparator(userProfileString("sList", ",").c_str());
    info.setLongDateFormat(userProfileString("sLongDate", "dddd, MMMM dd, yyyy").c_str());
    info.setShortDateFormat(userProfileString("sShortDate", "M/d/yy").c_str());
    info.setThousandSeparator(userProfileString("sThousand", ",").c_str());
    info.setTimeSeparator(userProfileString("sTime", ":").c_str());
    return info;
}

int32_t GUserOSFactory::userMeasure() { return userProfileInt(u"iMeasure", 1); }

std::string GUserOSFactory::userDecimalSeparator() { return userProfileString("sDecimal", "."); }

RWWString& GUserOSFactory::tempDirectory(RWWString& directory, GHostContext* owner)
{
    // The null fallback marks "not set": an owner without a printer and a printer without the
    // value both leave the directory null, and the search goes on to the environment.
    stringData(directory, owner, RWWString(u"TempDirectoryLocation"), RWWString());
    if (!directory.isNull()) return directory;
    for (const char* variable : {"TMP", "TEMP"}) {
        const char* value = std::getenv(variable);
        // TMP wins over TEMP; a variable that is set but empty counts as not set.
        if (value != nullptr && *value != '\0') return directory = RWWString(kv::platform::utf8ToUtf16(value));
    }
    // Names in Windows form are the platform's to place.
    const auto spool = kv::platform::hostPathOf(std::u16string_view(u"\\SystemRoot\\System32\\Spool\\Printers"));
    // When the platform can't place the spool path, the answer is a null string, so callers must
    // be ready for one.
    return directory = spool ? RWWString(kv::platform::utf8ToUtf16(spool->string())) : RWWString();
}

RWWString& GUserOSFactory::driverDirectory(RWWString& directory)
{
    // Held across the spooler call, so a second thread waits for the first answer and doesn't see
    // the flag set with the directory still empty.
    std::lock_guard guard(m_directoryMutex);
    if (!m_driverDirectoryAsked) {
        // Set before the call, so a failure is remembered too: the directory then stays empty for
        // the life of this factory and the spooler isn't asked again.
        m_driverDirectoryAsked = true;
        // Room for 256 UTF-16 units, the terminating zero included; a longer path makes the call
        // fail.
        BYTE buffer[512] = {};
        DWORD needed = 0;
        if (GetPrinterDriverDirectoryW(nullptr, nullptr, 1, buffer, sizeof buffer, &needed)) {
            std::u16string text;
            for (size_t i = 0; i + 1 < sizeof buffer; i += 2) {
                // The buffer is bytes, so each character is put together low byte first: 0x44 0x00
                // gives 0x0044, "D". Reading stops at the first zero character.
                const char16_t c = static_cast<char16_t>(buffer[i] | (buffer[i + 1] << 8));
                if (c == u'\0') break;
                text.push_back(c);
            }
            // A spooler answer of D:\drivers becomes D:\drivers, the separator, then 2.
            text.push_back(pathSeparator());
            text.push_back(u'2');
            m_driverDirectory = RWWString(std::move(text));
        }
    }
    return directory = m_driverDirectory;
}

// The seed counts whole seconds, so two seedings within one second start the same sequence.
void GUserOSFactory::seedRandom() { std::srand(static_cast<unsigned>(std::time(nullptr))); }

// Keeps the result in 0 to 32767 however large the C library's RAND_MAX is: 40000 becomes 7232.
uint32_t GUserOSFactory::random() { return static_cast<uint32_t>(std::rand()) % 32768u; }

int GUserOSFactory::setDWordData(GHostContext* owner, const RWWString& name, uint32_t value)
{
    // The handle is fetched once, so the printer that is named and the right that is checked
    // belong together. Without a printer or the right to write, nothing is stored and the answer
    // is 0. The other two setters work alike.
    const HANDLE handle = printerHandle(owner);
    auto printer = userPrinterOf(handle);
    return printer && userMayWrite(handle) ? HostOSFactory::setDWordData(&*printer, name, value) : 0;
}

int GUserOSFactory::setStringData(GHostContext* owner, const RWWString& name, const RWWString& value)
{
    const HANDLE handle = printerHandle(owner);
    auto printer = userPrinterOf(handle);
    return printer && userMayWrite(handle) ? HostOSFactory::setStringData(&*printer, name, value) : 0;
}

int GUserOSFactory::setBinaryData(GHostContext* owner, const RWWString& name, const void* bytes, uint32_t size)
{
    const HANDLE handle = printerHandle(owner);
    auto printer = userPrinterOf(handle);
    return printer && userMayWrite(handle) ? HostOSFactory::setBinaryData(&*printer, name, bytes, size) : 0;
}

uint32_t GUserOSFactory::dWordData(GHostContext* owner, const RWWString& name, uint32_t fallback)
{
    auto printer = userPrinterOf(printerHandle(owner));
    // The context passed on is a local, so the base method may use it only during the call.
    return printer ? HostOSFactory::dWordData(&*printer, name, fallback) : fallback;
}

RWWString& GUserOSFactory::stringData(
    RWWString& value, GHostContext* owner, const RWWString& name, const RWWString& fallback)
{
    auto printer = userPrinterOf(printerHandle(owner));
    // Both branches answer the caller's own value, so the result may be chained or ignored.
    return printer ? HostOSFactory::stringData(value, &*printer, name, fallback) : (value = fallback);
}

int GUserOSFactory::binaryData(GHostContext* owner, const RWWString& name, void* buffer, uint32_t size, uint32_t& total)
{
    auto printer = userPrinterOf(printerHandle(owner));
    // Without a printer, buffer and total are left as the caller passed them; only the 0 tells.
    return printer ? HostOSFactory::binaryData(&*printer, name, buffer, size, total) : 0;
}

GLock* GUserOSFactory::createLock() { return new GSemaphoreLock; }
