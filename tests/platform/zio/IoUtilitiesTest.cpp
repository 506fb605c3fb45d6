// The I/O utilities library loaded by name: its decorated entries, and
// registry objects that keep each port's and model's values apart.
#include "platform/zio/IoUtilities.h"

#include "platform/modules/Modules.h"
#include "platform/registry/Registry.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

namespace {

class IoUtilitiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_library = LoadLibraryA("KVZIOLIB.dll");
        ASSERT_NE(m_library, nullptr) << "the library lies beside the test program";
        // The entries are found by name and cast to their types, so a wrong signature would not be
        // noticed here; the assertion below catches only a missing name.
        m_start = reinterpret_cast<KVIoUtilitiesProc>(GetProcAddress(m_library, kKVIoUtilitiesEntry));
        m_port = reinterpret_cast<KVIORegistryProc>(GetProcAddress(m_library, kKVIORegistryEntry));
        m_model = reinterpret_cast<KVIORegistryModelProc>(GetProcAddress(m_library, kKVIORegistryModelEntry));
        ASSERT_TRUE(m_start && m_port && m_model);
    }
    void TearDown() override { FreeLibrary(m_library); }

    // Built before SetUp loads the library and destroyed after TearDown frees it, so the library
    // runs wholly within this state root.
    kv::test::TempStateRoot m_root;
    HMODULE m_library = nullptr;
    KVIoUtilitiesProc m_start = nullptr;
    KVIORegistryProc m_port = nullptr;
    KVIORegistryModelProc m_model = nullptr;
};

TEST_F(IoUtilitiesTest, DecoratedNamesFindTheUndecoratedEntries)
{
    EXPECT_EQ(GetProcAddress(m_library, "_KVIoUtilities@0"), GetProcAddress(m_library, "KVIoUtilities"));
    // Each breaks the form of underscore, name, @ and digits in one way: no underscore, no digits,
    // a letter for the digits, an empty name, a dot in the name.
    for (const char* name : {"KVIoUtilities@0", "_KVIoUtilities@", "_KVIoUtilities@x", "_@0", "_KVIo.Utilities@0"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(GetProcAddress(m_library, name), nullptr);
    }
    auto starts = reinterpret_cast<KVIoUtilitiesStartsProc>(GetProcAddress(m_library, kKVIoUtilitiesStartsEntry));
    ASSERT_NE(starts, nullptr);
    // Compared as a difference, because the library may have counted starts before this test.
    DWORD before = starts();
    EXPECT_TRUE(m_start());
    EXPECT_EQ(starts(), before + 1);
}

TEST_F(IoUtilitiesTest, EachPortAndModelKeepsItsOwnValues)
{
    CKVIORegistry* q30 = m_model("LPT", "KV QUILLMARK Q30");
    CKVIORegistry* q80 = m_model("LPT", "KV QUILLMARK Q80");
    CKVIORegistry* port = m_port("LPT", 0);
    ASSERT_TRUE(q30 && q80 && port);
    EXPECT_EQ(m_model("LPT", "KV QUILLMARK Q30"), q30) << "one object per port and model";
    DWORD value = 8;
    EXPECT_TRUE(q30->ReadDWord("MaximumDataLinkOutputMode", &value));
    EXPECT_EQ(value, 8u) << "an absent value keeps the default";
    EXPECT_TRUE(q30->WriteDWord("MaximumDataLinkOutputMode", 6));
    EXPECT_TRUE(q80->WriteDWord("MaximumDataLinkOutputMode", 8));
    for (auto [registry, expected] : {std::pair {q30, 6u}, std::pair {q80, 8u}, std::pair {port, 5u}}) {
        // Reset before each read. The port's object was never written, so it must leave the 5
        // alone, while the two models replace it with 6 and 8.
        value = 5;
        EXPECT_TRUE(registry->ReadDWord("MaximumDataLinkOutputMode", &value));
        EXPECT_EQ(value, expected);
    }
    EXPECT_FALSE(q30->ReadDWord(nullptr, &value));
    EXPECT_FALSE(q30->ReadDWord("EnableSafeMode", nullptr));

    // A value of another type is no 32-bit value.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvane\\IO Utilities\\LPT\\KV QUILLMARK Q30", 0,
                  KEY_ALL_ACCESS, &key),
        ERROR_SUCCESS);
    // Stores the text "2" with its terminator behind the object's back, under the key named by
    // port and then model.
    RegSetValueExA(key, "EnableSafeMode", 0, REG_SZ, reinterpret_cast<const BYTE*>("2"), 2);
    RegCloseKey(key);
    value = 0;
    // Answers TRUE yet leaves the 0, just as for an absent value, so the result alone does not
    // tell whether a value was found.
    EXPECT_TRUE(q30->ReadDWord("EnableSafeMode", &value));
    EXPECT_EQ(value, 0u);
}

TEST_F(IoUtilitiesTest, ANameReachesNoOtherKey)
{
    // The backslashes become underscores, making one key named ".._.._Q80" under the port. Taken
    // as steps upwards, the name would have led to a Q80 key two levels above the port, which the
    // later check shows was not made.
    CKVIORegistry* sneaky = m_model("LPT", "..\\..\\Q80");
    ASSERT_NE(sneaky, nullptr);
    EXPECT_TRUE(sneaky->WriteDWord("EnableSafeMode", 2));
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvane\\IO Utilities\\LPT\\.._.._Q80", 0, KEY_READ, &key),
        ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvane\\Q80", 0, KEY_READ, &key), ERROR_SUCCESS);
    // An empty or null name gives no object, and neither does a second argument of 1 for the port.
    EXPECT_EQ(m_model("LPT", ""), nullptr);
    EXPECT_EQ(m_model(nullptr, "KV QUILLMARK Q30"), nullptr);
    EXPECT_EQ(m_port("", 0), nullptr);
    EXPECT_EQ(m_port("LPT", 1), nullptr);
}

}  // namespace
