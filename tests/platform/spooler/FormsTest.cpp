/*
 * Checks the paper forms the spooler offers: the built-in list, forms added by a user or a
 * printer, and the refusals. A fixture opens one printer, Office, and the tests pass its handle to
 * the form calls. Forms belong to the machine and not to that printer, so a change made through a
 * server handle shows up in the list read through the printer. Sizes are in thousandths of a
 * millimetre, so 210000 is 210 mm.
 */
#include "tests/platform/spooler/SpoolerTestSupport.h"

namespace kv::test {
namespace {

// Holds an open printer for the length of a test. Tests must leave m_printer open, because
// TearDown expects closing it to succeed.
class FormsTest : public SpoolerTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, since it prepares the spooler the printer is added to.
        SpoolerTest::SetUp();
        ASSERT_TRUE(addPrinter(u"Office"));
        m_printer = open(u"Office");
    }
    void TearDown() override { EXPECT_TRUE(ClosePrinter(m_printer)); }

    // Lists all forms at level 1. The returned vector copies the records but not their names, so a
    // list's pName pointers are good only until forms() runs again.
    std::vector<FORM_INFO_1W> forms()
    {
        // The records point into the buffer, which m_last keeps until the next call.
        m_last = query(
            [&](LPBYTE b, DWORD cb, DWORD* need, DWORD* ret) { return EnumFormsW(m_printer, 1, b, cb, need, ret); });
        return std::vector<FORM_INFO_1W>(m_last.as<FORM_INFO_1W>(), m_last.as<FORM_INFO_1W>() + m_last.returned);
    }

    // Builds a form whose printable area covers the whole sheet. The record points into name, so
    // the caller's string must outlive it; taking a non-const reference keeps temporaries out.
    static FORM_INFO_1W form(std::u16string& name, LONG cx, LONG cy, DWORD flags = FORM_USER)
    {
        return FORM_INFO_1W {flags, name.data(), {cx, cy}, {0, 0, cx, cy}};
    }

    HANDLE m_printer = nullptr;
    // Owns the buffer behind the latest forms() result.
    QueryBuffer m_last;
};

TEST_F(FormsTest, BuiltInFormsComeFirstInPaperCodeOrder)
{
    std::vector<FORM_INFO_1W> list = forms();
    ASSERT_GE(list.size(), 41u);
    // Spot checks across the list, where code is the one-based paper code.
    const struct {
        size_t code;
        const char16_t* name;
        LONG cx, cy;
    } expected[] = {
        {1, u"Letter", 215900, 279400},
        {5, u"Legal", 215900, 355600},
        {7, u"Executive", 184150, 266700},
        {8, u"A3", 297000, 420000},
        {9, u"A4", 210000, 297000},
        {11, u"A5", 148000, 210000},
        {13, u"B5 (JIS)", 182000, 257000},
        {20, u"Envelope #10", 104775, 241300},
        {27, u"Envelope DL", 110000, 220000},
        {28, u"Envelope C5", 162000, 229000},
    };
    for (const auto& e : expected) {
        // Paper code 9 is A4 and sits at index 8.
        const FORM_INFO_1W& f = list[e.code - 1];
        SCOPED_TRACE(e.code);
        EXPECT_EQ(std::u16string(f.pName), e.name);
        EXPECT_EQ(f.Flags, FORM_BUILTIN);
        EXPECT_EQ(f.Size.cx, e.cx);
        EXPECT_EQ(f.Size.cy, e.cy);
        EXPECT_EQ(f.ImageableArea.right, e.cx);
        EXPECT_EQ(f.ImageableArea.bottom, e.cy);
        EXPECT_TRUE(inside(m_last, f.pName, 2));
    }
}

TEST_F(FormsTest, UserFormsAreAddedChangedAndDeleted)
{
    // Counted and not fixed, so the checks below hold however many forms are built in.
    size_t builtins = forms().size();
    std::u16string name = u"Custom 1";
    FORM_INFO_1W custom = form(name, 100000, 150000);
    ASSERT_TRUE(AddFormW(m_printer, 1, reinterpret_cast<LPBYTE>(&custom))) << GetLastError();
    std::u16string printerForm = u"Tray Media";
    FORM_INFO_1W media = form(printerForm, 90000, 90000, FORM_PRINTER);
    ASSERT_TRUE(AddFormW(m_printer, 1, reinterpret_cast<LPBYTE>(&media)));

    std::vector<FORM_INFO_1W> list = forms();
    ASSERT_EQ(list.size(), builtins + 2);
    // Added forms follow the built-in ones in the order they were added, each with the flag it was
    // given.
    EXPECT_EQ(std::u16string(list[builtins].pName), u"Custom 1");
    EXPECT_EQ(list[builtins].Flags, FORM_USER);
    EXPECT_EQ(list[builtins + 1].Flags, FORM_PRINTER);

    FORM_INFO_1W bigger = form(name, 120000, 160000);
    // Leaves a margin of 1 mm on every side, which tells the new area apart from the full sheet
    // form() sets.
    bigger.ImageableArea = {1000, 1000, 119000, 159000};
    ASSERT_TRUE(SetFormW(m_printer, name.data(), 1, reinterpret_cast<LPBYTE>(&bigger)));
    QueryBuffer q = query(
        [&](LPBYTE b, DWORD cb, DWORD* need, DWORD*) { return GetFormW(m_printer, name.data(), 1, b, cb, need); });
    // "Custom 1" has 8 characters, so its text takes 2 * 9 = 18 bytes after the record.
    EXPECT_EQ(q.needed, sizeof(FORM_INFO_1W) + 2 * (name.size() + 1));
    EXPECT_EQ(q.as<FORM_INFO_1W>()->Size.cx, 120000);
    EXPECT_EQ(q.as<FORM_INFO_1W>()->ImageableArea.left, 1000);

    ASSERT_TRUE(DeleteFormW(m_printer, name.data()));
    DWORD needed = 0;
    // The unknown name is reported ahead of the missing buffer. One added form, Tray Media,
    // remains.
    EXPECT_FALSE(GetFormW(m_printer, name.data(), 1, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FORM_NAME));
    EXPECT_EQ(forms().size(), builtins + 1);
}

TEST_F(FormsTest, NarrowFormsAndTheServerHandle)
{
    HANDLE server = nullptr;
    // A null printer name opens the print server itself.
    ASSERT_TRUE(OpenPrinterA(nullptr, &server, nullptr));
    std::string a4 = "a4";
    QueryBuffer q =
        query([&](LPBYTE b, DWORD cb, DWORD* need, DWORD*) { return GetFormA(server, a4.data(), 1, b, cb, need); });
    // The lookup ignores case but returns the stored name: "A4" and its terminator take 3 bytes.
    EXPECT_EQ(q.needed, sizeof(FORM_INFO_1A) + 3);
    EXPECT_STREQ(q.as<FORM_INFO_1A>()->pName, "A4");
    std::string name = "Label";
    FORM_INFO_1A label {FORM_USER, name.data(), {50000, 30000}, {0, 0, 50000, 30000}};
    ASSERT_TRUE(AddFormA(server, 1, reinterpret_cast<LPBYTE>(&label)));
    EXPECT_EQ(std::u16string(forms().back().pName), u"Label");  // forms belong to the machine
    ASSERT_TRUE(DeleteFormA(server, name.data()));
    EXPECT_TRUE(ClosePrinter(server));
}

TEST_F(FormsTest, BadFormsAreRefused)
{
    std::u16string letter = u"letter", slash = u"a/b", longName(64, u'f'), fine = u"Fine";
    // Each row breaks one rule. The area rows show the limits: a right edge of 1001 exceeds a
    // width of 1000, and equal left and right edges of 500 leave no width.
    const struct {
        const char* what;
        FORM_INFO_1W info;
        DWORD level;
        LONG error;
    } adds[] = {
        {"built-in name", form(letter, 1000, 1000), 1, ERROR_FILE_EXISTS},
        {"separator", form(slash, 1000, 1000), 1, ERROR_INVALID_FORM_NAME},
        {"64 characters", form(longName, 1000, 1000), 1, ERROR_INVALID_FORM_NAME},
        {"built-in flag", form(fine, 1000, 1000, FORM_BUILTIN), 1, ERROR_INVALID_PARAMETER},
        {"zero size", form(fine, 0, 1000), 1, ERROR_INVALID_FORM_SIZE},
        {"area past the size", {FORM_USER, fine.data(), {1000, 1000}, {0, 0, 1001, 1000}}, 1, ERROR_INVALID_FORM_SIZE},
        {"empty area", {FORM_USER, fine.data(), {1000, 1000}, {500, 0, 500, 1000}}, 1, ERROR_INVALID_FORM_SIZE},
        {"level 2", form(fine, 1000, 1000), 2, ERROR_INVALID_LEVEL},
    };
    // Copied and not bound by const reference, because reinterpret_cast to LPBYTE cannot drop
    // const from the record.
    for (auto c : adds) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(AddFormW(m_printer, c.level, reinterpret_cast<LPBYTE>(&c.info)));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error));
    }
    // A built-in form can be neither resized nor deleted, and its name is matched without regard
    // to case.
    FORM_INFO_1W resized = form(letter, 1000, 1000);
    EXPECT_FALSE(SetFormW(m_printer, letter.data(), 1, reinterpret_cast<LPBYTE>(&resized)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(DeleteFormW(m_printer, letter.data()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // "Fine" appeared only in refused additions, so not finding it also shows that none of them
    // stored a form.
    EXPECT_FALSE(DeleteFormW(m_printer, fine.data()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FORM_NAME));
    // The form is looked up by the name argument; the record itself still carries "letter".
    EXPECT_FALSE(SetFormW(m_printer, fine.data(), 1, reinterpret_cast<LPBYTE>(&resized)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FORM_NAME));

    DWORD needed = 0, returned = 0;
    EXPECT_FALSE(EnumFormsW(m_printer, 2, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
    // A made-up handle value that no open call returned here.
    EXPECT_FALSE(EnumFormsW(reinterpret_cast<HANDLE>(uintptr_t(0x4242)), 1, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
}  // namespace kv::test
