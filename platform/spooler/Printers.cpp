// Printers, the default printer and the helpers every spooler call shares.
#include "platform/bytes/LittleEndian.h"
#include "platform/host/HostConfig.h"
#include "platform/spooler/PrinterHandles.h"
#include "platform/spooler/SpoolerCommon.h"
#include "platform/spooler/SpoolerFaults.h"
#include "platform/spooler/SpoolerNotify.h"
#include "platform/spooler/SpoolerStore.h"

#include <algorithm>

namespace kv::platform::spooler {

// Refusing commas also keeps such a name whole in comma-separated lists.
bool isValidName(std::u16string_view name, size_t maxLength)
{
    if (name.empty() || name.size() > maxLength || name.find(u"..") != std::u16string_view::npos) return false;
    for (char16_t c : name)
        if (c < 0x20 || c == u'\\' || c == u'/' || c == u',') return false;
    return true;
}

// DEL (0x7F) is refused here too, next to the characters below 0x20.
bool isValidDisplayName(std::u16string_view name, size_t maxLength)
{
    if (name.empty() || name.size() > maxLength) return false;
    for (char16_t c : name)
        if (c < 0x20 || c == 0x7F || c == u'\\' || c == u',') return false;
    return true;
}

// The whole text after the two backslashes must match the computer name, so "\\HOST\printer" is
// not the server itself and openPrinter goes on to look it up as a printer.
bool isLocalServer(std::u16string_view server)
{
    if (server.empty()) return true;
    return server.size() > 2 && server.substr(0, 2) == u"\\\\" &&
        equalsIgnoreCase(server.substr(2), utf8ToUtf16(HostConfig::computerName()));
}

// The answer is the spooler's own spelling of the environment, whatever case the caller used. On
// false, `environment` keeps its earlier value.
bool resolveEnvironment(std::u16string_view requested, std::u16string& environment)
{
    if (requested.empty() || equalsIgnoreCase(requested, kCurrentEnvironment))
        environment = kCurrentEnvironment;
    else if (equalsIgnoreCase(requested, kWin40Environment))
        environment = kWin40Environment;
    else
        return false;
    return true;
}

// The whole name must match one entry, without regard to case; an empty type matches none.
bool isKnownDataType(std::u16string_view type)
{
    for (const char16_t* known : {u"RAW", u"RAW [FF appended]", u"RAW [FF auto]", u"TEXT", u"NT EMF 1.003",
             u"NT EMF 1.006", u"NT EMF 1.007", u"NT EMF 1.008"})
        if (equalsIgnoreCase(type, known)) return true;
    return false;
}

namespace {

// DEVMODE layout: the wide form has a 32-character device name, the fields
// from dmSpecVersion to dmCollate (38 bytes), a 32-character form name, then
// the rest; the narrow form has the same parts with 1-byte characters.
constexpr size_t kNameChars = 32;
constexpr size_t kMiddleBytes = 38;
constexpr size_t kWideTail = 2 * kNameChars + kMiddleBytes + 2 * kNameChars;  // 166
// The two forms differ by 166 - 102 = 64 bytes, one for each character of the two names. The
// conversions below add or remove these 64 bytes in both the image and its dmSize.
constexpr size_t kNarrowTail = kNameChars + kMiddleBytes + kNameChars;        // 102
// Two 16-bit sizes can add up to 131070, so their sum needs a limit of its own; exactly 65536
// still passes.
constexpr size_t kMaxDevMode = 0x10000;
// dmSize follows the device name, dmSpecVersion and dmDriverVersion;
// dmDriverExtra follows dmSize. Both are 16-bit little-endian.
constexpr size_t kWideSizeAt = 2 * kNameChars + 4;  // 68
constexpr size_t kNarrowSizeAt = kNameChars + 4;    // 36

// Reads up to the first NUL, or all 32 characters when there is none.
void narrowName(const uint8_t* wide, uint8_t* narrow)
{
    std::u16string name;
    for (size_t i = 0; i < kNameChars && LoadLittleEndian16(wide + 2 * i); ++i)
        name += static_cast<char16_t>(LoadLittleEndian16(wide + 2 * i));
    // The cut comes after the conversion because the limit is on narrow bytes: at most 31, so the
    // last byte of the field stays NUL.
    std::string text = utf16ToAnsi(name).substr(0, kNameChars - 1);
    std::memset(narrow, 0, kNameChars);
    std::memcpy(narrow, text.data(), text.size());
}

// Bounds the scan at 32 bytes, since a full field may have no terminator, then keeps at most 31
// characters so that the wide field ends in NUL.
void widenName(const uint8_t* narrow, uint8_t* wide)
{
    size_t length = 0;
    while (length < kNameChars && narrow[length])
        ++length;
    std::u16string text = ansiToUtf16(std::string_view(reinterpret_cast<const char*>(narrow), length));
    text.resize(std::min(text.size(), kNameChars - 1));
    std::memset(wide, 0, 2 * kNameChars);
    for (size_t i = 0; i < text.size(); ++i)
        StoreLittleEndian16(wide + 2 * i, text[i]);
}

// These bits are not stored: they are stripped from what callers pass, and attributesOf works them
// out again from the default printer's name and the record's server name.
constexpr DWORD kComputedAttributes = PRINTER_ATTRIBUTE_DEFAULT | PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_NETWORK;
constexpr size_t kMaxText = 1024;

// The record a caller's PRINTER_INFO_2 describes, checked as AddPrinter and
// SetPrinter need it. `keepDevMode` is set when the caller gave no DEVMODE.
template <class Info2>
bool recordFromInfo2(const Info2& info, PrinterRecord& rec, bool& makeDefault, bool& keepDevMode)
{
    rec.name = in(info.pPrinterName);
    rec.shareName = in(info.pShareName);
    rec.portName = in(info.pPortName);
    rec.driverName = in(info.pDriverName);
    rec.comment = in(info.pComment);
    rec.location = in(info.pLocation);
    rec.sepFile = in(info.pSepFile);
    // Null and empty both select the default here, and likewise for the data type below.
    rec.printProcessor = info.pPrintProcessor && *info.pPrintProcessor ? in(info.pPrintProcessor) : u"WinPrint";
    rec.dataType = info.pDatatype && *info.pDatatype ? in(info.pDatatype) : u"RAW";
    rec.parameters = in(info.pParameters);
    bool ok = true;
    // The type of pDevMode picks the overload, so a narrow DEVMODE arrives already widened. A
    // refused one leaves `ok` false, which is tested once the fields are filled.
    rec.devMode = devModeFromCaller(info.pDevMode, ok);
    keepDevMode = info.pDevMode == nullptr;
    rec.attributes = info.Attributes & ~kComputedAttributes;
    makeDefault = (info.Attributes & PRINTER_ATTRIBUTE_DEFAULT) != 0;
    // Zero stands for "not given" and becomes priority 1.
    rec.priority = info.Priority ? info.Priority : 1;
    rec.defaultPriority = info.DefaultPriority;
    rec.startTime = info.StartTime;
    rec.untilTime = info.UntilTime;
    if (!ok) return fail(ERROR_INVALID_PARAMETER);
    if (!isValidDisplayName(rec.name, kMaxPrinterName)) return fail(ERROR_INVALID_PRINTER_NAME);
    // Only the form of the port text is checked here. Whether the ports exist depends on the
    // spooler state, so the callers ask portsExist inside updateState.
    if (rec.portName.empty() || rec.portName.size() > kMaxName) return fail(ERROR_UNKNOWN_PORT);
    // The share name has to be valid only while the printer is shared; otherwise just the length
    // limit below applies to it.
    if ((rec.attributes & PRINTER_ATTRIBUTE_SHARED) && !isValidName(rec.shareName, 80))
        return fail(ERROR_INVALID_SHARENAME);
    if (!equalsIgnoreCase(rec.printProcessor, u"WinPrint")) return fail(1798);  // ERROR_UNKNOWN_PRINTPROCESSOR
    if (!isKnownDataType(rec.dataType)) return fail(ERROR_INVALID_DATATYPE);
    for (const auto* text : {&rec.comment, &rec.location, &rec.sepFile, &rec.parameters, &rec.shareName})
        if (text->size() > kMaxText) return fail(ERROR_INVALID_PARAMETER);
    return true;
}

// True when each port the printer names is one of the machine's: a pool
// lists its ports separated by commas.
bool portsExist(SpoolerState& state, std::u16string_view list)
{
    // "LPT1:, COM1:" has 12 characters: the first pass takes 0 to 5, the second takes 6 to 12 and
    // trims the space, and start = 13 ends the loop. Because of the <=, a trailing comma gives one
    // more, empty name, which is looked up as well.
    for (size_t start = 0; start <= list.size();) {
        size_t end = std::min(list.find(u',', start), list.size());
        std::u16string_view port = list.substr(start, end - start);
        while (!port.empty() && port.front() == u' ')
            port.remove_prefix(1);
        while (!port.empty() && port.back() == u' ')
            port.remove_suffix(1);
        if (!state.findPort(port)) return false;
        start = end + 1;
    }
    return true;
}

// Queued with the state change itself, by adding, setting and deleting a printer.
void noticeDevices(SpoolerState& state) { state.notices.push_back({kSpoolerWinIniChange, u"devices"}); }

void setDefault(SpoolerState& state, const std::u16string& name)
{
    // Naming the present default again, in whatever case, queues no notice and keeps the stored
    // spelling. An empty name leaves the machine without a default, as when the last local printer
    // is deleted.
    if (equalsIgnoreCase(state.defaultPrinter, name) && !name.empty()) return;
    state.defaultPrinter = name;
    state.notices.push_back({kSpoolerWinIniChange, u"windows"});
}

// A printer as the info records show it.
struct PrinterView {
    // Borrowed from a SpoolerState, which must outlive the view and keep its printer list
    // unchanged meanwhile.
    const PrinterRecord* r;
    bool isDefault;
    // Counted for level 2 only, the one level that shows it; 0 otherwise.
    DWORD jobs;
};

// Adds LOCAL or NETWORK depending on whether the record names a server, and DEFAULT from the view.
DWORD attributesOf(const PrinterView& v)
{
    DWORD a = v.r->attributes | (v.r->serverName.empty() ? PRINTER_ATTRIBUTE_LOCAL : PRINTER_ATTRIBUTE_NETWORK);
    return v.isDefault ? a | PRINTER_ATTRIBUTE_DEFAULT : a;
}

// One body serves the A and W calls, with C choosing the structures and the text form. packRecords
// runs each fill function twice per record, first to measure and then to write, so a fill must
// place the same data in the same order both times.
template <class C>
BOOL packPrinters(
    DWORD level, const std::vector<PrinterView>& views, LPBYTE buf, DWORD cb, LPDWORD needed, LPDWORD returned)
{
    constexpr bool kNarrow = std::is_same_v<C, char>;
    using P1 = std::conditional_t<kNarrow, PRINTER_INFO_1A, PRINTER_INFO_1W>;
    using P2 = std::conditional_t<kNarrow, PRINTER_INFO_2A, PRINTER_INFO_2W>;
    using P4 = std::conditional_t<kNarrow, PRINTER_INFO_4A, PRINTER_INFO_4W>;
    using P5 = std::conditional_t<kNarrow, PRINTER_INFO_5A, PRINTER_INFO_5W>;
    using DevMode = std::conditional_t<kNarrow, DEVMODEA, DEVMODEW>;
    // A local printer gets a null server pointer rather than an empty string, and takes no room
    // for it in the buffer.
    auto server = [](Packer<C>& p, const PrinterRecord& r) {
        return r.serverName.empty() ? nullptr : p.text(r.serverName);
    };
    switch (level) {
    case 1:
        return packRecords<P1, C>(
            views,
            [](P1& o, Packer<C>& p, const PrinterView& v) {
                o.Flags = PRINTER_ENUM_ICON8;
                // The description joins name, driver and location: "Q30", "KV" and "Hall" give
                // "Q30,KV,Hall". Without a location it still ends in a comma.
                o.pDescription = p.text(v.r->name + u"," + v.r->driverName + u"," + v.r->location);
                o.pName = p.text(v.r->name);
                o.pComment = p.text(v.r->comment);
            },
            buf, cb, needed, returned);
    case 2:
        return packRecords<P2, C>(
            views,
            [&](P2& o, Packer<C>& p, const PrinterView& v) {
                const PrinterRecord& r = *v.r;
                o.pServerName = server(p, r);
                o.pPrinterName = p.text(r.name);
                o.pShareName = p.text(r.shareName);
                o.pPortName = p.text(r.portName);
                o.pDriverName = p.text(r.driverName);
                o.pComment = p.text(r.comment);
                o.pLocation = p.text(r.location);
                // An empty image gives a null pDevMode. That covers a printer with no DEVMODE and,
                // for A callers, one that narrowDevMode cannot convert.
                o.pDevMode = static_cast<DevMode*>(p.bytes(kNarrow ? narrowDevMode(r.devMode) : r.devMode));
                o.pSepFile = p.text(r.sepFile);
                o.pPrintProcessor = p.text(r.printProcessor);
                o.pDatatype = p.text(r.dataType);
                o.pParameters = p.text(r.parameters);
                o.pSecurityDescriptor = nullptr;
                o.Attributes = attributesOf(v);
                o.Priority = r.priority;
                o.DefaultPriority = r.defaultPriority;
                o.StartTime = r.startTime;
                o.UntilTime = r.untilTime;
                o.Status = r.status;
                o.cJobs = v.jobs;
                o.AveragePPM = 0;
            },
            buf, cb, needed, returned);
    case 4:
        return packRecords<P4, C>(
            views,
            [&](P4& o, Packer<C>& p, const PrinterView& v) {
                o.pPrinterName = p.text(v.r->name);
                o.pServerName = server(p, *v.r);
                o.Attributes = attributesOf(v);
            },
            buf, cb, needed, returned);
    case 5:
        return packRecords<P5, C>(
            views,
            [](P5& o, Packer<C>& p, const PrinterView& v) {
                o.pPrinterName = p.text(v.r->name);
                o.pPortName = p.text(v.r->portName);
                o.Attributes = attributesOf(v);
                // Both timeouts are set through SetPrinter level 5; a level 2 change carries them
                // over.
                o.DeviceNotSelectedTimeout = v.r->notSelectedTimeout;
                o.TransmissionRetryTimeout = v.r->retryTimeout;
            },
            buf, cb, needed, returned);
    default:
        // GetPrinter relies on this branch for its level check. The caller's size is not written
        // here.
        return fail(ERROR_INVALID_LEVEL);
    }
}

// Counting jobs is separate work for each printer, so it is done only when the level shows the
// count. The view points at `r`, so `state` has to stay alive until packing is over.
PrinterView viewOf(const SpoolerState& state, const PrinterRecord& r, DWORD level)
{
    return {&r, equalsIgnoreCase(state.defaultPrinter, r.name), level == 2 ? queuedJobCount(r.name) : 0};
}

// The handle of an open printer (not the server), or null with the error set.
std::shared_ptr<PrinterHandle> printerHandle(HANDLE hPrinter)
{
    auto handle = findHandle(hPrinter);
    if (!handle || handle->isServer()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return handle;
}

// The handle keeps a printer's name, not its record, so later calls look the printer up again in
// the current state. The caller's handle is nulled before the other checks, so a refused open
// leaves none behind.
template <class C, class Defaults>
BOOL openPrinter(const C* pPrinterName, HANDLE* phPrinter, const Defaults* pDefault)
{
    if (!phPrinter) return fail(ERROR_INVALID_PARAMETER);
    *phPrinter = nullptr;
    std::u16string name = in(pPrinterName);
    if (name.size() > kMaxName) return fail(ERROR_INVALID_PRINTER_NAME);
    auto handle = std::make_shared<PrinterHandle>();
    // An empty name or this machine's own opens the server: the state is not read and
    // handle->printer stays empty, which is what isServer tests.
    if (!isLocalServer(name)) {
        // A damaged state holds no printer, and says so rather than that the
        // printer is unknown.
        bool damaged = false;
        SpoolerState state = loadState(&damaged);
        const PrinterRecord* r = state.findPrinter(name);
        if (!r) return fail(damaged ? ERROR_BADDB : ERROR_INVALID_PRINTER_NAME);
        // Takes the stored spelling, which may differ in case from the caller's.
        handle->printer = r->name;
    }
    // Access is settled here for the life of the handle; SetPrinter and DeletePrinter test it
    // later. No defaults, or a zero DesiredAccess, gives plain use without the right to
    // administer.
    handle->access = pDefault && pDefault->DesiredAccess ? pDefault->DesiredAccess : PRINTER_ACCESS_USE;
    // The fault setting refuses administrator access to one printer by exact name. The emptiness
    // test keeps server handles out, as their empty name would equal an empty setting.
    if ((handle->access & PRINTER_ACCESS_ADMINISTER) != 0 && !handle->printer.empty() &&
        handle->printer == SpoolerFaults::current().administerRefusedFor)
        return fail(ERROR_ACCESS_DENIED);
    if (pDefault && pDefault->pDatatype) {
        handle->dataType = in(pDefault->pDatatype);
        if (!isKnownDataType(handle->dataType)) return fail(ERROR_INVALID_DATATYPE);
    }
    *phPrinter = registerHandle(std::move(handle));
    return TRUE;
}

template <class C>
BOOL getPrinter(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded)
{
    auto handle = printerHandle(hPrinter);
    if (!handle) return FALSE;
    // Loaded afresh on each call, so changes made since the open show up, and a name no longer in
    // the state is reported as a deleted printer.
    SpoolerState state = loadState();
    const PrinterRecord* r = state.findPrinter(handle->printer);
    if (!r) return fail(ERROR_PRINTER_DELETED);
    // A Get packs exactly one record, so there is no count to return.
    return packPrinters<C>(Level, {viewOf(state, *r, Level)}, pPrinter, cbBuf, pcbNeeded, nullptr);
}

template <class C>
BOOL enumPrinters(
    DWORD Flags, const C* Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned)
{
    // packRecords accepts a null count for the Get calls, so an enumeration has to insist on it
    // here.
    if (!pcbNeeded || !pcReturned) return fail(ERROR_INVALID_PARAMETER);
    if (Level != 1 && Level != 2 && Level != 4 && Level != 5) return fail(ERROR_INVALID_LEVEL);
    if (!isLocalServer(in(Name))) return fail(ERROR_INVALID_NAME);
    // Asking by name for this machine lists the same printers as asking for local ones.
    if (Flags & PRINTER_ENUM_NAME) Flags |= PRINTER_ENUM_LOCAL;
    SpoolerState state = loadState();
    std::vector<PrinterView> views;
    for (const auto& r : state.printers) {
        bool connection = !r.serverName.empty();
        // One matching flag is enough. A connection is therefore listed under LOCAL alone only if
        // DEFAULT is also given and it is the default.
        bool take = ((Flags & PRINTER_ENUM_LOCAL) && !connection) ||
            ((Flags & PRINTER_ENUM_CONNECTIONS) && connection) ||
            ((Flags & PRINTER_ENUM_DEFAULT) && equalsIgnoreCase(state.defaultPrinter, r.name));
        // SHARED only narrows the choice made above. Given alone it selects nothing, and the call
        // succeeds with a count of 0.
        if ((Flags & PRINTER_ENUM_SHARED) && !(r.attributes & PRINTER_ATTRIBUTE_SHARED)) take = false;
        if (take) views.push_back(viewOf(state, r, Level));
    }
    return packPrinters<C>(Level, views, pPrinterEnum, cbBuf, pcbNeeded, pcReturned);
}

template <class C, class Info2>
HANDLE addPrinter(const C* pName, DWORD Level, LPBYTE pPrinter)
{
    if (!isLocalServer(in(pName))) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    if (Level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return nullptr;
    }
    if (!pPrinter) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    PrinterRecord rec;
    bool makeDefault = false, keepDevMode = false;
    if (!recordFromInfo2(*reinterpret_cast<const Info2*>(pPrinter), rec, makeDefault, keepDevMode)) return nullptr;
    // The checks and the insertion work on the same state inside one update, so the name, driver
    // and ports are tested against the list the record joins.
    BOOL added = updateState([&](SpoolerState& state) {
        if (state.findPrinter(rec.name)) return fail(ERROR_PRINTER_ALREADY_EXISTS);
        if (!state.findDriver(rec.driverName, kCurrentEnvironment)) return fail(ERROR_UNKNOWN_PRINTER_DRIVER);
        if (!portsExist(state, rec.portName)) return fail(ERROR_UNKNOWN_PORT);
        state.printers.push_back(rec);
        // The first printer becomes the default even when the caller did not ask for it.
        if (makeDefault || state.defaultPrinter.empty()) setDefault(state, rec.name);
        noticeDevices(state);
        return TRUE;
    });
    if (!added) return nullptr;
    auto handle = std::make_shared<PrinterHandle>();
    handle->printer = rec.name;
    // The handle of a new printer may administer it, so the caller can go on to SetPrinter or
    // DeletePrinter without opening it again.
    handle->access = PRINTER_ALL_ACCESS;
    return registerHandle(std::move(handle));
}

template <class Info2, class Info5>
BOOL setPrinter(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command)
{
    auto handle = printerHandle(hPrinter);
    if (!handle) return FALSE;
    // No control commands are carried out: only 0, a plain change of settings, is accepted.
    if (Command != 0) return fail(ERROR_INVALID_PARAMETER);
    if (Level != 2 && Level != 5) return fail(ERROR_INVALID_LEVEL);
    if (!pPrinter) return fail(ERROR_INVALID_PARAMETER);
    if (!(handle->access & PRINTER_ACCESS_ADMINISTER)) return fail(ERROR_ACCESS_DENIED);
    PrinterRecord rec;
    bool makeDefault = false, keepDevMode = false;
    if (Level == 2) {
        if (!recordFromInfo2(*reinterpret_cast<const Info2*>(pPrinter), rec, makeDefault, keepDevMode)) return FALSE;
    } else {
        // Level 5 fills only the port, the attributes and the two timeouts. The structure's
        // printer name is not read, so this level cannot rename.
        const Info5& info = *reinterpret_cast<const Info5*>(pPrinter);
        rec.portName = in(info.pPortName);
        if (rec.portName.empty() || rec.portName.size() > kMaxName) return fail(ERROR_UNKNOWN_PORT);
        rec.attributes = info.Attributes & ~kComputedAttributes;
        makeDefault = (info.Attributes & PRINTER_ATTRIBUTE_DEFAULT) != 0;
        rec.notSelectedTimeout = info.DeviceNotSelectedTimeout;
        rec.retryTimeout = info.TransmissionRetryTimeout;
    }
    std::u16string newName;
    BOOL stored = updateState([&](SpoolerState& state) {
        PrinterRecord* current = state.findPrinter(handle->printer);
        if (!current) return fail(ERROR_PRINTER_DELETED);
        if (!portsExist(state, rec.portName)) return fail(ERROR_UNKNOWN_PORT);
        // Copies field by field, because the rest of `rec` is blank at this level and would wipe
        // the stored record.
        if (Level == 5) {
            current->portName = rec.portName;
            current->attributes = rec.attributes;
            current->notSelectedTimeout = rec.notSelectedTimeout;
            current->retryTimeout = rec.retryTimeout;
        } else {
            // Finding the printer itself under the new name is no conflict. This lets a call keep
            // the name or change only its case.
            PrinterRecord* other = state.findPrinter(rec.name);
            if (other && other != current) return fail(ERROR_PRINTER_ALREADY_EXISTS);
            if (!state.findDriver(rec.driverName, kCurrentEnvironment)) return fail(ERROR_UNKNOWN_PRINTER_DRIVER);
            // The default is held by name, so it has to follow a rename, and the comparison needs
            // the old name before the record is overwritten.
            if (equalsIgnoreCase(state.defaultPrinter, current->name)) state.defaultPrinter = rec.name;
            // No DEVMODE from the caller means "leave it as it is". A given one is announced only
            // when its bytes differ from the stored image.
            if (keepDevMode)
                rec.devMode = current->devMode;
            else if (rec.devMode != current->devMode)
                state.notices.push_back({kSpoolerDevModeChange, rec.name});
            // recordFromInfo2 does not fill these four, and the whole record is replaced next, so
            // without the copies they would be reset.
            rec.serverName = current->serverName;
            rec.status = current->status;
            rec.notSelectedTimeout = current->notSelectedTimeout;
            rec.retryTimeout = current->retryTimeout;
            *current = rec;
        }
        newName = current->name;
        // Only a set DEFAULT bit has an effect; leaving it out does not take the default away from
        // this printer.
        if (makeDefault) setDefault(state, current->name);
        noticeDevices(state);
        return TRUE;
    });
    // The handle follows the new name only after the update succeeded, so a failed change leaves
    // it on the old one. handle->printer must be set first, because renameHandle publishes what it
    // finds there.
    if (stored) {
        handle->printer = newName;
        renameHandle(hPrinter, *handle);
    }
    return stored;
}

template <class C>
BOOL getDefaultPrinter(C* pszBuffer, LPDWORD pcchBuffer)
{
    if (!pcchBuffer) return fail(ERROR_INVALID_PARAMETER);
    SpoolerState state = loadState();
    if (state.defaultPrinter.empty()) return fail(ERROR_FILE_NOT_FOUND);
    std::basic_string<C> name = out<C>(state.defaultPrinter);
    // Counted in characters of the caller's form, with the NUL: "Q30" needs 4. A buffer of 3 fails
    // and gets 4 back in *pcchBuffer, and a null buffer just asks for the size.
    DWORD needed = static_cast<DWORD>(name.size() + 1);
    if (!pszBuffer || *pcchBuffer < needed) {
        *pcchBuffer = needed;
        return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    // `needed` includes the terminator that c_str() supplies.
    std::memcpy(pszBuffer, name.c_str(), needed * sizeof(C));
    *pcchBuffer = needed;
    return TRUE;
}

// An empty name is an error here, not a request to pick a default. The printer must exist, and its
// stored spelling is what gets recorded.
BOOL setDefaultPrinter(const std::u16string& name)
{
    if (name.empty() || name.size() > kMaxName) return fail(ERROR_INVALID_PRINTER_NAME);
    return updateState([&](SpoolerState& state) {
        const PrinterRecord* r = state.findPrinter(name);
        if (!r) return fail(ERROR_INVALID_PRINTER_NAME);
        setDefault(state, r->name);
        return TRUE;
    });
}

}  // namespace

// Null is a valid "no DEVMODE": the result is empty with `ok` true. The image is copied unchanged,
// so the caller's memory must hold dmSize plus dmDriverExtra bytes.
std::vector<uint8_t> devModeFromCaller(const DEVMODEW* devMode, bool& ok)
{
    ok = true;
    if (!devMode) return {};
    const auto* p = reinterpret_cast<const uint8_t*>(devMode);
    size_t size = LoadLittleEndian16(p + kWideSizeAt), extra = LoadLittleEndian16(p + kWideSizeAt + 2);
    if (size < kWideSizeAt + 4 || size + extra > kMaxDevMode) {  // dmSize reaches past dmDriverExtra
        ok = false;
        return {};
    }
    return std::vector<uint8_t>(p, p + size + extra);
}

std::vector<uint8_t> devModeFromCaller(const DEVMODEA* devMode, bool& ok)
{
    ok = true;
    if (!devMode) return {};
    const auto* p = reinterpret_cast<const uint8_t*>(devMode);
    size_t size = LoadLittleEndian16(p + kNarrowSizeAt), extra = LoadLittleEndian16(p + kNarrowSizeAt + 2);
    // Both names have to be converted, so the narrow form must reach at least the end of the form
    // name, 102 bytes.
    if (size < kNarrowTail || size + extra > kMaxDevMode) {
        ok = false;
        return {};
    }
    // With dmSize 156 and no driver data the wide image takes 156 + 64 = 220 bytes. The form name
    // moves from offset 70 to 102 and the remainder from 102 to 166.
    std::vector<uint8_t> wide(size + extra + kWideTail - kNarrowTail);
    widenName(p, wide.data());
    std::memcpy(wide.data() + 2 * kNameChars, p + kNameChars, kMiddleBytes);
    widenName(p + kNameChars + kMiddleBytes, wide.data() + 2 * kNameChars + kMiddleBytes);
    // Moves the rest of the structure and the driver's private data in one piece; neither is
    // converted.
    std::memcpy(wide.data() + kWideTail, p + kNarrowTail, size + extra - kNarrowTail);
    // Must follow the copy of the middle fields, which brought the narrow dmSize along.
    // dmDriverExtra stays right, as that data keeps its length.
    StoreLittleEndian16(wide.data() + kWideSizeAt, static_cast<uint16_t>(size + kWideTail - kNarrowTail));
    return wide;
}

// The reverse of the narrow devModeFromCaller: a 220-byte image with dmSize 220 becomes 156 bytes
// with dmSize 156.
std::vector<uint8_t> narrowDevMode(const std::vector<uint8_t>& wide)
{
    // An image too short to hold both names counts as size 0 and so fails the next test. The wide
    // reader accepts a dmSize from 72, so a stored image can be valid for W callers and still have
    // no narrow form.
    const uint16_t wideSize = wide.size() < kWideTail ? 0 : LoadLittleEndian16(wide.data() + kWideSizeAt);
    if (wideSize < kWideTail) return {};
    std::vector<uint8_t> narrow(wide.size() - (kWideTail - kNarrowTail));
    narrowName(wide.data(), narrow.data());
    std::memcpy(narrow.data() + kNameChars, wide.data() + 2 * kNameChars, kMiddleBytes);
    narrowName(wide.data() + 2 * kNameChars + kMiddleBytes, narrow.data() + kNameChars + kMiddleBytes);
    std::memcpy(narrow.data() + kNarrowTail, wide.data() + kWideTail, wide.size() - kWideTail);
    // Replaces the wide dmSize that came over with the middle fields.
    StoreLittleEndian16(narrow.data() + kNarrowSizeAt, static_cast<uint16_t>(wideSize - (kWideTail - kNarrowTail)));
    return narrow;
}

}  // namespace kv::platform::spooler

using namespace kv::platform;
using namespace kv::platform::spooler;

// The argument types select the template's character form, and guarded turns an exception into
// FALSE with the last error set.
BOOL OpenPrinterA(LPSTR pPrinterName, HANDLE* phPrinter, PRINTER_DEFAULTSA* pDefault)
{
    return guarded([&] { return openPrinter(pPrinterName, phPrinter, pDefault); });
}

BOOL OpenPrinterW(LPWSTR pPrinterName, HANDLE* phPrinter, PRINTER_DEFAULTSW* pDefault)
{
    return guarded([&] { return openPrinter(pPrinterName, phPrinter, pDefault); });
}

// pPrinter is a plain byte pointer, so the structure it holds must be named here; nothing could
// deduce it.
HANDLE AddPrinterA(LPSTR pName, DWORD Level, LPBYTE pPrinter)
{
    return guarded([&] { return addPrinter<char, PRINTER_INFO_2A>(pName, Level, pPrinter); });
}

HANDLE AddPrinterW(LPWSTR pName, DWORD Level, LPBYTE pPrinter)
{
    return guarded([&] { return addPrinter<char16_t, PRINTER_INFO_2W>(pName, Level, pPrinter); });
}

// Removes the printer from the state but leaves the handle open. Later calls through it fail with
// ERROR_PRINTER_DELETED, and it still has to be closed.
BOOL DeletePrinter(HANDLE hPrinter)
{
    return guarded([&]() -> BOOL {
        auto handle = printerHandle(hPrinter);
        if (!handle) return FALSE;
        if (!(handle->access & PRINTER_ACCESS_ADMINISTER)) return fail(ERROR_ACCESS_DENIED);
        return updateState([&](SpoolerState& state) {
            PrinterRecord* r = state.findPrinter(handle->printer);
            if (!r) return fail(ERROR_PRINTER_DELETED);
            // Worked out before the erase, after which `r` no longer points at this printer.
            bool wasDefault = equalsIgnoreCase(state.defaultPrinter, r->name);
            // findPrinter returns a pointer, so its distance from the start of the array gives the
            // position to erase.
            state.printers.erase(state.printers.begin() + (r - state.printers.data()));
            if (wasDefault) {
                std::u16string next;
                // The first remaining printer without a server name takes over as default.
                // Connections are passed over, and if only those are left `next` stays empty and
                // there is no default.
                for (const auto& p : state.printers)
                    if (p.serverName.empty()) {
                        next = p.name;
                        break;
                    }
                setDefault(state, next);
            }
            noticeDevices(state);
            return TRUE;
        });
    });
}

// No argument shows the character form, so it is given explicitly.
BOOL GetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded)
{
    return guarded([&] { return getPrinter<char>(hPrinter, Level, pPrinter, cbBuf, pcbNeeded); });
}

BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded)
{
    return guarded([&] { return getPrinter<char16_t>(hPrinter, Level, pPrinter, cbBuf, pcbNeeded); });
}

// The level decides at run time which structure pPrinter holds, so both candidates are passed.
BOOL SetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command)
{
    return guarded([&] { return setPrinter<PRINTER_INFO_2A, PRINTER_INFO_5A>(hPrinter, Level, pPrinter, Command); });
}

BOOL SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command)
{
    return guarded([&] { return setPrinter<PRINTER_INFO_2W, PRINTER_INFO_5W>(hPrinter, Level, pPrinter, Command); });
}

// Name's type picks the character form, even when the pointer is null.
BOOL EnumPrintersA(
    DWORD Flags, LPSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned)
{
    return guarded([&] { return enumPrinters(Flags, Name, Level, pPrinterEnum, cbBuf, pcbNeeded, pcReturned); });
}

BOOL EnumPrintersW(
    DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned)
{
    return guarded([&] { return enumPrinters(Flags, Name, Level, pPrinterEnum, cbBuf, pcbNeeded, pcReturned); });
}

// The size is in bytes of ANSI text here, and in UTF-16 units in the W call.
BOOL GetDefaultPrinterA(LPSTR pszBuffer, LPDWORD pcchBuffer)
{
    return guarded([&] { return getDefaultPrinter(pszBuffer, pcchBuffer); });
}

BOOL GetDefaultPrinterW(LPWSTR pszBuffer, LPDWORD pcchBuffer)
{
    return guarded([&] { return getDefaultPrinter(pszBuffer, pcchBuffer); });
}

// The name is converted before the call, so one worker serves both forms. A null name becomes
// empty and is refused there.
BOOL SetDefaultPrinterA(LPCSTR pszPrinter)
{
    return guarded([&] { return setDefaultPrinter(in(pszPrinter)); });
}

BOOL SetDefaultPrinterW(LPCWSTR pszPrinter)
{
    return guarded([&] { return setDefaultPrinter(in(pszPrinter)); });
}
