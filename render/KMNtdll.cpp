/*
 * Reaches files through functions looked up by name in the system's native library and turns their
 * status codes into handles and small integers. The table gNtdll is the only state shared here,
 * and its image handle doubles as the ready flag, tested before a function pointer is used, so a
 * load must have succeeded first. An ANSI name is widened, then counted into a UNICODE_STRING, and
 * ends in KMOpenNative or KMDeleteNative, where the wide entry points join it. An opened handle
 * then passes from the caller to the native functions. No lock guards the table, so loading and
 * unloading must not overlap other calls.
 */
#include "render/KMNtdll.h"

#include "platform/gdi/Winddi.h"
#include "platform/text/TextConversion.h"
#include "render/KMRuntime.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// Indexed by the low two flag bits. Value 3 has no entry, so KMOpenNative refuses it before the
// lookup. Each entry carries SYNCHRONIZE because synchronous handles require it.
constexpr ACCESS_MASK kAccessOfOpen[] = {
    GENERIC_READ | SYNCHRONIZE,
    GENERIC_WRITE | SYNCHRONIZE,
    GENERIC_READ | GENERIC_WRITE | SYNCHRONIZE,
};
// Synchronous handles have a current position kept by the system, which is why reads and writes
// below can pass a null offset.
constexpr ULONG kCreateOptions = FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT;
constexpr LONGLONG kLargestPosition = 0x7FFFFFFF;

KMNtdll gNtdll;

bool bound() { return gNtdll.image != nullptr; }

template <class F>
bool bind(F& function, const char* name)
{
    // Reads gNtdll.image, so the image must be stored in the table before the first bind.
    function = reinterpret_cast<F>(EngFindImageProcAddress(gNtdll.image, const_cast<char*>(name)));
    return function != nullptr;
}

// The disposition from the create, truncate and exclusive flags.
ULONG dispositionOf(uint32_t flags)
{
    const bool create = flags & kKMOpenCreate;
    const bool truncate = flags & kKMOpenTruncate;
    // Exclusive counts only together with create, and then outranks truncate. Create with truncate
    // (0x300) gives FILE_OVERWRITE_IF, which makes a missing file; truncate alone (0x200) gives
    // FILE_OVERWRITE, which fails on one.
    if (create && (flags & kKMOpenExclusive)) return FILE_CREATE;
    if (create) return truncate ? FILE_OVERWRITE_IF : FILE_OPEN_IF;
    return truncate ? FILE_OVERWRITE : FILE_OPEN;
}

}  // namespace

std::u16string KMWideName(const char* name)
{
    if (name == nullptr) return {};
    const size_t length = std::strlen(name);
    // 32766 characters and the terminator take 65534 bytes, which still fits the 16-bit byte
    // counts of a UNICODE_STRING.
    if (length == 0 || length > 0x7FFE) return {};
    std::u16string wide(length + 1, u'\0');
    ULONG bytes = 0;
    EngMultiByteToUnicodeN(
        wide.data(), static_cast<ULONG>(wide.size() * 2), &bytes, const_cast<char*>(name), static_cast<ULONG>(length));
    // The conversion reports bytes, not characters: "a.txt" reports 10 and leaves 5 units. A
    // double-byte character makes one unit from two bytes, so the result can be shorter than the
    // input. If nothing is converted the name is empty, which callers take as failure.
    wide.resize(bytes / 2);
    return wide;
}

namespace {

// The counted string points into `name` without copying it, so the characters must outlive its
// use. Null and empty names are refused.
bool countedName(const WCHAR* name, UNICODE_STRING& counted)
{
    if (name == nullptr) return false;
    gNtdll.rtlInitUnicodeString(&counted, name);
    return counted.Length > 0;
}

// A position or length of 64 bits as the 32-bit answer: -1 from 0x7FFFFFFF
// on; a negative value by its low 32 bits.
int32_t answerOf(LONGLONG value)
{
    if (value >= kLargestPosition) return -1;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// Every class other than FilePositionInformation is read as the standard information, so pass only
// these two. `value` is left alone on failure.
bool query(HANDLE handle, ULONG informationClass, LONGLONG& value)
{
    IO_STATUS_BLOCK io {};
    if (informationClass == FilePositionInformation) {
        FILE_POSITION_INFORMATION position {};
        if (!NT_SUCCESS(gNtdll.zwQueryInformationFile(handle, &io, &position, sizeof position, informationClass)))
            return false;
        value = position.CurrentByteOffset.QuadPart;
        return true;
    }
    FILE_STANDARD_INFORMATION standard {};
    if (!NT_SUCCESS(gNtdll.zwQueryInformationFile(handle, &io, &standard, sizeof standard, informationClass)))
        return false;
    value = standard.EndOfFile.QuadPart;
    return true;
}

}  // namespace

int KMLoadNtdll()
{
    // A second load keeps the first image, so one unload is enough however often this is called.
    if (bound()) return 1;
    std::u16string name = u"ntdll.dll";
    gNtdll.image = EngLoadImage(name.data());
    if (gNtdll.image == nullptr) return 0;
    // Stops at the first name missing: the library is then let go whole.
    const bool complete = bind(gNtdll.zwCreateFile, "ZwCreateFile") && bind(gNtdll.zwClose, "ZwClose") &&
        bind(gNtdll.zwReadFile, "ZwReadFile") && bind(gNtdll.zwWriteFile, "ZwWriteFile") &&
        bind(gNtdll.zwQueryInformationFile, "ZwQueryInformationFile") &&
        bind(gNtdll.zwSetInformationFile, "ZwSetInformationFile") &&
        bind(gNtdll.rtlAnsiStringToUnicodeString, "RtlAnsiStringToUnicodeString") &&
        bind(gNtdll.rtlFreeUnicodeString, "RtlFreeUnicodeString") &&
        bind(gNtdll.rtlInitAnsiString, "RtlInitAnsiString") &&
        bind(gNtdll.rtlInitUnicodeString, "RtlInitUnicodeString") &&
        bind(gNtdll.rtlConvertLongToLargeInteger, "RtlConvertLongToLargeInteger") &&
        bind(gNtdll.rtlLargeIntegerAdd, "RtlLargeIntegerAdd") &&
        bind(gNtdll.rtlLargeIntegerSubtract, "RtlLargeIntegerSubtract");
    // bound() looks at the image alone, so a partly filled table must be emptied here; otherwise
    // calls would go through null pointers.
    if (!complete) KMUnloadNtdll();
    return KMNtdllLoaded();
}

void KMUnloadNtdll()
{
    if (gNtdll.image != nullptr) EngUnloadImage(gNtdll.image);
    // Clearing the whole table makes later calls fail cleanly instead of jumping into an unloaded
    // image, and makes a second unload harmless.
    gNtdll = KMNtdll {};
}

int KMNtdllLoaded() { return bound() ? 1 : 0; }

// Both results are dropped: after a failed load the file calls answer failure, and the registered
// unload finds an empty table. The exit list must exist before this runs, or KMAtExit refuses the
// handler.
void KMStartNtdll()
{
    (void)KMLoadNtdll();
    (void)KMAtExit(KMUnloadNtdll);
}

HANDLE KMOpenNative(const UNICODE_STRING* name, uint32_t flags, uint32_t share, uint32_t protection)
{
    // Set first so that the early returns below report it too. It also stays set after a
    // successful open, so errno has meaning only when the answer is null.
    errno = EIO;
    if (!bound() || name == nullptr) return nullptr;
    const uint32_t access = flags & kKMOpenAccessMask;
    if (access == kKMOpenAccessMask) return nullptr;
    // With append, GENERIC_WRITE has to be replaced, not extended, since it includes the right to
    // write anywhere. Flags 0xA (read-write, append) become GENERIC_READ, FILE_APPEND_DATA and
    // SYNCHRONIZE. On a read-only open the append flag changes nothing.
    ACCESS_MASK desired = kAccessOfOpen[access];
    // Appending is its own right: with it alone every write goes to the end.
    if ((flags & kKMOpenAppend) && access != kKMOpenReadOnly)
        desired = (access == kKMOpenReadWrite ? GENERIC_READ : 0) | FILE_APPEND_DATA | SYNCHRONIZE;
    // FILE_DELETE_ON_CLOSE, set further down for the same flag, needs this right on the handle.
    if (flags & kKMOpenTemporary) desired |= DELETE;

    ULONG shareAccess = 0;
    // The modes name what others are denied while the native flags name what they are allowed, so
    // each case sets the opposite bits.
    switch (share) {
    case kKMShareDenyReadWrite:
        shareAccess = 0;
        break;
    case kKMShareDenyWrite:
        shareAccess = FILE_SHARE_READ;
        break;
    case kKMShareDenyRead:
        shareAccess = FILE_SHARE_WRITE;
        break;
    case kKMShareDenyNone:
        shareAccess = FILE_SHARE_READ | FILE_SHARE_WRITE;
        break;
    default:
        return nullptr;
    }

    // The protection matters only with the create flag; without it the attribute is always the
    // normal one.
    ULONG attributes =
        (flags & kKMOpenCreate) && !(protection & kKMProtectWrite) ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    if (flags & (kKMOpenTemporary | kKMOpenShortLived)) attributes |= FILE_ATTRIBUTE_TEMPORARY;
    ULONG options = kCreateOptions;
    // Sequential wins when both access hints are given.
    if (flags & kKMOpenSequential)
        options |= FILE_SEQUENTIAL_ONLY;
    else if (flags & kKMOpenRandom)
        options |= FILE_RANDOM_ACCESS;
    if (flags & kKMOpenTemporary) options |= FILE_DELETE_ON_CLOSE;

    // The object attributes want a mutable pointer, so the descriptor is copied; its characters
    // are still the caller's. No root directory is given, so the name must be complete in itself.
    UNICODE_STRING objectName = *name;
    OBJECT_ATTRIBUTES object {sizeof(OBJECT_ATTRIBUTES), nullptr, &objectName, OBJ_CASE_INSENSITIVE, nullptr, nullptr};
    IO_STATUS_BLOCK io {};
    HANDLE handle = nullptr;
    const NTSTATUS status = gNtdll.zwCreateFile(
        &handle, desired, &object, &io, nullptr, attributes, shareAccess, dispositionOf(flags), options, nullptr, 0);
    if (NT_SUCCESS(status)) return handle;
    errno = status == STATUS_OBJECT_NAME_NOT_FOUND ? ENOENT : EIO;
    return nullptr;
}

HANDLE KMOpenW(const WCHAR* name, uint32_t flags, uint32_t protection)
{
    return KMSOpenW(name, flags, kKMShareDenyNone, protection);
}

HANDLE KMSOpenW(const WCHAR* name, uint32_t flags, uint32_t share, uint32_t protection)
{
    UNICODE_STRING counted {};
    if (!bound() || !countedName(name, counted)) return nullptr;
    return KMOpenNative(&counted, flags, share, protection);
}

HANDLE KMOpen(const char* name, uint32_t flags, uint32_t protection)
{
    return KMSOpen(name, flags, kKMShareDenyNone, protection);
}

HANDLE KMSOpen(const char* name, uint32_t flags, uint32_t share, uint32_t protection)
{
    if (!bound()) return nullptr;
    // Must stay alive until the open returns, because the counted name points into it.
    const std::u16string wide = KMWideName(name);
    return wide.empty() ? nullptr : KMSOpenW(wide.c_str(), flags, share, protection);
}

int KMClose(HANDLE handle)
{
    if (!bound()) return -1;
    return NT_SUCCESS(gNtdll.zwClose(handle)) ? 0 : -1;
}

int32_t KMRead(HANDLE handle, void* buffer, uint32_t count)
{
    // The limit keeps the byte count within a non-negative int32_t, so that -1 can only mean
    // failure.
    if (!bound() || count > uint32_t(kLargestPosition)) return -1;
    IO_STATUS_BLOCK io {};
    const NTSTATUS status = gNtdll.zwReadFile(handle, nullptr, nullptr, nullptr, &io, buffer, count, nullptr, nullptr);
    // The system reports this as an error status, so it is tested before NT_SUCCESS.
    if (status == STATUS_END_OF_FILE) return 0;
    return NT_SUCCESS(status) ? static_cast<int32_t>(io.Information) : -1;
}

int32_t KMWrite(HANDLE handle, const void* buffer, uint32_t count)
{
    if (!bound() || count > uint32_t(kLargestPosition)) return -1;
    IO_STATUS_BLOCK io {};
    const NTSTATUS status = gNtdll.zwWriteFile(handle, nullptr, nullptr, nullptr, &io, buffer, count, nullptr, nullptr);
    return NT_SUCCESS(status) ? static_cast<int32_t>(io.Information) : -1;
}

int32_t KMSeek(HANDLE handle, int32_t offset, int origin)
{
    if (!bound()) return -1;
    // Widened with its sign, so that negative offsets move back: origin 2 with offset -100 in a
    // 1000-byte file gives 900.
    LARGE_INTEGER position = gNtdll.rtlConvertLongToLargeInteger(offset);
    if (origin == 1 || origin == 2) {
        LONGLONG base = 0;
        if (!query(handle, origin == 1 ? FilePositionInformation : FileStandardInformation, base)) return -1;
        position = gNtdll.rtlLargeIntegerAdd(LARGE_INTEGER {base}, position);
    } else if (origin != 0) {
        return -1;
    }
    FILE_POSITION_INFORMATION information {position};
    IO_STATUS_BLOCK io {};
    if (!NT_SUCCESS(
            gNtdll.zwSetInformationFile(handle, &io, &information, sizeof information, FilePositionInformation)))
        return -1;
    // The position has already moved by now, even when it is too large to be answered and the
    // result is -1.
    return answerOf(position.QuadPart);
}

int32_t KMTell(HANDLE handle)
{
    LONGLONG position = 0;
    return bound() && query(handle, FilePositionInformation, position) ? answerOf(position) : -1;
}

int32_t KMFileLength(HANDLE handle)
{
    LONGLONG length = 0;
    return bound() && query(handle, FileStandardInformation, length) ? answerOf(length) : -1;
}

int KMSetFileLength(HANDLE handle, int32_t length)
{
    // Checked before widening, which would keep the sign and ask for a negative end of file.
    if (!bound() || length < 0) return -1;
    FILE_END_OF_FILE_INFORMATION information {gNtdll.rtlConvertLongToLargeInteger(length)};
    IO_STATUS_BLOCK io {};
    return NT_SUCCESS(
               gNtdll.zwSetInformationFile(handle, &io, &information, sizeof information, FileEndOfFileInformation))
        ? 0
        : -1;
}

int KMDeleteNative(const UNICODE_STRING* name)
{
    if (!bound() || name == nullptr) return -1;
    UNICODE_STRING objectName = *name;
    OBJECT_ATTRIBUTES object {sizeof(OBJECT_ATTRIBUTES), nullptr, &objectName, OBJ_CASE_INSENSITIVE, nullptr, nullptr};
    IO_STATUS_BLOCK io {};
    HANDLE handle = nullptr;
    // Deletes by opening with delete-on-close and closing again. FILE_OPEN keeps a missing file
    // from being created, and the share mode of 0 makes the open fail while another handle has the
    // file open.
    if (!NT_SUCCESS(gNtdll.zwCreateFile(&handle, DELETE | SYNCHRONIZE, &object, &io, nullptr, FILE_ATTRIBUTE_NORMAL, 0,
            FILE_OPEN, FILE_DELETE_ON_CLOSE | kCreateOptions, nullptr, 0)))
        return -1;
    // The file goes away with this close, so its status decides the answer.
    return NT_SUCCESS(gNtdll.zwClose(handle)) ? 0 : -1;
}

int KMDeleteW(const WCHAR* name)
{
    UNICODE_STRING counted {};
    if (!bound() || !countedName(name, counted)) return -1;
    return KMDeleteNative(&counted);
}

int KMFileDelete(const char* name)
{
    KMTrace("***** IN KMFileDelete(ANSI) *****\n");
    KMTrace("filename ='%s'\n", name != nullptr ? name : "");
    if (!bound()) return -1;
    const std::u16string wide = KMWideName(name);
    // Converted back to UTF-8 because the trace formats narrow strings; this shows what name the
    // conversion really produced.
    KMTrace("unicode ='%s'\n", kv::platform::utf16ToUtf8(wide).c_str());
    return wide.empty() ? -1 : KMDeleteW(wide.c_str());
}
