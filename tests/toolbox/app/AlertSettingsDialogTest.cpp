// The alert settings dialog on its own: what it stores and when, who may
// change it, and the bidirectional switch written through the I/O utilities
// library.
#include "toolbox/app/CAlertSettingsDialog.h"
#include "toolbox/app/PortSettingsAccess.h"

#include "platform/kvcommon/PerCIS.h"
#include "platform/modules/Modules.h"
#include "platform/registry/Registry.h"
#include "platform/ui/UiTest.h"
#include "platform/zio/IoUtilities.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr WORD kAbsent = 7;  // no setting takes this value
constexpr const char* kSafeModePortKey = "SOFTWARE\\Korvane\\IO Utilities\\LPT\\KV QUILLMARK Q30";

// A host setting for the life of the object.
class HostSetting {
public:
    HostSetting(const char* name, const char* value) : m_name(std::string("KV_HOST_") + name)
    {
        ::setenv(m_name.c_str(), value, 1);
    }
    // Removes the variable instead of putting back an earlier value. When an inner object for the
    // same name ends, the value set by an outer one is gone too, so a later step that needs it
    // must set it again.
    ~HostSetting() { ::unsetenv(m_name.c_str()); }
    // A copy would unset the variable in its own destructor while the other object still counts on
    // it.
    HostSetting(const HostSetting&) = delete;
    HostSetting& operator=(const HostSetting&) = delete;

private:
    std::string m_name;
};

// A stored word, or kAbsent when the store holds none (and then still none).
WORD stored(const char* name)
{
    LONG error = 0;
    PerToolbox store(&error);
    WORD value = kAbsent;
    // The value goes in as kAbsent, and the tests read a 7 that comes back as "no such setting",
    // which keeps it apart from a stored 0 or 1.
    store.RetrieveOrStoreWord(name, &value);
    return value;
}

void store(const char* name, WORD value)
{
    LONG error = 0;
    PerToolbox settings(&error);
    // A fatal failure here leaves only this helper. The calling test is marked as failed but runs
    // on.
    ASSERT_TRUE(settings.StoreWord(name, value));
}

// How often the I/O utilities library was started in this process.
DWORD ioUtilitiesStarts()
{
    // GetModuleHandleA finds a module that is already loaded and does not load it, so counting
    // does not disturb what is counted. While the library is out of the process the count is 0.
    HMODULE library = GetModuleHandleA("KVZIOLIB.dll");
    auto starts = library
        ? reinterpret_cast<KVIoUtilitiesStartsProc>(GetProcAddress(library, kKVIoUtilitiesStartsEntry))
        : nullptr;
    return starts ? starts() : 0;
}

std::optional<DWORD> safeModePortValue(const char* name)
{
    HKEY key = nullptr;
    // A missing key and a missing value both come back as nullopt, so callers can tell "never
    // written" from a written 0.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSafeModePortKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    DWORD value = 0, size = sizeof value, type = 0;
    LONG result = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    // Closed before the result is looked at, so that both ways out release the key.
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) return std::nullopt;
    return value;
}

// An indeterminate box counts as unchecked, because only BST_CHECKED matches.
bool checked(HWND window, int control) { return IsDlgButtonChecked(window, control) == BST_CHECKED; }
bool enabled(HWND window, int control) { return IsWindowEnabled(GetDlgItem(window, control)); }

// Counts the dialogs journalled since the last clearJournal whose text contains the caption. A
// test that wants the count for one dialog run has to clear the journal first.
size_t noticesShown(const char* caption)
{
    size_t count = 0;
    for (const auto& entry : kv::ui::journalEntries())
        if (entry.kind == "dialog" && entry.text.find(caption) != std::string::npos) ++count;
    return count;
}

class AlertSettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_toolbox = LoadLibraryExA("KVTBRES.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(m_toolbox, nullptr);
        // Script and journal are emptied for each test, so presses left over or dialogs shown by
        // an earlier one are not taken for this test's own.
        kv::ui::resetScript(2000);
        kv::ui::clearJournal();
    }
    void TearDown() override
    {
        kv::ui::disarmScript();
        FreeLibrary(m_toolbox);
    }

    // Shows the dialog; the steps run in it, then the button ends it.
    INT_PTR Show(std::function<void(HWND)> steps, int button)
    {
        CAlertSettingsDialog dialog(nullptr, m_toolbox);
        // Everything is queued before ShowModal, which returns only when the dialog has ended. The
        // steps go in ahead of the press, so their checks see the dialog while it is still open.
        if (steps) kv::ui::scriptCall(std::move(steps));
        kv::ui::scriptPress(button);
        return dialog.ShowModal();
    }

    // Declared first, so it is in place before the other members and outlives them. Googletest
    // builds a new fixture for each test, which gives each its own state root.
    kv::test::TempStateRoot m_root;
    HostSetting m_administrator {"ADMINISTRATOR", "1"};
    HMODULE m_toolbox = nullptr;
};

TEST_F(AlertSettingsDialogTest, AFreshStoreGetsEveryKeyWithItsDefaultBit)
{
    // The dialog is left with Cancel and the keys are still expected in the store, so the defaults
    // have to be written when it opens, not when it is confirmed.
    ASSERT_EQ(Show(
                  [](HWND window) {
                      EXPECT_TRUE(checked(window, 1612));
                      EXPECT_TRUE(checked(window, 1616));
                      EXPECT_FALSE(checked(window, 1617));
                      // The box has the opposite sense of its key: it is checked while
                      // DonotShowWebBusDialog is stored as 0.
                      EXPECT_TRUE(checked(window, 1625)) << "checked: the usage notice is shown";
                      EXPECT_TRUE(checked(window, 1624));
                      EXPECT_TRUE(enabled(window, 1611));
                  },
                  IDCANCEL),
        IDCANCEL);
    // The defaults word of template 178 is 0x2B5.
    const struct {
        const char* key;
        WORD value;
    } defaults[] = {
        {"Display Error Messages", 1},
        {"AudioAlert", 0},
        {"All Users", 1},
        {"Paper", 1},
        {"Hardware", 1},
        {"Warnings", 0},
        {"Ink", 1},
        {"DonotShowWebBusDialog", 0},
        {"Enable Bi-di", 1},
        {"Send Mail", 0},
        {"Show Alert On Network Job Completion", 0},
    };
    for (const auto& d : defaults) {
        SCOPED_TRACE(d.key);
        EXPECT_EQ(stored(d.key), d.value);
    }
}

TEST_F(AlertSettingsDialogTest, HidingAlertsLocksTheOptionsButKeepsAndSavesTheirChecks)
{
    // Ink, Warnings and AudioAlert are set against their defaults of 1, 0 and 0. If OK saved
    // defaults for the locked options instead of their checks, the last lines of the test would
    // fail.
    store("Paper", 1);
    store("Ink", 0);
    store("Warnings", 1);
    store("AudioAlert", 1);
    ASSERT_EQ(Show(
                  [](HWND window) {
                      // "Display Error Messages" was not stored above, so the box opens checked by
                      // default and this click clears it.
                      SendMessageA(GetDlgItem(window, 1612), BM_CLICK, 0, 0);
                      for (int option : {1611, 1619, 1621, 1622, 1620}) {
                          SCOPED_TRACE(option);
                          EXPECT_FALSE(enabled(window, option));
                      }
                      EXPECT_TRUE(checked(window, 1619));
                      EXPECT_FALSE(checked(window, 1620));
                  },
                  IDOK),
        IDOK);
    EXPECT_EQ(stored("Display Error Messages"), 0);
    EXPECT_EQ(stored("Paper"), 1);
    EXPECT_EQ(stored("Ink"), 0);
    EXPECT_EQ(stored("Warnings"), 1);
    EXPECT_EQ(stored("AudioAlert"), 1);
}

TEST_F(AlertSettingsDialogTest, DefaultsThenCancelStoresNothing)
{
    // All five values are the opposite of their defaults, so a write by the defaults button would
    // show up in each of the checks after Cancel.
    store("Display Error Messages", 0);
    store("Paper", 0);
    store("Warnings", 1);
    store("DonotShowWebBusDialog", 1);
    store("All Users", 0);
    ASSERT_EQ(Show(
                  [](HWND window) {
                      EXPECT_FALSE(enabled(window, 1619)) << "alerts were off";
                      // SendMessageA returns after the click has been handled, so the checks below
                      // already see the defaults. Only the controls change at this point, not the
                      // store.
                      SendMessageA(GetDlgItem(window, 1675), BM_CLICK, 0, 0);
                      EXPECT_TRUE(checked(window, 1612));
                      EXPECT_TRUE(enabled(window, 1619));
                      EXPECT_TRUE(checked(window, 1619));
                      EXPECT_FALSE(checked(window, 1622));
                      EXPECT_TRUE(checked(window, 1625));
                      EXPECT_TRUE(checked(window, 1616));
                      EXPECT_FALSE(checked(window, 1617));
                  },
                  IDCANCEL),
        IDCANCEL);
    EXPECT_EQ(stored("Display Error Messages"), 0);
    EXPECT_EQ(stored("Paper"), 0);
    EXPECT_EQ(stored("Warnings"), 1);
    EXPECT_EQ(stored("DonotShowWebBusDialog"), 1);
    EXPECT_EQ(stored("All Users"), 0);
}

TEST_F(AlertSettingsDialogTest, OnlyAnAdministratorChangesTheSettings)
{
    const struct {
        const char* administrator;
        const char* platform;
        int isAdministrator;
    } identities[] = {
        {"1", "NT", 1}, {"yes", "NT", 1}, {"0", "NT", 0}, {"no", "NT", 0},
        {"0", "9x", 1},  // on the 9x family everybody is
    };
    for (const auto& identity : identities) {
        SCOPED_TRACE(std::string(identity.administrator) + " " + identity.platform);
        // These two end with each pass and take the fixture's ADMINISTRATOR value with them, which
        // is why the variable is set again after the loop.
        HostSetting administrator("ADMINISTRATOR", identity.administrator);
        HostSetting platform("PLATFORM", identity.platform);
        EXPECT_EQ(IsAdministrator(), identity.isAdministrator);
    }

    HostSetting user("ADMINISTRATOR", "0");
    kv::ui::resetScript(2000);
    // Built here and not through Show, because Administrator() is asked after the dialog has
    // closed.
    CAlertSettingsDialog dialog(nullptr, m_toolbox);
    kv::ui::scriptCall([](HWND window) {
        for (int control = 1610; control <= 1625; ++control) {
            SCOPED_TRACE(control);
            // Numbers in the range that have no control are skipped.
            if (HWND item = GetDlgItem(window, control)) {
                EXPECT_FALSE(IsWindowEnabled(item));
            }
        }
        EXPECT_TRUE(enabled(window, IDOK));
        // Clicks a locked option before OK. Neither the click nor the confirmation may reach the
        // store.
        SendMessageA(GetDlgItem(window, 1619), BM_CLICK, 0, 0);
    });
    kv::ui::scriptPress(IDOK);
    ASSERT_EQ(dialog.ShowModal(), IDOK);
    EXPECT_EQ(dialog.Administrator(), 0);
    // For an administrator, merely opening the dialog stores defaults under these keys. Here they
    // must still be missing, so without the right the store is left alone altogether.
    for (const char* key : {"Display Error Messages", "Paper", "Enable Bi-di", "DonotShowWebBusDialog"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(stored(key), kAbsent) << "nothing was read or stored";
    }
}

TEST_F(AlertSettingsDialogTest, ABidirectionalChangeSetsThePortsSafeModeAndShowsTheNotice)
{
    store("Enable Bi-di", 1);
    // The counter runs for the whole process and may already be above 0 from other tests, so it is
    // compared with this starting value.
    DWORD starts = ioUtilitiesStarts();
    ASSERT_EQ(Show(nullptr, IDOK), IDOK);
    EXPECT_EQ(ioUtilitiesStarts(), starts) << "an unchanged switch leaves the library unloaded";
    EXPECT_EQ(noticesShown("Printer Communication"), 0u);
    // Tests for an empty optional: a stored 0 would fail here just as a 2 would.
    EXPECT_FALSE(safeModePortValue("EnableSafeMode"));

    // The rows depend on their order, as each pass clicks the switch once from where the last one
    // left it. It starts at 1, the first pass turns it to 0 and expects safe mode 2, and the
    // second turns it back to 1 and expects 0.
    const struct {
        WORD after;
        DWORD safeMode;
    } changes[] = {{0, 2}, {1, 0}};
    for (const auto& change : changes) {
        SCOPED_TRACE(change.after);
        // Cleared in each pass, otherwise the second would count the first one's notice and find
        // 2.
        kv::ui::clearJournal();
        kv::ui::resetScript(2000);
        CAlertSettingsDialog dialog(nullptr, m_toolbox);
        kv::ui::scriptPress(1624);
        kv::ui::scriptPress(IDOK);
        kv::ui::scriptPress(IDOK);  // the notice
        ASSERT_EQ(dialog.ShowModal(), IDOK);
        EXPECT_EQ(noticesShown("Printer Communication"), 1u);
        EXPECT_EQ(safeModePortValue("EnableSafeMode"), change.safeMode);
        EXPECT_EQ(stored("Enable Bi-di"), change.after);
    }
    // Asks only for more starts than before; how many a single change takes is left open.
    EXPECT_GT(ioUtilitiesStarts(), starts);
}

}  // namespace
