/*
 * Keeps the list of stored forms and spells the PostScript that defines, places and deletes them.
 * acceptName settles a form's name but does not list it; enter does that, and later contains and
 * remove look it up. The text functions are static and touch no table state, so the caller has to
 * keep the table and the texts sent in step. A definition is sent as definitionText, then the
 * form's own content, then endText.
 */
#include "render/GVdpFormTable.h"

#include "render/GFloatObj.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The folder on the printer's disk that holds the forms.
constexpr char kFolder[] = "%disk0%KV_VDP1.0/";

// The STORE and nfexec procedures: leading spaces and text of each line; the
// last line carries no line feed, the form's name follows it.
constexpr struct {
    int spaces;
    const char* text;
} kProcedures[] = {
    {12, "/STORE % <pathname> store -"},
    {12, "{"},
    {16, "/tempstr 2024 string def"},
    {16, "/tmpfile exch (w)file def"},
    {16, "/srcfile currentfile 0 (%%VDP_ENDFORM) /SubFileDecode filter def"},
    {16, "{"},
    {20, "srcfile tempstr readstring"},
    {20, "{tmpfile exch writestring}"},
    {20, "{dup length 0 ne"},
    {24, "{tmpfile exch writestring}"},
    {24, "{pop}ifelse"},
    {24, "tmpfile flushfile tmpfile closefile"},
    {24, "srcfile closefile exit"},
    {20, "}ifelse"},
    {16, "}loop"},
    {12, "} bind def"},
    {12, ""},
    {12, "/nfexec { /Form findresource /KV_execform where {pop KV_execform}"},
    {16, "{execform}ifelse } bind def"},
    {12, ""},
    {12, "/"},
};

// Exponent field of a float of 2^31 (and of every larger value).
constexpr uint32_t kExponentOf2To31 = 127 + 31;

}  // namespace

void GVdpFormTable::clear()
{
    m_entries.clear();
    m_open = false;
    m_openName.clear();
    m_lastGiven.clear();
    m_counter = 1;
}

std::string GVdpFormTable::givenName(const uint8_t* record)
{
    const auto* field = reinterpret_cast<const char*>(record + kNameAt);
    // Looks at up to 33 bytes, one more than the name field, so an overlong name comes out 33 long
    // and isPlainName refuses it. The extra byte is the low byte of the marker at offset 36, which
    // is zero in kMarker.
    return std::string(field, ::strnlen(field, kLongestName + 1));
}

bool GVdpFormTable::isPlainName(const std::string& name)
{
    // Names are pasted into the PostScript without escaping. A parenthesis could end a string
    // early, and a slash or ".." would change the path.
    if (name.empty() || name.size() > kLongestName || name.find("..") != std::string::npos) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
            c == '.';
    });
}

std::optional<std::string> GVdpFormTable::acceptName(uint8_t* record)
{
    const std::string given = givenName(record);
    // Set before the checks, so it holds what was asked for even when a generated name is
    // returned.
    m_lastGiven = given;
    if (isPlainName(given) && !contains(given)) return given;
    // Every counter value is tried once at most.
    for (uint32_t attempt = 0; attempt <= UINT16_MAX; ++attempt) {
        // The 16-bit counter wraps from 65535 to 0, so 65536 attempts reach each value once. A
        // name may already be held because a caller gave it in this very form. The longest,
        // KVVDPFORM65535, has 14 characters and leaves room for the NUL in the field.
        const std::string generated = kGeneratedPrefix + std::to_string(m_counter++);
        if (contains(generated)) continue;
        std::memset(record + kNameAt, 0, kNameField);
        std::memcpy(record + kNameAt, generated.c_str(), generated.size());
        return generated;
    }
    return std::nullopt;
}

bool GVdpFormTable::contains(const std::string& name) const
{
    const uint32_t hash = hashOf(name);
    // The hash only speeds up the search; the name decides when two hashes agree.
    return std::any_of(
        m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.hash == hash && e.name == name; });
}

void GVdpFormTable::enter(const std::string& name)
{
    if (!contains(name)) m_entries.push_back({hashOf(name), name});
}

bool GVdpFormTable::remove(const std::string& name)
{
    const uint32_t hash = hashOf(name);
    const auto found = std::find_if(
        m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.hash == hash && e.name == name; });
    if (found == m_entries.end()) return false;
    m_entries.erase(found);
    return true;
}

void GVdpFormTable::open(const std::string& name)
{
    // Opening while another form is open replaces its name. close clears just the flag, so
    // openName still answers afterwards.
    m_open = true;
    m_openName = name;
}

std::string GVdpFormTable::definitionText(const std::string& name, uint16_t intent, const std::array<int16_t, 4>& box)
{
    // The text first defines STORE and nfexec, then the form, whose PaintProc runs the file on the
    // printer's disk, and last calls STORE. From there STORE copies the job's following bytes into
    // that file until it meets %%VDP_ENDFORM.
    std::string text;
    for (size_t i = 0; i < std::size(kProcedures); ++i) {
        text.append(size_t(kProcedures[i].spaces), ' ');
        text += kProcedures[i].text;
        if (i + 1 < std::size(kProcedures)) text += '\n';
    }
    text += name;
    text += "\n<<\n /FormType 1\n /Matrix [ 1 0 0 1 0 0 ]\n /FormIntent ";
    text += std::to_string(intent <= 3 ? intent : 0);
    text += "\n  /PaintProc\n {\n    begin\n     1 dict begin\n     gsave\n     (";
    // For a form LOGO this gives (%disk0%KV_VDP1.0/LOGO.ps) run. The same path must appear in the
    // STORE call below and in deleteText.
    text += kFolder + name + ".ps) run";
    text += "\n     grestore\n     end\n    end\n } bind\n /BBox [ ";
    for (const int16_t value : box)
        text += std::to_string(value) + ' ';
    text += "]\n>> /Form defineresource pop\n(";
    text += kFolder + name + ".ps) STORE\n";
    // Comes after the STORE call and so becomes the first line of the stored file. It turns
    // showpage into a no-op, so that running the form does not eject the page it is placed on.
    text += "\n  /showpage {} def\n";
    return text;
}

// Must spell the marker exactly as the SubFileDecode filter in kProcedures does, or STORE would
// read on past the form's end.
std::string GVdpFormTable::endText() { return "%%VDP_ENDFORM\n"; }

std::optional<std::string> GVdpFormTable::placeText(const std::string& name, const std::array<uint32_t, 6>& matrixBits)
{
    std::string text = "gsave\n[ ";
    for (const uint32_t bits : matrixBits) {
        const std::optional<std::string> number = numberText(bits);
        // One value that cannot be spelled drops the whole text, so no partial matrix is sent.
        if (!number) return std::nullopt;
        text += *number + ' ';
    }
    // nfexec finds the form by name and runs KV_execform if the printer defines it, else execform.
    // The surrounding gsave and grestore confine the matrix to this form.
    text += " ] concat\n/" + name + " nfexec\ngrestore\n";
    return text;
}

std::string GVdpFormTable::deleteText(const std::string& name)
{
    // Removes only the file on the printer; the table entry goes through remove.
    return std::string("(") + kFolder + name + ".ps) deletefile\n";
}

std::optional<std::string> GVdpFormTable::numberText(uint32_t floatBits)
{
    // Infinities and NaNs have the exponent field 255 and are caught by the same test. What
    // remains fits the 32-bit integer part taken below.
    if (((floatBits >> 23) & 0xFF) >= kExponentOf2To31) return std::nullopt;
    GFloatObj value = GFloatObj::fromFloatBits(floatBits);
    char sign = ' ';
    // The sign is split off first, since a value such as -0.25 has an integer part of 0 that could
    // not carry it.
    if (value < GFloatObj()) {
        sign = '-';
        value = -value;
    }
    const int32_t whole = value.toLong();
    // The clamp holds the fraction to four digits whatever the scaled product converts to.
    const int32_t fraction = std::clamp(((value - GFloatObj(whole)) * GFloatObj(int32_t {10000})).toLong(), 0, 9999);
    // Restores the leading zeros an integer loses: 12.0625 has the fraction 625, which needs one
    // zero to read 12.0625 and not 12.625. A value of 0.25 is written without an integer part, as
    // .2500.
    const char* padding = fraction < 10 ? "000" : fraction < 100 ? "00" : fraction < 1000 ? "0" : "";
    char text[30];
    int length = 0;
    if (fraction == 0)
        length = std::snprintf(text, sizeof text, "%c%ld ", sign, long(whole));
    else if (whole != 0)
        length = std::snprintf(text, sizeof text, "%c%ld.%s%lu ", sign, long(whole), padding, (unsigned long)fraction);
    else
        length = std::snprintf(text, sizeof text, "%c.%s%lu ", sign, padding, (unsigned long)fraction);
    if (length <= 0 || size_t(length) >= sizeof text) return std::nullopt;
    return std::string(text, size_t(length));
}

uint32_t GVdpFormTable::hashOf(const std::string& name)
{
    // FNV-1a over the name's bytes.
    uint32_t hash = 2166136261u;
    for (const char c : name) {
        // The cast keeps a negative char from spreading its sign bits over the hash.
        hash ^= static_cast<uint8_t>(c);
        hash *= 16777619u;
    }
    return hash;
}
