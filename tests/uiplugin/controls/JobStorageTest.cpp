// The job storage choice on a dialog of its own: the texts filtered as they
// are typed and filled when left, the modes a disk offers, the captions and
// the job header the engine writes from what the control stored.
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/commands/GDocumentEnd.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/device/GPJL.h"
#include "engine/device/GPrinter.h"
#include "engine/foundation/GOutputChannel.h"
#include "engine/graphics/GState.h"
#include "platform/files/SystemInfo.h"
#include "platform/ui/Prsht.h"
#include "tests/uiplugin/controls/ControlDialogHarness.h"
#include "uiplugin/controls/GJobStorageControl.h"
#include "uiplugin/features/GJobStorageFeature.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// These ids tie the item table below to the dialog that bindStorage builds, so both must use the
// same ones. Their order is not the order on the screen: kMode1 is 111, the highest, yet its
// button stands second.
constexpr int kNone = 100, kPrivate = 101, kMode2 = 102, kMode3 = 103, kMode4 = 104, kUserName = 105, kJobName = 106,
              kKeyLabel = 107, kHoldKey = 108, kKeyNote = 109, kCaption = 110, kMode1 = 111;

// The {0, 0} entry closes the table, so a new item goes in front of it.
const GDialogControl::Item kItems[] = {{kNone, 0}, {kPrivate, 0}, {kMode2, 0}, {kMode3, 0}, {kMode4, 0}, {kUserName, 0},
    {kJobName, 0}, {kKeyLabel, 0}, {kHoldKey, 0}, {kKeyNote, 0}, {kCaption, 0}, {kMode1, 0}, {0, 0}};

// Keeps what is written to it.
class MemoryChannel final : public GOutputChannel {
public:
    MemoryChannel() : GOutputChannel(u"memory") { }
    // Appends, so a header written in several pieces can be searched as one text. The caller
    // learns the count through written, the base class through countWritten, and 0 is returned
    // whatever the length.
    uint16_t write(const void* bytes, uint32_t length, uint32_t& written) override
    {
        bytesWritten.append(static_cast<const char*>(bytes), length);
        written = length;
        countWritten(length);
        return 0;
    }
    bool isGood() const override { return true; }
    std::string bytesWritten;
};

// Works out the user name the control is expected to fill in by itself. It takes the Windows
// account name, drops what the name fields drop, turns a to z into capitals and stops at 16
// characters, so the tests hold on whatever account runs them.
std::string filteredUserName()
{
    char16_t name[257] = {};
    // GetUserNameW counts the buffer in characters with the closing zero, hence 257 for a name of
    // up to 256.
    DWORD size = 257;
    // A failed call gives an empty text, not the default name of the last line.
    if (!GetUserNameW(name, &size)) return {};
    std::string kept;
    for (const char c : kv::platform::utf16ToUtf8(name)) {
        // A UTF-8 byte of a letter outside ASCII is negative where char is signed and above 126
        // where it is not, so one of the two comparisons drops it either way.
        if (c < 32 || c > 126 || c == '"') continue;
        if (kept.size() < 16) kept += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    // The default name ends in a space and is itself exactly 16 characters long.
    return kept.empty() ? "UNTITLED JOB OF " : kept;
}

// Fixture for the storage control. A test stores the settings first, then binds the control to a
// fresh dialog, then types and presses as a user would. What was written is read back from the
// settings, or from the header that jobHeader produces out of them. Settings stored after binding
// would not be what the control first showed.
class JobStorageTest : public kv::test::ControlDialogHarness {
protected:
    // The settings the control works on: mode, private flag and disk as
    // given, the three texts empty.
    void SetUpSettings(int16_t mode, int16_t disk)
    {
        put(eAttr_JobHold, mode);
        put(eAttr_JobHoldType, 0);
        put(eAttr_DiskInstalled, disk);
        // A text is inserted where its key is missing, so a second call within one test keeps the
        // texts of the first. The header test therefore types all three again in each round.
        for (const int32_t key : {eAttr_HeldJobUserName, eAttr_HeldJobName, eAttr_JobHoldKey})
            if (m_settings->findByKey(key) == nullptr) m_settings->insert(new GStringAttribute(RWCString(""), key));
    }

    GJobStorageControl& bindStorage()
    {
        kv::test::DialogBuilder dialog(u"Storage", 240, 160, WS_POPUP);
        // WS_GROUP on the first radio button and again on the check box fences in the five modes,
        // so that checking one of them clears the other four.
        dialog.add(kNone, u"Button", u"Off", BS_AUTORADIOBUTTON | WS_GROUP, 8, 8, 80, 10)
            .add(kMode1, u"Button", u"Quick", BS_AUTORADIOBUTTON, 8, 20, 80, 10)
            .add(kMode2, u"Button", u"Proof", BS_AUTORADIOBUTTON, 8, 32, 80, 10)
            .add(kMode3, u"Button", u"Stored", BS_AUTORADIOBUTTON, 8, 44, 80, 10)
            .add(kMode4, u"Button", u"Private", BS_AUTORADIOBUTTON, 8, 56, 80, 10)
            .add(kPrivate, u"Button", u"Key", BS_AUTOCHECKBOX | WS_GROUP, 8, 68, 80, 10)
            .add(kUserName, u"Edit", u"", WS_TABSTOP, 100, 8, 100, 12)
            .add(kJobName, u"Edit", u"", WS_TABSTOP, 100, 24, 100, 12)
            .add(kKeyLabel, u"Static", u"Key:", 0, 100, 40, 30, 10)
            .add(kHoldKey, u"Edit", u"", WS_TABSTOP, 130, 40, 40, 12)
            .add(kKeyNote, u"Static", u"4 digits", 0, 175, 40, 40, 10)
            .add(kCaption, u"Static", u"", 0, 8, 90, 200, 10);
        // The control owns its feature and is itself handed over to bind; the test works through
        // the returned reference.
        return bind(
            dialog, std::make_unique<GJobStorageControl>(std::make_unique<GJobStorageFeature>(m_model.get()), kItems));
    }

    // Reads from the model's document settings and not from the edit field, so a test can tell
    // what was stored from what is shown.
    std::string stored(int32_t key)
    {
        RWCString value;
        m_model->documentSettings().getString(key, value);
        return value.data();
    }

    // The page is left: the control takes everything.
    void leavePage()
    {
        // PSN_KILLACTIVE is what a property sheet sends to a page that is about to lose its place;
        // here the test plays the sheet. SendMessageW returns after the message is handled, so a
        // header on the stack is enough.
        NMHDR header {m_dialog, 0, PSN_KILLACTIVE};
        SendMessageW(m_dialog, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
    }

    // The job header the engine's PJL writer makes from the stored job
    // storage settings.
    std::string jobHeader()
    {
        auto* state = new GState;
        // The state gets copies, so it shares no attribute with the settings tree. A key that is
        // not stored is left out.
        for (const int32_t key :
            {eAttr_JobHold, eAttr_JobHoldType, eAttr_HeldJobUserName, eAttr_HeldJobName, eAttr_JobHoldKey})
            if (const MPersistentObject* found = m_settings->findByKey(key)) state->insert(found->copy());
        // Declared ahead of the printer and the start command, the channel is destroyed after
        // them. The command holds its address, so this order must stay.
        MemoryChannel channel;
        MHandle<GPrinter> printer(new GPrinter);
        auto* writer = new GPJL;
        writer->setKey(eAttr_PjlChain);
        printer->insert(writer);
        MHandle<GDocumentStart> start(new GDocumentStart(u"Report", u"", nullptr, state, 0));
        start->setOutputChannel(&channel);
        // The answer is not looked at; what counts is the text that reached the channel.
        MHandle<GCommand> answer(printer->process(start.get()));
        return channel.bytesWritten;
    }
};

TEST_F(JobStorageTest, NamesAreTypedInUpperCaseWithoutQuotesOrControlCharacters)
{
    // Each field is looked at twice, since filtering happens while typing and filling when the
    // field is left. An empty job name still shows empty while typing and turns into the default
    // on leaving. From the 20 letters a to t the first 16 stay, A to P.
    const struct {
        const char* name;
        int field;
        int32_t key;
        std::string typed;
        std::string shown;  // while typing
        std::string kept;   // after leaving the field
    } cases[] = {
        {"lower case and a quote", kJobName, eAttr_HeldJobName, "minutes \"q3\"", "MINUTES Q3", "MINUTES Q3"},
        {"the same rule for the user", kUserName, eAttr_HeldJobUserName, "ann\"s", "ANNS", "ANNS"},
        {"a tab and a letter outside ASCII", kJobName, eAttr_HeldJobName, "a\tb\xC3\xA9", "AB", "AB"},
        {"cut after 16", kUserName, eAttr_HeldJobUserName, "abcdefghijklmnopqrst", "ABCDEFGHIJKLMNOP",
            "ABCDEFGHIJKLMNOP"},
        {"nothing becomes the default name", kJobName, eAttr_HeldJobName, "", "", "UNTITLED JOB OF "},
        {"the user's name for nobody", kUserName, eAttr_HeldJobUserName, "\"", "", filteredUserName()},
    };
    // Mode 2 is set because the name fields are disabled while nothing is stored.
    SetUpSettings(2, 1);
    bindStorage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        type(c.field, c.typed);
        EXPECT_EQ(text(c.field), c.shown);
        leave(c.field);
        EXPECT_EQ(text(c.field), c.kept);
        EXPECT_EQ(stored(c.key), c.kept);
    }
}

TEST_F(JobStorageTest, TheKeyKeepsItsFirstFourDigitsAndIsPaddedWithZeros)
{
    // Letters go first, then the cut: 12a345 becomes 12345 and then 1234. Zeros are put in front,
    // so 7 is stored as 0007 and 0042 stays as it is.
    const struct {
        std::string typed;
        std::string shown;
        std::string kept;
    } cases[] = {
        {"12a345", "1234", "1234"},
        {"", "", "0000"},
        {"7", "7", "0007"},
        {"x-y", "", "0000"},
        {"0042", "0042", "0042"},
    };
    SetUpSettings(4, 1);
    bindStorage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        type(kHoldKey, c.typed);
        EXPECT_EQ(text(kHoldKey), c.shown);
        leave(kHoldKey);
        EXPECT_EQ(stored(eAttr_JobHoldKey), c.kept);
    }
}

TEST_F(JobStorageTest, StoredTextsAreFilledWithDefaultsOnceAModeIsChosen)
{
    SetUpSettings(0, 1);
    bindStorage();
    EXPECT_EQ(stored(eAttr_HeldJobName), "");
    EXPECT_FALSE(enabled(kUserName));
    EXPECT_FALSE(enabled(kHoldKey));

    // One press fills all three texts, the key too, although the key field stays disabled in this
    // mode.
    press(kMode2);
    EXPECT_EQ(read(eAttr_JobHold), 2);
    EXPECT_EQ(stored(eAttr_HeldJobUserName), filteredUserName());
    EXPECT_EQ(stored(eAttr_HeldJobName), "UNTITLED JOB OF ");
    EXPECT_EQ(stored(eAttr_JobHoldKey), "0000");
    EXPECT_EQ(text(kJobName), "UNTITLED JOB OF ");
    EXPECT_TRUE(enabled(kUserName));
    EXPECT_FALSE(enabled(kHoldKey));
}

// What each stored mode shows, with and without a disk.
TEST_F(JobStorageTest, ModesOneAndThreeAreOfferedOnlyWithADisk)
{
    // A known mode whose button is hidden differs from an unknown one. Mode 1 without a disk
    // checks no button, keeps its caption and stays 1 after the take. Mode 9 checks the off
    // button, so the take writes 0.
    const struct {
        const char* name;
        int16_t mode;
        int16_t disk;
        int16_t holdType;
        int checkedRadio;  // 0: none
        const char* caption;
        // True for mode 4, and for mode 3 when there is a disk and the private flag is set.
        bool keyEnabled;
        bool privateEnabled;
        int16_t taken;  // the mode after the next take
    } cases[] = {
        {"off", 0, 1, 0, kNone, "Not stored", false, false, 0},
        {"quick copy", 1, 1, 0, kMode1, "Quick copy", false, false, 1},
        {"quick copy without a disk", 1, 0, 0, 0, "Quick copy", false, false, 1},
        {"proof", 2, 0, 0, kMode2, "Proof and hold", false, false, 2},
        {"stored", 3, 1, 0, kMode3, "Stored job", false, true, 3},
        {"stored and private", 3, 1, 1, kMode3, "Stored job", true, true, 3},
        {"stored without a disk", 3, 0, 1, 0, "Stored job", false, false, 3},
        {"private", 4, 0, 0, kMode4, "Private job", true, false, 4},
        {"an unknown mode", 9, 1, 0, kNone, "Not stored", false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUpSettings(c.mode, c.disk);
        // Must follow SetUpSettings, which writes 0 to this key, and come before the control is
        // bound.
        put(eAttr_JobHoldType, c.holdType);
        bindStorage();
        for (const int radio : {kNone, kMode1, kMode2, kMode3, kMode4})
            EXPECT_EQ(checked(radio), radio == c.checkedRadio ? BST_CHECKED : BST_UNCHECKED) << radio;
        EXPECT_EQ(visible(kMode1), c.disk == 1);
        EXPECT_EQ(visible(kMode3), c.disk == 1);
        EXPECT_EQ(visible(kPrivate), c.disk == 1);
        EXPECT_EQ(text(kCaption), c.caption);
        EXPECT_EQ(enabled(kHoldKey), c.keyEnabled);
        EXPECT_EQ(enabled(kKeyLabel), c.keyEnabled);
        EXPECT_EQ(enabled(kPrivate), c.privateEnabled);
        // The box shows the stored flag even where it is hidden, as in the case of mode 3 without
        // a disk.
        EXPECT_EQ(checked(kPrivate), c.holdType != 0 ? BST_CHECKED : BST_UNCHECKED);

        // With no radio checked the next take leaves the mode alone.
        leavePage();
        EXPECT_EQ(read(eAttr_JobHold), c.taken);
        // The next round binds a new dialog. The old one goes first, and the handle is cleared so
        // that it does not name a destroyed window.
        DestroyWindow(m_dialog);
        m_dialog = nullptr;
    }
}

TEST_F(JobStorageTest, ThePrintersCaptionsAreShownWhenKey238IsSet)
{
    SetUpSettings(3, 1);
    auto* configuration = static_cast<MPersistentComposite*>(m_model->configurationAccess().node());
    ASSERT_NE(configuration, nullptr);
    // The old attribute is taken out and deleted first, so that the key is not in the
    // configuration twice. This happens before binding, so the first caption already follows it.
    delete configuration->removeByKey(eAttr_Key238);
    configuration->insert(new GValueAttribute(1, eAttr_Key238));
    bindStorage();
    EXPECT_EQ(text(kCaption), "Stored job (238)");
    press(kNone);
    EXPECT_EQ(text(kCaption), "Not stored (238)");
}

TEST_F(JobStorageTest, ChoosingAPublicModeClearsThePrivateFlag)
{
    SetUpSettings(3, 1);
    put(eAttr_JobHoldType, 1);
    bindStorage();
    press(kMode2);
    EXPECT_EQ(read(eAttr_JobHold), 2);
    EXPECT_EQ(read(eAttr_JobHoldType), 0);
    // Mode 2 has cleared the flag, so the box is unchecked here and one press sets it.
    press(kMode3);
    press(kPrivate);
    EXPECT_EQ(read(eAttr_JobHold), 3);
    EXPECT_EQ(read(eAttr_JobHoldType), 1);
    EXPECT_TRUE(enabled(kHoldKey));
}

// The texts typed into the control are the ones the job header sends.
TEST_F(JobStorageTest, TheJobHeaderCarriesTheStoredTexts)
{
    const auto set = [](const std::string& line) { return "@PJL SET " + line + "\r\n"; };
    // The lines are searched as one block, so their order and their being next to each other are
    // tested too. In the proof case USERNAME directly follows HOLD, which shows that no type or
    // key is sent although a key was typed.
    const struct {
        const char* name;
        // The id of the button to press, not the mode number that gets stored.
        int mode;
        bool makePrivate;
        std::string lines;
    } cases[] = {
        {"private", kMode4, false,
            set("HOLD=ON") + set("HOLDTYPE=PRIVATE") + set("HOLDKEY=\"1234\"") + set("USERNAME=\"ANN SMITH\"") +
                set("JOBNAME=\"MINUTES Q3\"")},
        {"stored with a key", kMode3, true,
            set("HOLD=STORE") + set("HOLDTYPE=PRIVATE") + set("HOLDKEY=\"1234\"") + set("USERNAME=\"ANN SMITH\"") +
                set("JOBNAME=\"MINUTES Q3\"")},
        {"proof", kMode2, false, set("HOLD=PROOF") + set("USERNAME=\"ANN SMITH\"") + set("JOBNAME=\"MINUTES Q3\"")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUpSettings(0, 1);
        bindStorage();
        press(c.mode);
        if (c.makePrivate) press(kPrivate);
        typeAndLeave(kUserName, "ann smith");
        typeAndLeave(kJobName, "minutes \"q3\"");
        typeAndLeave(kHoldKey, "12a345");
        leavePage();
        const std::string header = jobHeader();
        EXPECT_NE(header.find(c.lines), std::string::npos) << header;
        DestroyWindow(m_dialog);
        m_dialog = nullptr;
    }
}

}  // namespace
