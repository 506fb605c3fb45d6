/*
 * Compiles a Windows resource script into binary resource entries by recursive descent with one
 * token of lookahead. run() calls statement() until the tokens end; that method reads the
 * resource's name, picks a parser by the keyword after it and stores the bytes the parser returns.
 * Strings are the exception: they gather in blocks of sixteen and are encoded after the last
 * statement. The current language and the record of definitions last across statements, so the
 * order of the script matters. A mistake in the script ends the compile with an Error.
 */
#include "tools/kvrc/Compiler.h"

#include "platform/bytes/ByteWriter.h"
#include "platform/resources/Templates.h"
#include "platform/text/TextConversion.h"
#include "tools/kvrc/Lexer.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

namespace kvrc {

namespace {

using kv::platform::ByteWriter;
using kv::platform::DialogControl;
using kv::platform::DialogTemplate;
using kv::platform::MenuItem;
using kv::platform::ResourceEntry;
using kv::platform::ResourceKey;
using kv::platform::utf16ToUtf8;
using kv::platform::utf8ToUtf16;

// Names a script may use without defining them. They are matched in their exact case, unlike the
// keywords, and symbol() asks the script's own defines first, so those win over this table.
const std::map<std::string, uint32_t>& builtins()
{
    static const std::map<std::string, uint32_t> symbols = {
        {"IDOK", 1},
        {"IDCANCEL", 2},
        {"IDABORT", 3},
        {"IDRETRY", 4},
        {"IDIGNORE", 5},
        {"IDYES", 6},
        {"IDNO", 7},
        {"IDHELP", 9},
        {"IDC_STATIC", 0xFFFFFFFFu},
        {"LANG_NEUTRAL", 0x00},
        {"LANG_ENGLISH", 0x09},
        {"LANG_GERMAN", 0x07},
        {"LANG_FRENCH", 0x0C},
        {"LANG_SPANISH", 0x0A},
        {"LANG_ITALIAN", 0x10},
        {"LANG_JAPANESE", 0x11},
        {"LANG_KOREAN", 0x12},
        {"LANG_CHINESE", 0x04},
        {"SUBLANG_NEUTRAL", 0x00},
        {"SUBLANG_DEFAULT", 0x01},
        {"SUBLANG_SYS_DEFAULT", 0x02},
        {"SUBLANG_ENGLISH_US", 0x01},
        {"SUBLANG_ENGLISH_UK", 0x02},
        {"WS_OVERLAPPED", 0},
        {"WS_POPUP", 0x80000000u},
        {"WS_CHILD", 0x40000000u},
        {"WS_MINIMIZE", 0x20000000u},
        {"WS_VISIBLE", 0x10000000u},
        {"WS_DISABLED", 0x08000000u},
        {"WS_CLIPSIBLINGS", 0x04000000u},
        {"WS_CLIPCHILDREN", 0x02000000u},
        {"WS_CAPTION", 0x00C00000u},
        {"WS_BORDER", 0x00800000u},
        {"WS_DLGFRAME", 0x00400000u},
        {"WS_VSCROLL", 0x00200000u},
        {"WS_HSCROLL", 0x00100000u},
        {"WS_SYSMENU", 0x00080000u},
        {"WS_THICKFRAME", 0x00040000u},
        {"WS_GROUP", 0x00020000u},
        {"WS_TABSTOP", 0x00010000u},
        {"WS_MINIMIZEBOX", 0x00020000u},
        {"WS_MAXIMIZEBOX", 0x00010000u},
        {"WS_EX_TRANSPARENT", 0x20},
        {"WS_EX_CLIENTEDGE", 0x200},
        {"WS_EX_CONTROLPARENT", 0x10000},
        {"WS_EX_STATICEDGE", 0x20000},
        {"DS_3DLOOK", 0x4},
        {"DS_FIXEDSYS", 0x8},
        {"DS_SETFONT", 0x40},
        {"DS_MODALFRAME", 0x80},
        {"DS_CONTROL", 0x400},
        {"DS_CENTER", 0x800},
        {"DS_SHELLFONT", 0x48},
        {"SS_LEFT", 0},
        {"SS_CENTER", 1},
        {"SS_RIGHT", 2},
        {"SS_ICON", 3},
        {"SS_BLACKRECT", 4},
        {"SS_OWNERDRAW", 0xD},
        {"SS_BITMAP", 0xE},
        {"SS_ETCHEDHORZ", 0x10},
        {"SS_ETCHEDFRAME", 0x12},
        {"SS_NOPREFIX", 0x80},
        {"SS_NOTIFY", 0x100},
        {"SS_CENTERIMAGE", 0x200},
        {"SS_SUNKEN", 0x1000},
        {"BS_PUSHBUTTON", 0},
        {"BS_DEFPUSHBUTTON", 1},
        {"BS_CHECKBOX", 2},
        {"BS_AUTOCHECKBOX", 3},
        {"BS_RADIOBUTTON", 4},
        {"BS_3STATE", 5},
        {"BS_AUTO3STATE", 6},
        {"BS_GROUPBOX", 7},
        {"BS_AUTORADIOBUTTON", 9},
        {"BS_OWNERDRAW", 0xB},
        {"BS_LEFTTEXT", 0x20},
        {"BS_ICON", 0x40},
        {"BS_BITMAP", 0x80},
        {"BS_MULTILINE", 0x2000},
        {"BS_NOTIFY", 0x4000},
        {"BS_FLAT", 0x8000},
        {"ES_LEFT", 0},
        {"ES_CENTER", 1},
        {"ES_RIGHT", 2},
        {"ES_MULTILINE", 4},
        {"ES_UPPERCASE", 8},
        {"ES_PASSWORD", 0x20},
        {"ES_AUTOVSCROLL", 0x40},
        {"ES_AUTOHSCROLL", 0x80},
        {"ES_NOHIDESEL", 0x100},
        {"ES_READONLY", 0x800},
        {"ES_WANTRETURN", 0x1000},
        {"ES_NUMBER", 0x2000},
        {"CBS_SIMPLE", 1},
        {"CBS_DROPDOWN", 2},
        {"CBS_DROPDOWNLIST", 3},
        {"CBS_OWNERDRAWFIXED", 0x10},
        {"CBS_AUTOHSCROLL", 0x40},
        {"CBS_SORT", 0x100},
        {"CBS_HASSTRINGS", 0x200},
        {"LBS_NOTIFY", 1},
        {"LBS_SORT", 2},
        {"LBS_MULTIPLESEL", 8},
        {"LBS_HASSTRINGS", 0x40},
        {"LBS_NOINTEGRALHEIGHT", 0x100},
        {"LBS_EXTENDEDSEL", 0x800},
        {"SBS_HORZ", 0},
        {"SBS_VERT", 1},
        {"VS_FF_DEBUG", 1},
        {"VS_FF_PRERELEASE", 2},
        {"VS_FFI_FILEFLAGSMASK", 0x3F},
        {"VOS_NT_WINDOWS32", 0x40004},
        {"VOS__WINDOWS32", 4},
        {"VFT_APP", 1},
        {"VFT_DLL", 2},
        {"VFT_DRV", 3},
        {"VFT2_UNKNOWN", 0},
        {"VFT2_DRV_PRINTER", 1},
    };
    return symbols;
}

// The parser of one script. Its parsing methods find the first token they need in m_token and
// leave there the token after what they have read; a new method has to keep to this, or its
// callers start in the wrong place.
class Compiler {
public:
    explicit Compiler(Lexer& lexer) : m_lexer(lexer) { advance(); }

    // Can be used once: the lexer is read to its end and the entries are moved out to the caller.
    std::vector<ResourceEntry> run()
    {
        while (m_token.kind != Kind::eEnd)
            statement();
        // The map is sorted by language and then by block number, so the string blocks follow the
        // other resources in that order, whatever the order in the script.
        for (auto& [key, strings] : m_stringBlocks) {
            ResourceEntry entry;
            // Type 6 is a string table, and its name is the number of the block.
            entry.type.id = 6;
            entry.name.id = static_cast<uint16_t>(key.second);
            entry.language = key.first;
            ByteWriter out(entry.data);
            // All sixteen places are written, the empty ones too, because a string is found by its
            // place in the block.
            for (const auto& text : strings)
                if (!out.writeText16(utf8ToUtf16(text))) throw Error("a string is longer than 65535 characters");
            m_entries.push_back(std::move(entry));
        }
        return std::move(m_entries);
    }

private:
    void advance() { m_token = m_lexer.next(); }

    // The line and text reported are those of the current token, so a check has to come before
    // advance() to point at the token it is about.
    [[noreturn]] void fail(const std::string& what) const
    {
        throw Error(m_lexer.file().string() + ":" + std::to_string(m_token.line) + ": " + what +
            (m_token.text.empty() ? "" : " at '" + m_token.text + "'"));
    }

    // A second definition of a string or resource would silently replace
    // the first: it is refused, naming the line of each.
    void defineOnce(const std::string& what, int line)
    {
        // try_emplace leaves an entry that is already there untouched, so after a clash `first`
        // still holds the line of the first definition.
        const auto [first, fresh] = m_definedAt.try_emplace(what, line);
        if (!fresh)
            throw Error(m_lexer.file().string() + ":" + std::to_string(line) + ": " + what +
                " is defined twice; first at line " + std::to_string(first->second));
    }
    std::string describe(const ResourceKey& type, const ResourceKey& name) const
    {
        // The result is also the key by which defineOnce() tells resources apart. Names are quoted
        // and ids are not, so the name '5' and the id 5 stay different, and the language lets one
        // resource exist once in each language.
        auto text = [](const ResourceKey& key) {
            return key.name.empty() ? std::to_string(key.id) : "'" + utf16ToUtf8(key.name) + "'";
        };
        return "resource " + text(name) + " of type " + text(type) + " in language " + std::to_string(m_language);
    }

    // The word to compare with must be given in upper case, since only the token is converted. A
    // quoted string has another kind and never matches, so "END" in quotes does not close a block.
    bool isWord(const char* word) const
    {
        if (m_token.kind != Kind::eWord) return false;
        std::string upper = m_token.text;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return upper == word;
    }
    bool isPunct(char c) const { return m_token.kind == Kind::ePunct && m_token.text[0] == c; }
    // Moves on only when the character matches, which lets callers test for optional punctuation
    // without losing a token.
    bool accept(char c)
    {
        if (!isPunct(c)) return false;
        advance();
        return true;
    }
    void expectComma()
    {
        if (!accept(',')) fail("',' expected");
    }
    // Braces and the words BEGIN and END count as the same thing, and a block may open with one
    // form and close with the other.
    bool isBegin() const { return isPunct('{') || isWord("BEGIN"); }
    bool isEnd() const { return isPunct('}') || isWord("END"); }
    void expectBegin()
    {
        if (!isBegin()) fail("BEGIN expected");
        advance();
    }

    // Leaves `value` alone and returns false for an unknown name; key() relies on that result to
    // take the word as a resource name instead.
    bool symbol(const std::string& name, uint32_t& value) const
    {
        if (auto it = m_lexer.defines.find(name); it != m_lexer.defines.end()) {
            value = it->second;
            return true;
        }
        if (auto it = builtins().find(name); it != builtins().end()) {
            value = it->second;
            return true;
        }
        return false;
    }

    uint32_t primary()
    {
        uint32_t value = 0;
        if (m_token.kind == Kind::eNumber) {
            value = m_token.number;
        } else if (accept('(')) {
            // The inner expression stops at the closing bracket without consuming it.
            value = expression(0);
            if (!isPunct(')')) fail("')' expected");
        } else if (m_token.kind != Kind::eWord || !symbol(m_token.text, value)) {
            fail("number expected");
        }
        // The current token is now the number, the symbol or the closing bracket, so one step
        // serves all three cases.
        advance();
        return value;
    }

    // Terms joined by | or +; NOT term clears its bits from what is there.
    uint32_t expression(uint32_t base)
    {
        uint32_t value = base;
        bool first = true;
        do {
            if (isWord("NOT")) {
                advance();
                // Works on what has gathered so far, from left to right. With a base of
                // 0x50000000, NOT WS_VISIBLE | WS_BORDER gives first 0x40000000 and then
                // 0x40800000.
                value &= ~primary();
            } else {
                const uint32_t term = primary();
                value = first && base == 0 ? term : value | term;
            }
            first = false;
        } while (accept('|') || accept('+'));
        return value;
    }

    // Starts from zero, so a NOT in front has no bits to clear; styles with defaults call
    // expression() with their base instead.
    uint32_t number() { return expression(0); }

    // Keeps the low 16 bits as a signed number, so 0xFFFF is read as -1.
    int16_t coordinate() { return static_cast<int16_t>(number()); }

    // Takes narrow and wide strings alike and drops the difference; a caller that needs it has to
    // look at the token's kind first.
    std::string string()
    {
        if (m_token.kind != Kind::eString && m_token.kind != Kind::eWideString) fail("string expected");
        std::string text = m_token.text;
        advance();
        return text;
    }

    // An id or a name, as resources and types are named.
    ResourceKey key()
    {
        ResourceKey key;
        uint32_t value = 0;
        // A word that is a known symbol stands for its number, and only an unknown word is a name.
        // Adding a define can therefore turn a named resource into a numbered one.
        if (m_token.kind == Kind::eNumber || (m_token.kind == Kind::eWord && symbol(m_token.text, value))) {
            value = m_token.kind == Kind::eNumber ? m_token.number : value;
            // Ids run from 1 to 65535; zero is refused.
            if (value == 0 || value > 0xFFFF) fail("resource id out of range");
            key.id = static_cast<uint16_t>(value);
        } else if (m_token.kind == Kind::eWord || m_token.kind == Kind::eString) {
            // Names are stored in upper case, so logo and LOGO are the same resource and clash in
            // defineOnce().
            for (char c : m_token.text)
                key.name += static_cast<char16_t>(std::toupper(static_cast<unsigned char>(c)));
        } else {
            fail("resource id expected");
        }
        advance();
        return key;
    }

    std::vector<uint8_t> fileBytes(const std::string& name)
    {
        // A relative name is looked up beside the script, not in the directory the tool was
        // started from.
        std::ifstream in(m_lexer.file().parent_path() / name, std::ios::binary);
        if (!in) fail("cannot read " + name);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    // UTF-16 units without a count, as wide RCDATA and version texts keep them.
    static void writeUnits(ByteWriter& out, std::u16string_view text)
    {
        // No terminating zero is added: version nodes write their own, and raw data gets none.
        for (char16_t c : text)
            out.writeU16(c);
    }

    // The language is read here, after the caller has built the data, so a LANGUAGE line inside a
    // dialog already applies to that dialog.
    void add(uint16_t type, ResourceKey name, std::vector<uint8_t> data, int line)
    {
        ResourceEntry entry;
        entry.type.id = type;
        entry.name = std::move(name);
        entry.language = m_language;
        entry.data = std::move(data);
        keep(std::move(entry), line);
    }
    // The check comes before the entry is stored; `line` is where the statement began, not where
    // its data ended.
    void keep(ResourceEntry entry, int line)
    {
        defineOnce(describe(entry.type, entry.name), line);
        m_entries.push_back(std::move(entry));
    }

    void statement()
    {
        if (isWord("LANGUAGE")) {
            advance();
            const uint32_t primaryLanguage = number();
            expectComma();
            const uint32_t sub = number();
            // The sublanguage sits above the low ten bits: LANG_ENGLISH with SUBLANG_ENGLISH_US is
            // 1 << 10 | 9, or 0x0409. It stays in force until the next LANGUAGE.
            m_language = static_cast<uint16_t>((sub << 10) | primaryLanguage);
            return;
        }
        if (isWord("STRINGTABLE")) {
            advance();
            while (!isBegin())
                advance();  // memory flags
            advance();
            while (!isEnd()) {
                // Taken before number() moves on, so that an error names the line of the id.
                const int line = m_token.line;
                const uint32_t id = number();
                accept(',');
                if (id > 0xFFFF) fail("string id out of range");
                defineOnce("string " + std::to_string(id) + " in language " + std::to_string(m_language), line);
                // String 100 goes to block 7, as 100 >> 4 is 6 and blocks count from 1, and takes
                // place 4 in it, the low four bits.
                auto& block = m_stringBlocks[{m_language, (id >> 4) + 1}];
                // A later table may add to a block that exists already; the resize then changes
                // nothing and its strings are kept.
                block.resize(16);
                block[id & 15] = string();
            }
            advance();
            return;
        }
        // Kept from the first token, because the parsers below move far past it before the
        // resource is stored.
        const int line = m_token.line;
        ResourceKey name = key();
        if (isWord("BITMAP")) {
            advance();
            auto bytes = fileBytes(string());
            // The size is tested first, since both the signature bytes and the cut at 14 below
            // need a file at least that long.
            if (bytes.size() < 14 || bytes[0] != 'B' || bytes[1] != 'M') fail("not a bitmap file");
            // A bitmap resource, type 2, starts at the info header, so the 14 bytes of the file
            // header are left out.
            add(2, std::move(name), std::vector<uint8_t>(bytes.begin() + 14, bytes.end()), line);
        } else if (isWord("ICON") || isWord("CURSOR")) {
            // The keyword has to be told apart before advance() replaces it.
            const uint16_t type = isWord("ICON") ? 14 : 12;
            advance();
            add(type, std::move(name), fileBytes(string()), line);
        } else if (isWord("DIALOG") || isWord("DIALOGEX")) {
            advance();
            add(5, std::move(name), dialog(), line);
        } else if (isWord("MENU") || isWord("MENUEX")) {
            advance();
            expectBegin();
            add(4, std::move(name), kv::platform::writeMenuTemplate(menuItems()), line);
        } else if (isWord("VERSIONINFO")) {
            advance();
            add(16, std::move(name), versionInfo(), line);
        } else {
            ResourceKey type;
            if (isWord("RCDATA")) {
                type.id = 10;
                advance();
            } else {
                // A type without a keyword of its own is given as a number or a name, by the same
                // rules as a resource's name.
                type = key();
            }
            ResourceEntry entry;
            entry.type = std::move(type);
            entry.name = std::move(name);
            entry.language = m_language;
            // A block after the type holds the data itself; anything else must be the name of a
            // file to take it from.
            entry.data = isBegin() ? rawData() : fileBytes(string());
            keep(std::move(entry), line);
        }
    }

    std::vector<uint8_t> rawData()
    {
        // Steps over the opening of the block, which the caller has only looked at.
        advance();
        std::vector<uint8_t> out;
        ByteWriter writer(out);
        while (!isEnd()) {
            if (m_token.kind == Kind::eString) {
                writer.writeBytes(m_token.text.data(), m_token.text.size());
                advance();
            } else if (m_token.kind == Kind::eWideString) {
                writeUnits(writer, utf8ToUtf16(m_token.text));
                advance();
            } else {
                // Read before number() consumes the token that carries the mark: a number marked
                // long takes four bytes, any other takes the low two.
                const bool isLong = m_token.isLong;
                const uint32_t value = number();
                if (isLong)
                    writer.writeU32(value);
                else
                    writer.writeU16(static_cast<uint16_t>(value));
            }
            // The comma is optional, so items may also simply follow one another.
            accept(',');
        }
        advance();
        return out;
    }

    std::vector<uint8_t> dialog()
    {
        DialogTemplate dialog;
        dialog.x = coordinate();
        expectComma();
        dialog.y = coordinate();
        expectComma();
        dialog.cx = coordinate();
        expectComma();
        dialog.cy = coordinate();
        if (accept(',')) number();                               // help id of DIALOGEX
        dialog.style = 0x80000000u | 0x10000000u | 0x00080000u;  // WS_POPUP | WS_VISIBLE | WS_SYSMENU
        while (!isBegin()) {
            if (isWord("STYLE")) {
                advance();
                // Replaces the default style as a whole, so a script that gives its own must name
                // WS_VISIBLE again to keep it.
                dialog.style = number();
            } else if (isWord("EXSTYLE")) {
                advance();
                dialog.exStyle = number();
            } else if (isWord("CAPTION")) {
                advance();
                dialog.caption = utf8ToUtf16(string());
                // A caption sets its style bit itself, so the script need not name WS_CAPTION.
                dialog.style |= 0x00C00000u;  // WS_CAPTION
            } else if (isWord("FONT")) {
                advance();
                dialog.pointSize = static_cast<uint16_t>(number());
                expectComma();
                dialog.fontFace = utf8ToUtf16(string());
                while (accept(','))
                    number();  // weight, italic, character set
            } else if (isWord("LANGUAGE")) {
                // The keyword is still the current token, as statement() expects. The new language
                // also holds for the statements after this dialog.
                statement();
            } else {
                fail("dialog option expected");
            }
        }
        advance();
        // Each call consumes a control or throws, so a dialog left open at the end of the script
        // stops with an error instead of looping.
        while (!isEnd())
            dialog.controls.push_back(control());
        advance();
        return kv::platform::writeDialogTemplate(dialog);
    }

    // Reads one control in one of three forms: CONTROL spells out class and style, ICON has an
    // optional size, and the other keywords take class and default style from the table.
    DialogControl control()
    {
        constexpr uint32_t kChild = 0x40000000u | 0x10000000u;  // WS_CHILD | WS_VISIBLE
        constexpr uint32_t kTab = 0x00010000u, kGroup = 0x00020000u, kBorder = 0x00800000u;
        // One row for each short keyword: the window class it creates, the style it starts from,
        // and whether a text comes before the id.
        struct Shape {
            const char* keyword;
            const char16_t* className;
            uint32_t style;
            bool hasText;
        };
        // The last number in a style picks the variant within the class, as with 0, 2 and 1 for
        // left, right and centred text. Styles are complete here, so a row works without any style
        // in the script.
        static const Shape shapes[] = {
            {"LTEXT", u"Static", kChild | kGroup | 0, true},
            {"RTEXT", u"Static", kChild | kGroup | 2, true},
            {"CTEXT", u"Static", kChild | kGroup | 1, true},
            {"PUSHBUTTON", u"Button", kChild | kTab | 0, true},
            {"DEFPUSHBUTTON", u"Button", kChild | kTab | 1, true},
            {"GROUPBOX", u"Button", kChild | 7, true},
            {"CHECKBOX", u"Button", kChild | kTab | 2, true},
            {"AUTOCHECKBOX", u"Button", kChild | kTab | 3, true},
            {"RADIOBUTTON", u"Button", kChild | 4, true},
            {"AUTORADIOBUTTON", u"Button", kChild | 9, true},
            {"EDITTEXT", u"Edit", kChild | kTab | kBorder, false},
            {"COMBOBOX", u"ComboBox", kChild | kTab | 1, false},
            {"LISTBOX", u"ListBox", kChild | kBorder | 1, false},
            {"SCROLLBAR", u"ScrollBar", kChild, false},
        };
        DialogControl control;
        if (isWord("CONTROL")) {
            advance();
            control.text = textOrId();
            expectComma();
            control.id = number();
            expectComma();
            control.className = utf8ToUtf16(string());
            expectComma();
            // Starting from the child and visible bits lets a script hide the control with NOT
            // WS_VISIBLE.
            control.style = expression(kChild);
            expectComma();
            readRect(control);
            if (accept(',')) control.exStyle = number();
            return control;
        }
        if (isWord("ICON")) {
            advance();
            control.className = u"Static";
            control.text = textOrId();
            expectComma();
            control.id = number();
            expectComma();
            control.x = coordinate();
            expectComma();
            control.y = coordinate();
            control.style = kChild | 3;  // SS_ICON
            // The size may be missing, but a style can only follow once both width and height are
            // given.
            if (accept(',')) {
                control.cx = coordinate();
                expectComma();
                control.cy = coordinate();
                if (accept(',')) control.style = expression(control.style);
            }
            return control;
        }
        for (const auto& shape : shapes) {
            // The whole word has to match, so the order of the rows does not matter although
            // PUSHBUTTON is part of DEFPUSHBUTTON.
            if (!isWord(shape.keyword)) continue;
            advance();
            control.className = shape.className;
            if (shape.hasText) {
                control.text = textOrId();
                expectComma();
            }
            // Read at full width, unlike the coordinates, so IDC_STATIC stays 0xFFFFFFFF.
            control.id = number();
            expectComma();
            readRect(control);
            control.style = shape.style;
            if (accept(',')) {
                // The script's terms are joined to the row's style: a PUSHBUTTON starts at
                // 0x50010000, and NOT WS_TABSTOP makes it 0x50000000.
                control.style = expression(shape.style);
                if (accept(',')) control.exStyle = number();
            }
            return control;
        }
        // fail() does not return, so no control has to be made up for an unknown keyword.
        fail("control expected");
    }

    std::u16string textOrId()
    {
        if (m_token.kind == Kind::eString || m_token.kind == Kind::eWideString) return utf8ToUtf16(string());
        // The number becomes text behind a # sign, so 100 is stored as "#100".
        return u"#" + utf8ToUtf16(std::to_string(number()));  // an image resource by id
    }

    void readRect(DialogControl& control)
    {
        control.x = coordinate();
        expectComma();
        control.y = coordinate();
        expectComma();
        control.cx = coordinate();
        expectComma();
        control.cy = coordinate();
    }

    // Called with the opening of the block already consumed; reads up to the matching end and
    // consumes that too.
    std::vector<MenuItem> menuItems()
    {
        std::vector<MenuItem> items;
        while (!isEnd()) {
            MenuItem item;
            if (isWord("POPUP")) {
                advance();
                item.text = utf8ToUtf16(string());
                // Set before the options are read, because menuOptions() only adds bits to the
                // flags.
                item.flags = kv::platform::MF_POPUP;
                menuOptions(item);
                expectBegin();
                // The inner call takes the END of its own block, so this loop goes on with the
                // next item beside the popup.
                item.children = menuItems();
            } else if (isWord("MENUITEM")) {
                advance();
                if (isWord("SEPARATOR")) {
                    advance();
                    item.flags = kv::platform::MF_SEPARATOR;
                } else {
                    item.text = utf8ToUtf16(string());
                    expectComma();
                    item.id = number();
                    menuOptions(item);
                }
            } else {
                fail("menu item expected");
            }
            items.push_back(std::move(item));
        }
        advance();
        return items;
    }

    // Reads any number of options, each behind a comma; an item without a comma has none and keeps
    // its flags.
    void menuOptions(MenuItem& item)
    {
        while (accept(',')) {
            if (isWord("GRAYED") || isWord("INACTIVE"))
                item.flags |= kv::platform::MF_GRAYED;
            else if (isWord("CHECKED"))
                item.flags |= kv::platform::MF_CHECKED;
            else
                fail("menu option expected");
            advance();
        }
    }

    // A VS_VERSIONINFO node: header, key, value and children, 4-aligned.
    static std::vector<uint8_t> versionNode(const std::u16string& key, uint16_t type, const std::vector<uint8_t>& value,
        uint16_t valueLength, const std::vector<std::vector<uint8_t>>& children)
    {
        // The length goes first in the node but is known last, so six bytes are held free and
        // filled in at the end. The caller supplies valueLength because its unit differs:
        // characters for text, bytes for binary values.
        std::vector<uint8_t> out;
        ByteWriter writer(out);
        writer.skip(6);  // the header, once the length is known
        writeUnits(writer, key);
        writer.writeU16(0);
        // Counts from the start of this node, which is enough because a parent places each child
        // on a multiple of four. After the key VS_VERSION_INFO the size is 6 + 30 + 2 = 38, and
        // two bytes of padding bring it to 40.
        auto align = [&] { writer.skip((4 - out.size() % 4) % 4); };
        align();
        writer.writeBytes(value.data(), value.size());
        for (const auto& child : children) {
            // Padding goes in front of a child and not behind it, so the node's length does not
            // include any after its last child.
            align();
            writer.writeBytes(child.data(), child.size());
        }
        // The length field has 16 bits, and a larger node would be written with a wrong size.
        if (out.size() > 0xFFFF) throw Error("version block too large");
        std::vector<uint8_t> header;
        ByteWriter headerWriter(header);
        headerWriter.writeU16(static_cast<uint16_t>(out.size()));
        headerWriter.writeU16(valueLength);
        headerWriter.writeU16(type);
        std::copy(header.begin(), header.end(), out.begin());
        return out;
    }

    std::vector<uint8_t> versionInfo()
    {
        // The words of VS_FIXEDFILEINFO, beginning with its signature and structure version. Those
        // the script does not set remain zero.
        uint32_t fixed[13] = {0xFEEF04BDu, 0x00010000u};
        // Packs up to four numbers into two words, high half first: 1,2,3,4 gives 0x00010002 and
        // 0x00030004. Missing parts count as zero, so 1,2 leaves the second word 0.
        auto versionPair = [&](int index) {
            uint32_t parts[4] = {};
            parts[0] = number();
            for (int i = 1; i < 4 && accept(','); ++i)
                parts[i] = number();
            fixed[index] = (parts[0] << 16) | (parts[1] & 0xFFFF);
            fixed[index + 1] = (parts[2] << 16) | (parts[3] & 0xFFFF);
        };
        // Maps each keyword to the place of its word in `fixed`; a change in that layout has to be
        // followed here and in the calls of versionPair().
        const struct {
            const char* word;
            int index;
        } fields[] = {
            {"FILEFLAGSMASK", 6},
            {"FILEFLAGS", 7},
            {"FILEOS", 8},
            {"FILETYPE", 9},
            {"FILESUBTYPE", 10},
        };
        while (!isBegin()) {
            if (isWord("FILEVERSION")) {
                advance();
                versionPair(2);
                continue;
            }
            if (isWord("PRODUCTVERSION")) {
                advance();
                versionPair(4);
                continue;
            }
            bool known = false;
            for (const auto& field : fields) {
                if (isWord(field.word)) {
                    advance();
                    fixed[field.index] = number();
                    known = true;
                    break;
                }
            }
            // Also ends the loop with an error when the script stops before the block begins.
            if (!known) fail("version field expected");
        }
        std::vector<uint8_t> value;
        ByteWriter writer(value);
        for (uint32_t word : fixed)
            writer.writeU32(word);
        advance();
        // The fixed words are a binary value, so the type is 0 and the length is in bytes: 13
        // words make 52. The nested blocks are read during this call and become the children.
        return versionNode(u"VS_VERSION_INFO", 0, value, static_cast<uint16_t>(value.size()), versionBlocks());
    }

    // Reads the nodes up to the matching end and consumes it. A BLOCK calls this again for its
    // contents, so nodes are built from the inside out, each complete before its parent copies it.
    std::vector<std::vector<uint8_t>> versionBlocks()
    {
        std::vector<std::vector<uint8_t>> nodes;
        while (!isEnd()) {
            if (isWord("BLOCK")) {
                advance();
                const std::u16string key = utf8ToUtf16(string());
                expectBegin();
                // A block has no value of its own, only a key and children.
                nodes.push_back(versionNode(key, 1, {}, 0, versionBlocks()));
            } else if (isWord("VALUE")) {
                advance();
                const std::u16string key = utf8ToUtf16(string());
                expectComma();
                std::vector<uint8_t> value;
                ByteWriter writer(value);
                if (m_token.kind == Kind::eString || m_token.kind == Kind::eWideString) {
                    const std::u16string text = utf8ToUtf16(string());
                    writeUnits(writer, text);
                    writer.writeU16(0);
                    // The length of a text is counted in characters with the closing zero: "1.0"
                    // gives 4, although it takes 8 bytes.
                    nodes.push_back(versionNode(key, 1, value, static_cast<uint16_t>(text.size() + 1), {}));
                } else {
                    do
                        writer.writeU16(static_cast<uint16_t>(number()));
                    while (accept(','));
                    // Numbers are stored as 16-bit words and their length is in bytes, so two
                    // numbers give 4.
                    nodes.push_back(versionNode(key, 0, value, static_cast<uint16_t>(value.size()), {}));
                }
            } else {
                fail("BLOCK or VALUE expected");
            }
        }
        advance();
        return nodes;
    }

    Lexer& m_lexer;
    // The token being looked at, not yet consumed; only advance() replaces it.
    Token m_token;
    // Zero, the neutral language, until the script names one.
    uint16_t m_language = 0;
    std::vector<ResourceEntry> m_entries;
    // The strings in UTF-8, sixteen to a block, under their language and block number; they are
    // converted only when run() writes them.
    std::map<std::pair<uint16_t, uint32_t>, std::vector<std::string>> m_stringBlocks;
    std::map<std::string, int> m_definedAt;  // each string's and resource's first line
};

}  // namespace

// Reads the lexer to its end and returns the finished entries. An Error passes through to the
// caller, who then gets no entries at all.
std::vector<ResourceEntry> compileScript(Lexer& lexer) { return Compiler(lexer).run(); }

}  // namespace kvrc
