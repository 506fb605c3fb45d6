// The machine's forms: the built-in forms, then user and printer forms.
#include "platform/spooler/PrinterHandles.h"
#include "platform/spooler/SpoolerCommon.h"
#include "platform/spooler/SpoolerStore.h"

namespace kv::platform::spooler {

namespace {

// Serves the form calls from two sources that are read as one: the built-in list and the forms
// kept in the spooler state. Adding, changing and deleting work on the stored forms alone and
// refuse the name of a built-in form. Names are compared without regard to case. The handle only
// has to be valid; it does not narrow the result, as the forms belong to the machine and not to a
// printer.
bool isBuiltin(std::u16string_view name)
{
    for (const auto& f : builtinForms())
        if (equalsIgnoreCase(f.name, name)) return true;
    return false;
}

// Returns copies, built-in forms first. The order matters to getForm, which takes the first match.
std::vector<FormRecord> allForms(const SpoolerState& state)
{
    std::vector<FormRecord> forms = builtinForms();
    forms.insert(forms.end(), state.forms.begin(), state.forms.end());
    return forms;
}

// The pointer leads into the state's vector and holds only until forms are added or erased, so
// callers use it within the same update.
FormRecord* findUserForm(SpoolerState& state, std::u16string_view name)
{
    for (auto& f : state.forms)
        if (equalsIgnoreCase(f.name, name)) return &f;
    return nullptr;
}

// Sets the last error itself, so callers just return FALSE. Unlike getDriver for drivers, it takes
// server handles as well.
bool validHandle(HANDLE hPrinter)
{
    if (findHandle(hPrinter)) return true;
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
}

// The size and area of a caller's form; the area must lie inside the size.
template <class Info>
bool geometryOf(const Info& info, FormRecord& form)
{
    // The fields are filled before they are checked; on failure the caller gives up the record.
    form.size = info.Size;
    form.imageableArea = info.ImageableArea;
    const RECTL& a = form.imageableArea;
    // The edges may touch but not cross: a size of 100 by 200 accepts an area from (0, 0) to (100,
    // 200), and refuses a right edge of 101 or an area whose left equals its right.
    if (form.size.cx <= 0 || form.size.cy <= 0 || a.left < 0 || a.top < 0 || a.left >= a.right || a.top >= a.bottom ||
        a.right > form.size.cx || a.bottom > form.size.cy)
        return fail(ERROR_INVALID_FORM_SIZE);
    return true;
}

template <class C>
BOOL packForms(const std::vector<FormRecord>& forms, LPBYTE buf, DWORD cb, LPDWORD needed, LPDWORD returned)
{
    using F1 = std::conditional_t<std::is_same_v<C, char>, FORM_INFO_1A, FORM_INFO_1W>;
    return packRecords<F1, C>(
        forms,
        [](F1& o, Packer<C>& p, const FormRecord& r) {
            o.Flags = r.flags;
            o.pName = p.text(r.name);
            o.Size = r.size;
            o.ImageableArea = r.imageableArea;
        },
        buf, cb, needed, returned);
}

template <class C>
BOOL enumForms(HANDLE hPrinter, DWORD Level, LPBYTE buf, DWORD cb, LPDWORD needed, LPDWORD returned)
{
    if (!validHandle(hPrinter)) return FALSE;
    if (!needed || !returned) return fail(ERROR_INVALID_PARAMETER);
    if (Level != 1) return fail(ERROR_INVALID_LEVEL);
    // With no stored forms the result is still the built-in list.
    return packForms<C>(allForms(loadState()), buf, cb, needed, returned);
}

template <class C>
BOOL getForm(HANDLE hPrinter, const C* pFormName, DWORD Level, LPBYTE buf, DWORD cb, LPDWORD needed)
{
    if (!validHandle(hPrinter)) return FALSE;
    if (Level != 1) return fail(ERROR_INVALID_LEVEL);
    std::u16string name = in(pFormName);
    // The list is made of copies, so the loaded state may be gone before the loop starts.
    for (const auto& form : allForms(loadState()))
        if (equalsIgnoreCase(form.name, name)) return packForms<C>({form}, buf, cb, needed, nullptr);
    return fail(ERROR_INVALID_FORM_NAME);
}

template <class Info>
BOOL addForm(HANDLE hPrinter, DWORD Level, LPBYTE pForm)
{
    if (!validHandle(hPrinter)) return FALSE;
    if (Level != 1) return fail(ERROR_INVALID_LEVEL);
    if (!pForm) return fail(ERROR_INVALID_PARAMETER);
    const Info& info = *reinterpret_cast<const Info*>(pForm);
    FormRecord form;
    form.name = in(info.pName);
    form.flags = info.Flags;
    if (!isValidName(form.name, kMaxFormName)) return fail(ERROR_INVALID_FORM_NAME);
    // Just these two values pass; a caller cannot add a form marked as built-in.
    if (form.flags != FORM_USER && form.flags != FORM_PRINTER) return fail(ERROR_INVALID_PARAMETER);
    if (!geometryOf(info, form)) return FALSE;
    return updateState([&](SpoolerState& state) {
        // Looked up inside the update, so that no form of the same name can slip in between the
        // check and the insertion into this state.
        if (isBuiltin(form.name) || findUserForm(state, form.name)) return fail(ERROR_FILE_EXISTS);
        state.forms.push_back(form);
        return TRUE;
    });
}

template <class C, class Info>
BOOL setForm(HANDLE hPrinter, const C* pFormName, DWORD Level, LPBYTE pForm)
{
    if (!validHandle(hPrinter)) return FALSE;
    if (Level != 1) return fail(ERROR_INVALID_LEVEL);
    if (!pForm) return fail(ERROR_INVALID_PARAMETER);
    std::u16string name = in(pFormName);
    FormRecord changed;
    // Only the geometry is taken from the caller's structure. Its name and flags are not read, so
    // a form cannot be renamed or change its kind here.
    if (!geometryOf(*reinterpret_cast<const Info*>(pForm), changed)) return FALSE;
    // A built-in name gives a different error from an unknown one, which fails inside the update
    // with ERROR_INVALID_FORM_NAME.
    if (isBuiltin(name)) return fail(ERROR_INVALID_PARAMETER);
    return updateState([&](SpoolerState& state) {
        FormRecord* form = findUserForm(state, name);
        if (!form) return fail(ERROR_INVALID_FORM_NAME);
        // Assigned field by field, as the parsed record has no name and would wipe the stored one
        // if copied whole.
        form->size = changed.size;
        form->imageableArea = changed.imageableArea;
        return TRUE;
    });
}

template <class C>
BOOL deleteForm(HANDLE hPrinter, const C* pFormName)
{
    if (!validHandle(hPrinter)) return FALSE;
    std::u16string name = in(pFormName);
    if (isBuiltin(name)) return fail(ERROR_INVALID_PARAMETER);
    return updateState([&](SpoolerState& state) {
        FormRecord* form = findUserForm(state, name);
        if (!form) return fail(ERROR_INVALID_FORM_NAME);
        // The pointer's distance from the start of the vector is the index to erase; the third
        // form gives 2.
        state.forms.erase(state.forms.begin() + (form - state.forms.data()));
        return TRUE;
    });
}

}  // namespace

}  // namespace kv::platform::spooler

using namespace kv::platform;
using namespace kv::platform::spooler;

BOOL EnumFormsA(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned)
{
    // The character type is named because no text argument is there to deduce it from.
    return guarded([&] { return enumForms<char>(hPrinter, Level, pForm, cbBuf, pcbNeeded, pcReturned); });
}

BOOL EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned)
{
    return guarded([&] { return enumForms<char16_t>(hPrinter, Level, pForm, cbBuf, pcbNeeded, pcReturned); });
}

BOOL GetFormA(HANDLE hPrinter, LPSTR pFormName, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded)
{
    return guarded([&] { return getForm(hPrinter, pFormName, Level, pForm, cbBuf, pcbNeeded); });
}

BOOL GetFormW(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded)
{
    return guarded([&] { return getForm(hPrinter, pFormName, Level, pForm, cbBuf, pcbNeeded); });
}

BOOL AddFormA(HANDLE hPrinter, DWORD Level, LPBYTE pForm)
{
    // The structure type alone is enough here: the form's name is inside it and brings its own
    // character width.
    return guarded([&] { return addForm<FORM_INFO_1A>(hPrinter, Level, pForm); });
}

BOOL AddFormW(HANDLE hPrinter, DWORD Level, LPBYTE pForm)
{
    return guarded([&] { return addForm<FORM_INFO_1W>(hPrinter, Level, pForm); });
}

BOOL SetFormA(HANDLE hPrinter, LPSTR pFormName, DWORD Level, LPBYTE pForm)
{
    // Both types are given: the name's width could be deduced, but the structure behind the byte
    // pointer could not.
    return guarded([&] { return setForm<char, FORM_INFO_1A>(hPrinter, pFormName, Level, pForm); });
}

BOOL SetFormW(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm)
{
    return guarded([&] { return setForm<char16_t, FORM_INFO_1W>(hPrinter, pFormName, Level, pForm); });
}

BOOL DeleteFormA(HANDLE hPrinter, LPSTR pFormName)
{
    return guarded([&] { return deleteForm(hPrinter, pFormName); });
}

BOOL DeleteFormW(HANDLE hPrinter, LPWSTR pFormName)
{
    return guarded([&] { return deleteForm(hPrinter, pFormName); });
}
