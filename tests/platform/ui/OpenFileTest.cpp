// The open-file dialog: the script's answer laid out in the caller's buffer
// as one path or as the folder followed by the names, and the journal.
#include "platform/ui/CommDlg.h"
#include "platform/ui/UiTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr DWORD kSeveral = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
constexpr char16_t kFilter[] = u"All\0*.a;*.b\0Only a\0*.a\0";

class OpenFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        kv::ui::resetScript(2000);
        kv::ui::clearJournal();
        m_file.assign(64, u'#');
        m_dialog = {sizeof(OPENFILENAMEW), nullptr, kFilter, 1, m_file.data(), static_cast<DWORD>(m_file.size()),
            u"/start", u"Choose", kSeveral, 0, u"*.a"};
    }
    void TearDown() override { kv::ui::disarmScript(); }

    std::vector<std::string> journal(const char* kind)
    {
        std::vector<std::string> out;
        for (const auto& e : kv::ui::journalEntries())
            if (e.kind == kind) out.push_back(e.text);
        return out;
    }

    std::u16string m_file;
    OPENFILENAMEW m_dialog {};
};

TEST_F(OpenFileTest, TheChosenNamesComeBackAsThePartsTheFlagsAskFor)
{
    const struct {
        const char* folder;
        std::vector<std::string> names;
        DWORD flags;
        std::u16string result;  // up to and with the closing empty text
        WORD firstName;
    } cases[] = {
        {"/fonts", {"one.pfm", "TWO.PCM"}, kSeveral, std::u16string(u"/fonts\0one.pfm\0TWO.PCM\0\0", 24), 7},
        {"/fonts/", {"one.pfm", "two.pfm"}, kSeveral, std::u16string(u"/fonts\0one.pfm\0two.pfm\0\0", 24), 7},
        {"/fonts", {"one.pfm"}, kSeveral, std::u16string(u"/fonts/one.pfm\0\0", 16), 7},
        {"/", {"one.pfm"}, kSeveral, std::u16string(u"/one.pfm\0\0", 10), 1},
        // Without both flags only the first name is taken, as one path.
        {"/fonts", {"one.pfm", "two.pfm"}, OFN_ALLOWMULTISELECT, std::u16string(u"/fonts/one.pfm\0\0", 16), 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder + std::string(" ") + c.names.front());
        SetUp();
        m_dialog.Flags = c.flags;
        kv::ui::answerOpenFile(c.folder, c.names, 3);
        ASSERT_EQ(GetOpenFileNameW(&m_dialog), TRUE);
        EXPECT_EQ(m_file.substr(0, c.result.size()), c.result);
        EXPECT_EQ(m_dialog.nFileOffset, c.firstName);
        EXPECT_EQ(m_dialog.nFilterIndex, 3u);
    }
}

TEST_F(OpenFileTest, ACancelOrANameTooLongWritesNothing)
{
    // No answer in the script is a cancel.
    EXPECT_EQ(GetOpenFileNameW(&m_dialog), FALSE);
    kv::ui::answerOpenFile("/fonts", {}, 1);
    EXPECT_EQ(GetOpenFileNameW(&m_dialog), FALSE);
    // 23 characters and the closing zero need 24.
    kv::ui::answerOpenFile("/fonts", {"one.pfm", "TWO.PCM"}, 2);
    m_dialog.nMaxFile = 23;
    EXPECT_EQ(GetOpenFileNameW(&m_dialog), FALSE);
    EXPECT_EQ(m_file, std::u16string(64, u'#'));
    EXPECT_EQ(m_dialog.nFilterIndex, 1u);
    kv::ui::answerOpenFile("/fonts", {"one.pfm", "TWO.PCM"}, 2);
    m_dialog.nMaxFile = 24;
    EXPECT_EQ(GetOpenFileNameW(&m_dialog), TRUE);
    // A structure of another size, or without a buffer, is refused.
    OPENFILENAMEW bad = m_dialog;
    bad.lStructSize = sizeof(OPENFILENAMEW) - 1;
    kv::ui::answerOpenFile("/fonts", {"one.pfm"}, 1);
    EXPECT_EQ(GetOpenFileNameW(&bad), FALSE);
    EXPECT_EQ(GetOpenFileNameW(nullptr), FALSE);
}

TEST_F(OpenFileTest, EveryDialogAndItsAnswerAreJournaled)
{
    kv::ui::answerOpenFile("/fonts", {"one.pfm", "TWO.PCM"}, 2);
    ASSERT_EQ(GetOpenFileNameW(&m_dialog), TRUE);
    m_dialog.lpstrInitialDir = nullptr;
    EXPECT_EQ(GetOpenFileNameW(&m_dialog), FALSE);
    EXPECT_EQ(journal("openfile"),
        (std::vector<std::string> {
            "\"Choose\" in \"/start\" filter 1 [chose one.pfm, TWO.PCM in \"/fonts\" with filter 2]",
            "\"Choose\" in \"\" filter 2 [cancelled]"}));
}

}  // namespace
