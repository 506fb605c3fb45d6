// The colour management library, loaded by name: its colour folder, profiles
// checked by lcms2 before they are installed, and associations per printer.
#include "platform/ini/Profile.h"
#include "platform/modules/Modules.h"
#include "platform/mscms/Mscms.h"
#include "tests/platform/spooler/SpoolerTestSupport.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Loads the library by name and reaches it through looked-up entries, as a program without a
// link-time dependency would. Two printers are added first, because associations are accepted only
// for printers the spooler has.
class MscmsTest : public kv::test::SpoolerTest {
protected:
    void SetUp() override
    {
        // This override hides the base set-up, so it has to be called by hand, ahead of the
        // printers.
        SpoolerTest::SetUp();
        ASSERT_TRUE(addPrinter(u"Quill Q80"));
        ASSERT_TRUE(addPrinter(u"Quill Q30"));
        m_library = LoadLibraryA("mscms.dll");
        ASSERT_NE(m_library, nullptr);
        // GetProcAddress returns an untyped entry, so the compiler cannot check these casts: each
        // PFN type must match the exported function.
        m_directory = reinterpret_cast<PFN_GetColorDirectoryA>(GetProcAddress(m_library, "GetColorDirectoryA"));
        m_install = reinterpret_cast<PFN_InstallColorProfileA>(GetProcAddress(m_library, "InstallColorProfileA"));
        m_associate = reinterpret_cast<PFN_AssociateColorProfileWithDeviceA>(
            GetProcAddress(m_library, "AssociateColorProfileWithDeviceA"));
        m_disassociate = reinterpret_cast<PFN_DisassociateColorProfileFromDeviceA>(
            GetProcAddress(m_library, "DisassociateColorProfileFromDeviceA"));
        // A fatal failure in SetUp makes gtest skip the test body, so no case calls through a null
        // pointer.
        ASSERT_TRUE(m_directory && m_install && m_associate && m_disassociate);
    }
    void TearDown() override { FreeLibrary(m_library); }

    std::filesystem::path folder()
    {
        char buffer[MAX_PATH] = {};
        // Goes in as the room in the buffer; when that is too small, it comes back as the size
        // needed.
        DWORD size = sizeof buffer;
        EXPECT_TRUE(m_directory(nullptr, buffer, &size));
        return buffer;
    }
    // Reads the associations file as an INI file with the printer as section and the profile's
    // file name as key. The result is "1" for an association and empty when there is none.
    std::string association(const char* printer, const char* profile)
    {
        char value[8] = {};
        GetPrivateProfileStringA(
            printer, profile, "", value, sizeof value, (folder() / kColorAssociationsFile).c_str());
        return value;
    }

    HMODULE m_library = nullptr;
    PFN_GetColorDirectoryA m_directory = nullptr;
    PFN_InstallColorProfileA m_install = nullptr;
    PFN_AssociateColorProfileWithDeviceA m_associate = nullptr;
    PFN_DisassociateColorProfileFromDeviceA m_disassociate = nullptr;
};

TEST_F(MscmsTest, TheColourFolderStartsWithAnSrgbDisplayProfile)
{
    // Four bytes cannot hold the folder's path. The call fails and reports the length needed,
    // counting the NUL.
    DWORD size = 4;
    char tiny[4];
    EXPECT_FALSE(m_directory(nullptr, tiny, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, folder().string().size() + 1);
    // A machine name is refused even though the folder itself exists, since only the local machine
    // is served.
    EXPECT_FALSE(m_directory("\\\\other", tiny, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));

    std::filesystem::path srgb = folder() / kSrgbProfileName;
    // Opened with lcms2 directly, so the check does not depend on the library under test.
    cmsHPROFILE profile = cmsOpenProfileFromFile(srgb.c_str(), "r");
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(cmsGetColorSpace(profile), cmsSigRgbData);
    EXPECT_EQ(cmsGetDeviceClass(profile), cmsSigDisplayClass);
    cmsCloseProfile(profile);
}

TEST_F(MscmsTest, ProfilesAreCheckedInstalledAndAssociatedPerPrinter)
{
    std::string srgb = (folder() / kSrgbProfileName).string();
    std::filesystem::path outside = m_root.path() / "mine.icm";
    // A copy of a good profile under a new name gives a valid file from outside the folder, while
    // bad.icm is plain text that lcms2 cannot open.
    std::filesystem::copy_file(srgb, outside);
    std::ofstream(m_root.path() / "bad.icm") << "not a profile at all";

    EXPECT_TRUE(m_install(nullptr, srgb.c_str()));  // already there: only checked
    EXPECT_TRUE(m_install(nullptr, outside.c_str()));
    EXPECT_TRUE(std::filesystem::exists(folder() / "mine.icm"));
    EXPECT_FALSE(m_install(nullptr, (m_root.path() / "bad.icm").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PROFILE));
    // The check comes before the copy, so a rejected file must not turn up in the folder.
    EXPECT_FALSE(std::filesystem::exists(folder() / "bad.icm"));
    EXPECT_FALSE(m_install(nullptr, (m_root.path() / "none.icm").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // A full path is accepted here, but the key read back below is the bare file name.
    EXPECT_TRUE(m_associate(nullptr, srgb.c_str(), "Quill Q80"));
    EXPECT_TRUE(m_associate(nullptr, "mine.icm", "Quill Q30"));
    EXPECT_FALSE(m_associate(nullptr, "bad.icm", "Quill Q30"));  // not installed
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROFILE_NOT_FOUND));
    EXPECT_EQ(association("Quill Q80", kSrgbProfileName), "1");
    // Associations are kept per printer: Q30 was given mine.icm, so the sRGB profile must not show
    // up under it.
    EXPECT_EQ(association("Quill Q30", kSrgbProfileName), "");
    // A printer the spooler does not have gets no association.
    EXPECT_FALSE(m_associate(nullptr, srgb.c_str(), "Quill Q90"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
    EXPECT_EQ(association("Quill Q90", kSrgbProfileName), "");

    EXPECT_TRUE(m_disassociate(nullptr, kSrgbProfileName, "Quill Q80"));
    EXPECT_EQ(association("Quill Q80", kSrgbProfileName), "");
    // The association went with the first call, so a repeat has nothing to remove and says so.
    EXPECT_FALSE(m_disassociate(nullptr, kSrgbProfileName, "Quill Q80"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROFILE_NOT_FOUND));
    // Removing the entry for Q80 must not touch the other printer's section.
    EXPECT_EQ(association("Quill Q30", "mine.icm"), "1");
}

}  // namespace
