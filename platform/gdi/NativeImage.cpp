// The built-in native image "ntdll.dll": its file functions on POSIX files,
// its string and large-integer helpers, the control surface that takes it or
// one of its functions away or fails a read or a write, and the journal of
// module and file calls.
#include "platform/gdi/NativeImage.h"

#include "platform/gdi/EngineControl.h"
#include "platform/gdi/EngineObjects.h"
#include "platform/files/PathMapping.h"
#include "platform/text/TextConversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace kv::gdi {
namespace {

// Kept in lower case because isNativeImageName folds the caller's characters and compares them
// with these as they stand; a capital here would match nothing.
constexpr char16_t kNativeImageName[] = u"ntdll.dll";
constexpr char16_t kNtPrefix[] = u"\\??\\";

// One open file. The record owns the descriptor, yet copying the record does not duplicate it;
// NativeClose takes the record out of the table and closes fd once. The path is the mapped host
// path, kept for the journal line and for the unlink at close.
struct NativeFile {
    int fd = -1;
    std::filesystem::path path;
    bool deleteOnClose = false;
};

// The state shared by the file functions, the lookups and the control surface, guarded by its
// mutex. The mutex is not recursive and the helpers here take it themselves, so none of them, the
// journal calls included, may be called while it is held.
struct NativeState {
    std::mutex mutex;
    bool imageRemoved = false;
    std::set<std::string> removedFunctions;
    // Counts calls to NativeReadFile that passed their argument checks, neither bytes nor system
    // calls; the call that is made to fail counts too.
    uint32_t reads = 0;
    uint32_t writes = 0;
    // The absolute value of the read count at which a read fails, with zero for none.
    // failNativeRead works it out from the count at that moment.
    uint32_t failReadAt = 0;
    uint32_t failWriteAt = 0;
    std::map<uintptr_t, NativeFile> files;
    // Raised by four before each use, so the first handle is 0x7004. resetNativeImage leaves it
    // alone, which keeps a new handle from matching one still open.
    uintptr_t nextHandle = 0x7000;
    bool journal = false;
    std::vector<std::string> calls;
};

NativeState& native()
{
    static NativeState s;
    return s;
}

// Folds A to Z alone, which is enough for the ASCII name it is compared with, and does not depend
// on the locale.
char16_t lowered(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// Takes errno as a value, so a caller must pass it straight after the failing call, before another
// library call can overwrite it. Errors without a status of their own become STATUS_UNSUCCESSFUL.
NTSTATUS statusOfErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return STATUS_OBJECT_NAME_NOT_FOUND;
    case EEXIST:
        return STATUS_OBJECT_NAME_COLLISION;
    case EACCES:
    case EPERM:
    case EROFS:
        return STATUS_ACCESS_DENIED;
    case EISDIR:
        return STATUS_FILE_IS_A_DIRECTORY;
    case ENOMEM:
        return STATUS_NO_MEMORY;
    default:
        return STATUS_UNSUCCESSFUL;
    }
}

// Stores the outcome in the status block and returns the same status, so the two cannot disagree.
// A null block is tolerated, which lets callers report the missing block itself through this
// function. Information is zero unless bytes were moved or a record was filled.
NTSTATUS finish(IO_STATUS_BLOCK* io, NTSTATUS status, uintptr_t information = 0)
{
    if (io != nullptr) *io = {status, information};
    return status;
}

// The descriptor behind a handle, or -1.
int fdOf(HANDLE handle)
{
    auto& s = native();
    // The lock covers the lookup alone; the transfer that follows runs without it, so a slow read
    // does not hold up calls on other handles.
    std::lock_guard lock(s.mutex);
    auto it = s.files.find(reinterpret_cast<uintptr_t>(handle));
    return it == s.files.end() ? -1 : it->second.fd;
}

// Counts a read or write; false when the control surface made this one fail.
bool transferAllowed(bool write)
{
    auto& s = native();
    std::lock_guard lock(s.mutex);
    uint32_t& count = write ? s.writes : s.reads;
    const uint32_t failAt = write ? s.failWriteAt : s.failReadAt;
    // Equality makes exactly one transfer fail. With two reads done and failReadAt at 3, the next
    // read raises the count to 3 and fails, and the one after it reaches 4 and goes through.
    return ++count != failAt;
}

std::string nameText(const std::u16string& name) { return platform::utf16ToUtf8(name); }

// Checks the arguments, maps the name to a host path, turns access and disposition into open
// flags, and enters the descriptor in the table under a new handle. The allocation size and the
// extended attributes are ignored, and share is checked for stray bits but sets no lock.
NTSTATUS NativeCreateFile(HANDLE* handle, ACCESS_MASK access, OBJECT_ATTRIBUTES* attributes, IO_STATUS_BLOCK* io,
    LARGE_INTEGER*, ULONG fileAttributes, ULONG share, ULONG disposition, ULONG options, void*, ULONG)
{
    // The dispositions run from 0 to FILE_OVERWRITE_IF, so one comparison covers the range. On
    // this path the handle variable is left untouched; on later failures it is null.
    if (handle == nullptr || attributes == nullptr || attributes->Length != sizeof(OBJECT_ATTRIBUTES) ||
        attributes->ObjectName == nullptr || attributes->ObjectName->Buffer == nullptr || io == nullptr ||
        (share & ~FILE_SHARE_VALID_FLAGS) != 0 || disposition > FILE_OVERWRITE_IF)
        return finish(io, STATUS_INVALID_PARAMETER);
    *handle = nullptr;
    // Length counts bytes and the buffer need not be terminated, so a Length of 10 takes exactly
    // five characters.
    std::u16string name(attributes->ObjectName->Buffer, attributes->ObjectName->Length / 2);
    // std::size counts the terminator of the literal, hence the minus one: four characters come
    // off.
    if (name.starts_with(kNtPrefix)) name.erase(0, std::size(kNtPrefix) - 1);
    const auto path = platform::hostPathOf(std::u16string_view(name));
    // Asking first saves building the text when the journal is off. The line is written before the
    // outcome is known, so names that cannot be mapped and opens that fail appear as well.
    if (fileJournalOn())
        journalFileCall("ZwCreateFile " + nameText(name) + " access=0x" + hexText(access) +
            " disposition=" + std::to_string(disposition) + " options=0x" + hexText(options));
    if (!path) return finish(io, STATUS_OBJECT_NAME_INVALID);

    const bool reads = (access & (GENERIC_READ | FILE_READ_DATA)) != 0;
    const bool writes = (access & (GENERIC_WRITE | FILE_WRITE_DATA)) != 0;
    // Appending needs the append right without a write right. With both, the file is opened for
    // ordinary writing at the caller's position.
    const bool appends = !writes && (access & FILE_APPEND_DATA) != 0;
    // Access with no data right at all, such as DELETE alone, still opens the file read-only,
    // since POSIX needs some mode.
    int flags = O_CLOEXEC | (writes || appends ? (reads ? O_RDWR : O_WRONLY) : O_RDONLY);
    if (appends) flags |= O_APPEND;
    switch (disposition) {
    case FILE_SUPERSEDE:
    case FILE_OVERWRITE_IF:
        flags |= O_CREAT | O_TRUNC;
        break;
    // O_EXCL turns an existing file into EEXIST, which the caller sees as
    // STATUS_OBJECT_NAME_COLLISION.
    case FILE_CREATE:
        flags |= O_CREAT | O_EXCL;
        break;
    case FILE_OPEN_IF:
        flags |= O_CREAT;
        break;
    case FILE_OVERWRITE:
        flags |= O_TRUNC;
        break;
    // FILE_OPEN arrives here: no extra flag, so the file must exist and keeps its contents.
    default:
        break;
    }
    // Created files are the user's alone; a read-only one cannot be written.
    const mode_t mode = (fileAttributes & FILE_ATTRIBUTE_READONLY) ? 0400 : 0600;
    // The mode matters only when the call creates the file. A file created with 0400 can still be
    // written through this descriptor, because POSIX checks the permission on later opens.
    const int fd = ::open(path->c_str(), flags, mode);
    if (fd < 0) return finish(io, statusOfErrno(errno));
    struct stat st { };
    // Opening a directory read-only succeeds on POSIX, so a caller that insists on a plain file
    // needs this look at the type.
    if (::fstat(fd, &st) != 0 || ((options & FILE_NON_DIRECTORY_FILE) && S_ISDIR(st.st_mode))) {
        ::close(fd);
        return finish(io, STATUS_FILE_IS_A_DIRECTORY);
    }
    auto& s = native();
    std::lock_guard lock(s.mutex);
    s.nextHandle += 4;
    s.files[s.nextHandle] = {fd, *path, (options & FILE_DELETE_ON_CLOSE) != 0};
    *handle = reinterpret_cast<HANDLE>(s.nextHandle);
    return finish(io, STATUS_SUCCESS);
}

// Takes the record out of the table first, then closes and, if asked, deletes the file. A second
// close of the same handle finds nothing and gets STATUS_INVALID_HANDLE, so the descriptor number
// is not closed twice.
NTSTATUS NativeClose(HANDLE handle)
{
    NativeFile file;
    {
        auto& s = native();
        std::lock_guard lock(s.mutex);
        auto it = s.files.find(reinterpret_cast<uintptr_t>(handle));
        if (it == s.files.end()) return STATUS_INVALID_HANDLE;
        file = std::move(it->second);
        s.files.erase(it);
    }
    // Written after the lock above is released, because both journal functions take the same
    // mutex. The word deleted records the request; the unlink has not been tried yet.
    if (fileJournalOn()) journalFileCall("ZwClose " + file.path.string() + (file.deleteOnClose ? " deleted" : ""));
    const bool closed = ::close(file.fd) == 0;
    // The unlink is tried even when the close failed, and its error takes precedence over the
    // close result.
    if (file.deleteOnClose && ::unlink(file.path.c_str()) != 0) return statusOfErrno(errno);
    return closed ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

// Reads synchronously until the length is met or the file ends; the event, completion routine and
// key are ignored. With an offset it uses pread, which leaves the file position alone; without one
// it reads at the position and moves it.
NTSTATUS NativeReadFile(
    HANDLE handle, HANDLE, void*, void*, IO_STATUS_BLOCK* io, void* buffer, ULONG length, LARGE_INTEGER* offset, ULONG*)
{
    const int fd = fdOf(handle);
    if (fd < 0) return finish(io, STATUS_INVALID_HANDLE);
    if (io == nullptr || (buffer == nullptr && length > 0) || (offset && offset->QuadPart < 0))
        return finish(io, STATUS_INVALID_PARAMETER);
    // Comes after the argument checks, so a rejected call does not use up the read that
    // failNativeRead counted on.
    if (!transferAllowed(false)) return finish(io, STATUS_IO_DEVICE_ERROR);
    size_t done = 0;
    while (done < length) {
        // Each pass continues where the last one stopped. For ten bytes at offset 100, a first
        // pass that yields four is followed by a request for six at 104.
        const ssize_t n = offset ? ::pread(fd, static_cast<char*>(buffer) + done, length - done,
                                       static_cast<off_t>(offset->QuadPart + LONGLONG(done)))
                                 : ::read(fd, static_cast<char*>(buffer) + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        // Information still reports the bytes that reached the buffer before the error.
        if (n < 0) return finish(io, statusOfErrno(errno), done);
        if (n == 0) break;
        done += size_t(n);
    }
    // End of file is reported only when nothing was read. A shorter read succeeds with its count,
    // and a request for zero bytes succeeds with zero.
    if (done == 0 && length > 0) return finish(io, STATUS_END_OF_FILE);
    return finish(io, STATUS_SUCCESS, done);
}

// The counterpart of NativeReadFile: it loops until all bytes are written, with pwrite for a given
// offset and write at the file position otherwise. It has its own counter for forced failures.
NTSTATUS NativeWriteFile(HANDLE handle, HANDLE, void*, void*, IO_STATUS_BLOCK* io, const void* buffer, ULONG length,
    LARGE_INTEGER* offset, ULONG*)
{
    const int fd = fdOf(handle);
    if (fd < 0) return finish(io, STATUS_INVALID_HANDLE);
    if (io == nullptr || (buffer == nullptr && length > 0) || (offset && offset->QuadPart < 0))
        return finish(io, STATUS_INVALID_PARAMETER);
    if (!transferAllowed(true)) return finish(io, STATUS_IO_DEVICE_ERROR);
    size_t done = 0;
    while (done < length) {
        const ssize_t n = offset ? ::pwrite(fd, static_cast<const char*>(buffer) + done, length - done,
                                       static_cast<off_t>(offset->QuadPart + LONGLONG(done)))
                                 : ::write(fd, static_cast<const char*>(buffer) + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that accepts nothing is treated as a device error; trying again could loop
        // without end.
        if (n <= 0) return finish(io, n < 0 ? statusOfErrno(errno) : STATUS_IO_DEVICE_ERROR, done);
        done += size_t(n);
    }
    return finish(io, STATUS_SUCCESS, done);
}

// Answers two classes, the position and the standard record. The buffer may be larger than the
// record but not smaller, and Information returns the size of the record filled in.
NTSTATUS NativeQueryInformationFile(
    HANDLE handle, IO_STATUS_BLOCK* io, void* information, ULONG length, ULONG informationClass)
{
    const int fd = fdOf(handle);
    if (fd < 0) return finish(io, STATUS_INVALID_HANDLE);
    if (io == nullptr || information == nullptr) return finish(io, STATUS_INVALID_PARAMETER);
    if (informationClass == FilePositionInformation) {
        if (length < sizeof(FILE_POSITION_INFORMATION)) return finish(io, STATUS_INFO_LENGTH_MISMATCH);
        // A seek of zero from the current position reads the position without moving it.
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        if (at < 0) return finish(io, statusOfErrno(errno));
        static_cast<FILE_POSITION_INFORMATION*>(information)->CurrentByteOffset.QuadPart = at;
        return finish(io, STATUS_SUCCESS, sizeof(FILE_POSITION_INFORMATION));
    }
    if (informationClass == FileStandardInformation) {
        if (length < sizeof(FILE_STANDARD_INFORMATION)) return finish(io, STATUS_INFO_LENGTH_MISMATCH);
        struct stat st { };
        if (::fstat(fd, &st) != 0) return finish(io, statusOfErrno(errno));
        // The record is cleared first, so DeletePending, which is not filled in below, reads as
        // zero.
        auto* standard = static_cast<FILE_STANDARD_INFORMATION*>(information);
        *standard = {};
        // st_blocks counts units of 512 bytes whatever the file system's block size: 8 blocks give
        // 4096. A sparse file can therefore show less here than in EndOfFile.
        standard->AllocationSize.QuadPart = LONGLONG(st.st_blocks) * 512;
        standard->EndOfFile.QuadPart = st.st_size;
        standard->NumberOfLinks = ULONG(st.st_nlink);
        standard->Directory = S_ISDIR(st.st_mode) ? 1 : 0;
        return finish(io, STATUS_SUCCESS, sizeof(FILE_STANDARD_INFORMATION));
    }
    return finish(io, STATUS_INVALID_INFO_CLASS);
}

// Sets the end of the file or the position; other classes are refused, the standard record
// included. Information stays zero on success.
NTSTATUS NativeSetInformationFile(
    HANDLE handle, IO_STATUS_BLOCK* io, void* information, ULONG length, ULONG informationClass)
{
    const int fd = fdOf(handle);
    if (fd < 0) return finish(io, STATUS_INVALID_HANDLE);
    if (io == nullptr || information == nullptr) return finish(io, STATUS_INVALID_PARAMETER);
    if (informationClass == FileEndOfFileInformation) {
        if (length < sizeof(FILE_END_OF_FILE_INFORMATION)) return finish(io, STATUS_INFO_LENGTH_MISMATCH);
        const LONGLONG end = static_cast<FILE_END_OF_FILE_INFORMATION*>(information)->EndOfFile.QuadPart;
        if (end < 0) return finish(io, STATUS_INVALID_PARAMETER);
        // Cuts the file or extends it with zero bytes. The file position does not move, even when
        // it now lies past the end.
        if (::ftruncate(fd, static_cast<off_t>(end)) != 0) return finish(io, statusOfErrno(errno));
        return finish(io, STATUS_SUCCESS);
    }
    if (informationClass != FilePositionInformation) return finish(io, STATUS_INVALID_INFO_CLASS);
    if (length < sizeof(FILE_POSITION_INFORMATION)) return finish(io, STATUS_INFO_LENGTH_MISMATCH);
    const LONGLONG at = static_cast<FILE_POSITION_INFORMATION*>(information)->CurrentByteOffset.QuadPart;
    if (at < 0) return finish(io, STATUS_INVALID_PARAMETER);
    // A position past the end is accepted; the file grows only when something is written there.
    if (::lseek(fd, static_cast<off_t>(at), SEEK_SET) < 0) return finish(io, statusOfErrno(errno));
    return finish(io, STATUS_SUCCESS);
}

// Converts a counted ANSI string, either into a new buffer or into the one the destination already
// has. With allocate set, the old Buffer pointer is overwritten without being freed, and the new
// one must go back through NativeFreeUnicodeString.
NTSTATUS NativeAnsiStringToUnicodeString(UNICODE_STRING* destination, const ANSI_STRING* source, BOOLEAN allocate)
{
    if (destination == nullptr || source == nullptr || (source->Length > 0 && source->Buffer == nullptr))
        return STATUS_INVALID_PARAMETER;
    const std::u16string wide = platform::ansiToUtf16(std::string_view(source->Buffer, source->Length));
    const size_t bytes = wide.size() * 2;
    // MaximumLength is 16 bits and has to hold the terminator too. 32766 characters need 65534
    // bytes and pass; 32767 need 65536 and are refused.
    if (bytes + 2 > 0xFFFF) return STATUS_INVALID_PARAMETER;
    if (allocate) {
        auto* buffer = static_cast<WCHAR*>(std::malloc(bytes + 2));
        if (buffer == nullptr) return STATUS_NO_MEMORY;
        destination->Buffer = buffer;
        destination->MaximumLength = static_cast<USHORT>(bytes + 2);
    } else if (destination->Buffer == nullptr || destination->MaximumLength < bytes) {
        // A buffer that is too small is left as it was, with no partial text.
        return STATUS_BUFFER_OVERFLOW;
    }
    std::memcpy(destination->Buffer, wide.data(), bytes);
    // The terminator is a courtesy when there is room. Three characters take 6 bytes, so a
    // MaximumLength of 8 gets one and a MaximumLength of 6 does not, yet both succeed.
    if (destination->MaximumLength >= bytes + 2) destination->Buffer[wide.size()] = 0;
    destination->Length = static_cast<USHORT>(bytes);
    return STATUS_SUCCESS;
}

// Pairs with the malloc in NativeAnsiStringToUnicodeString. A string set up by
// NativeInitUnicodeString points at the caller's text and must not come here. The record is
// cleared, so a second call frees a null pointer, which does nothing.
void NativeFreeUnicodeString(UNICODE_STRING* string)
{
    if (string == nullptr) return;
    std::free(string->Buffer);
    *string = {};
}

// Copies no text: the destination points into source, which must outlive it. A null source gives
// an empty string with a null buffer.
void NativeInitAnsiString(ANSI_STRING* destination, const char* source)
{
    if (destination == nullptr) return;
    // Capped at 0xFFFE so that the length plus its terminator, 0xFFFF, still fits 16 bits.
    const size_t length = source ? std::min<size_t>(std::strlen(source), 0xFFFE) : 0;
    *destination = {USHORT(length), USHORT(source ? length + 1 : 0), const_cast<char*>(source)};
}

// Points at the caller's text as NativeInitAnsiString does. The cap of 0x7FFE characters gives
// 65532 bytes, and 65534 with the terminator, so both lengths fit 16 bits.
void NativeInitUnicodeString(UNICODE_STRING* destination, const WCHAR* source)
{
    if (destination == nullptr) return;
    size_t length = 0;
    while (source && source[length] && length < 0x7FFE)
        ++length;
    *destination = {USHORT(length * 2), USHORT(source ? length * 2 + 2 : 0), const_cast<WCHAR*>(source)};
}

LARGE_INTEGER NativeConvertLongToLargeInteger(LONG value) { return {value}; }

// Wraps round as the processor's 64-bit addition does.
LARGE_INTEGER NativeLargeIntegerAdd(LARGE_INTEGER a, LARGE_INTEGER b)
{
    return {static_cast<LONGLONG>(static_cast<uint64_t>(a.QuadPart) + static_cast<uint64_t>(b.QuadPart))};
}

// Goes through unsigned arithmetic, as the addition does, because signed overflow is undefined in
// C++. 0 minus 1 gives -1.
LARGE_INTEGER NativeLargeIntegerSubtract(LARGE_INTEGER a, LARGE_INTEGER b)
{
    return {static_cast<LONGLONG>(static_cast<uint64_t>(a.QuadPart) - static_cast<uint64_t>(b.QuadPart))};
}

// F is spelled out at each use, so the compiler checks the function against the PFN type that
// callers bind; a changed signature stops the build instead of breaking the call.
template <class F>
void* procOf(F function)
{
    return reinterpret_cast<void*>(function);
}

// Both the lookup and removeNativeFunction go by this table, with exact, case-sensitive names. A
// new function needs its entry here and its PFN type in the header.
const struct {
    const char* name;
    void* proc;
} kNativeFunctions[] = {
    {"ZwCreateFile", procOf<PFN_ZwCreateFile>(NativeCreateFile)},
    {"ZwClose", procOf<PFN_ZwClose>(NativeClose)},
    {"ZwReadFile", procOf<PFN_ZwReadFile>(NativeReadFile)},
    {"ZwWriteFile", procOf<PFN_ZwWriteFile>(NativeWriteFile)},
    {"ZwQueryInformationFile", procOf<PFN_ZwQueryInformationFile>(NativeQueryInformationFile)},
    {"ZwSetInformationFile", procOf<PFN_ZwSetInformationFile>(NativeSetInformationFile)},
    {"RtlAnsiStringToUnicodeString", procOf<PFN_RtlAnsiStringToUnicodeString>(NativeAnsiStringToUnicodeString)},
    {"RtlFreeUnicodeString", procOf<PFN_RtlFreeUnicodeString>(NativeFreeUnicodeString)},
    {"RtlInitAnsiString", procOf<PFN_RtlInitAnsiString>(NativeInitAnsiString)},
    {"RtlInitUnicodeString", procOf<PFN_RtlInitUnicodeString>(NativeInitUnicodeString)},
    {"RtlConvertLongToLargeInteger", procOf<PFN_RtlConvertLongToLargeInteger>(NativeConvertLongToLargeInteger)},
    {"RtlLargeIntegerAdd", procOf<PFN_RtlLargeIntegerAdd>(NativeLargeIntegerAdd)},
    {"RtlLargeIntegerSubtract", procOf<PFN_RtlLargeIntegerSubtract>(NativeLargeIntegerSubtract)},
};

}  // namespace

std::string hexText(uint32_t value)
{
    // Eight digits are the most a 32-bit value needs, plus the terminator. There is no prefix and
    // no padding: 4096 gives 1000.
    char text[9];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

// Compares what follows the last slash or backslash, without regard to ASCII case.
// C:\SYSTEM32\NTDLL.DLL matches; ntdll without its extension does not.
bool isNativeImageName(std::u16string_view name)
{
    const size_t slash = name.find_last_of(u"\\/");
    if (slash != std::u16string_view::npos) name.remove_prefix(slash + 1);
    if (name.size() != std::size(kNativeImageName) - 1) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (lowered(name[i]) != kNativeImageName[i]) return false;
    return true;
}

bool nativeImagePresent()
{
    auto& s = native();
    std::lock_guard lock(s.mutex);
    return !s.imageRemoved;
}

// The name must not be null, since it is made into a string for the set lookup. An unknown name, a
// removed one and a removed image all give null.
void* nativeImageProc(const char* name)
{
    auto& s = native();
    std::lock_guard lock(s.mutex);
    if (s.imageRemoved || s.removedFunctions.count(name)) return nullptr;
    for (const auto& function : kNativeFunctions)
        if (std::strcmp(function.name, name) == 0) return function.proc;
    return nullptr;
}

// Undoes what the control surface did. Open files and the handle counter are left alone, so
// handles issued earlier keep working and still count in openNativeFiles.
void resetNativeImage()
{
    auto& s = native();
    std::lock_guard lock(s.mutex);
    s.imageRemoved = false;
    s.removedFunctions.clear();
    s.reads = s.writes = 0;
    s.failReadAt = s.failWriteAt = 0;
    s.journal = false;
    s.calls.clear();
}

bool fileJournalOn()
{
    auto& s = native();
    std::lock_guard lock(s.mutex);
    return s.journal;
}

void journalFileCall(const std::string& line)
{
    auto& s = native();
    std::lock_guard lock(s.mutex);
    // Checked again because the journal may have been switched off after the caller asked
    // fileJournalOn.
    if (s.journal) s.calls.push_back(line);
}

// Affects later lookups. Function pointers already fetched go on working, as do open handles.
void EngineControl::removeNativeImage()
{
    auto& s = native();
    std::lock_guard lock(s.mutex);
    s.imageRemoved = true;
}

// Refuses a name the table does not have, so a misspelt one shows up as false instead of having no
// effect.
bool EngineControl::removeNativeFunction(const std::string& name)
{
    auto& s = native();
    std::lock_guard lock(s.mutex);
    for (const auto& function : kNativeFunctions)
        if (name == function.name) {
            s.removedFunctions.insert(name);
            return true;
        }
    return false;
}

void EngineControl::failNativeRead(uint32_t nth)
{
    auto& s = native();
    std::lock_guard lock(s.mutex);
    // Counts from the reads done so far: after five reads, an nth of 2 aims at the seventh. Zero
    // cancels a failure still to come.
    s.failReadAt = nth ? s.reads + nth : 0;
}

void EngineControl::failNativeWrite(uint32_t nth)
{
    auto& s = native();
    std::lock_guard lock(s.mutex);
    s.failWriteAt = nth ? s.writes + nth : 0;
}

size_t EngineControl::openNativeFiles()
{
    auto& s = native();
    std::lock_guard lock(s.mutex);
    return s.files.size();
}

void EngineControl::setFileJournal(bool on)
{
    auto& s = native();
    std::lock_guard lock(s.mutex);
    s.journal = on;
    // Switching off drops the lines collected so far, so they have to be taken before.
    if (!on) s.calls.clear();
}

std::vector<std::string> EngineControl::takeFileCalls()
{
    auto& s = native();
    std::lock_guard lock(s.mutex);
    // Hands over the lines and leaves an empty list; the journal stays on or off as it was.
    return std::exchange(s.calls, {});
}

}  // namespace kv::gdi
