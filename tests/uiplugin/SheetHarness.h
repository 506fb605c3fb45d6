#pragma once
#include "driverui/GNTPrinterInterface.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/device/GMedia.h"
#include "engine/device/GMediaPool.h"
#include "engine/foundation/ClassIDs.h"
#include "platform/spooler/Winspool.h"
#include "platform/text/TextConversion.h"
#include "tests/driverui/DriverObjectHarness.h"
#include "uiplugin/sheet/GSettingsAccess.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/GUIResources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace kv::test {

// Removes and deletes every object with the key under the node.
inline void dropAllKeys(MPersistentObject* node, int32_t key)
{
    while (MPersistentObject* gone = node->removeByKey(key))
        delete gone;
}

// The printer "Quill One" of the simulated spooler opened, its driver object
// and a settings tree the test holds as the host would: the printer's
// defaults. Whoever replaces the tree leaves the new one in m_settings.
class PrinterSettingsHarness : public DriverObjectHarness {
protected:
    void SetUp() override
    {
        DriverObjectHarness::SetUp();
        if (HasFatalFailure()) return;
        m_printer = open(kPrinter, PRINTER_ALL_ACCESS);
        ASSERT_NE(m_printer, nullptr);
        m_driver = acquire(m_printer, m_handle);
        ASSERT_NE(m_driver, nullptr);
        m_settings = m_driver->defaultSettings();
        ASSERT_NE(m_settings, nullptr);
    }

    void TearDown() override
    {
        delete m_settings;
        if (m_driver) (void)m_server->release(m_handle);
        if (m_printer) ClosePrinter(m_printer);
        DriverObjectHarness::TearDown();
    }

    HANDLE m_printer = nullptr;
    uint32_t m_handle = 0;
    GNTPrinterInterface* m_driver = nullptr;
    GAttributeComposite* m_settings = nullptr;
};

// A sheet model over the printer's settings tree.
class SheetHarness : public PrinterSettingsHarness {
protected:
    void SetUp() override
    {
        PrinterSettingsHarness::SetUp();
        if (HasFatalFailure()) return;
        m_model = std::make_unique<GSheetModel>(*m_driver, &m_settings, m_sheetFlags);
    }

    void TearDown() override
    {
        m_model.reset();
        PrinterSettingsHarness::TearDown();
    }

    // Sets the value in the settings tree without a record, adding it where
    // the tree keeps the key when missing.
    void put(int32_t key, int16_t value)
    {
        GSettingsAccess place = m_model->settingsOf(key);
        if (auto* found = place.findValueAttribute(key))
            found->setValue(value);
        else
            place.node()->insert(new GValueAttribute(value, key));
    }

    // Puts the string in place of every one of the key, where the settings
    // tree keeps it, without a record.
    void placeString(int32_t key, const char* text)
    {
        dropAllKeys(m_settings, key);
        m_model->settingsOf(key).node()->insert(new GStringAttribute(text, key));
    }

    // The resource library built at `built`, as the plug-in loads it: by its
    // name, from the driver folder.
    std::string ResourceLibraryPath(const std::filesystem::path& built) const
    {
        return (m_driverDirectory / built.filename()).string();
    }
    void LoadResourceLibrary(const std::filesystem::path& built)
    {
        ASSERT_EQ(
            GUIResources::loadResourceLibrary(RWWString(kv::platform::utf8ToUtf16(ResourceLibraryPath(built)))), 1);
    }

    // Drops the printer's booklet table and adds to its media pool, where
    // missing, two big sheets (5000 by 7000) of codes 21 and 22 at 600 dpi.
    void OfferBigSheetsWithoutBookletTable()
    {
        MPersistentObject* configuration = m_model->configurationAccess().node();
        ASSERT_NE(configuration, nullptr);
        delete configuration->removeByKey(eAttr_BookletTable);
        auto* pool = static_cast<GMediaPool*>(
            GSettingsAccess(m_model.get(), configuration).findAttribute(eAttr_MediaPool, ClassID::GMediaPool));
        ASSERT_NE(pool, nullptr);
        for (int16_t code : {21, 22})
            if (!pool->findMedia(code, 0, 600))
                pool->insert(new GMedia("big", GPoint(5000, 7000), GPoint(5000, 7000), GPoint(0, 0), 0, code, 600, 600,
                    190, 0, nullptr, nullptr));
    }

    // The value where the settings tree keeps the key.
    int32_t read(int32_t key)
    {
        int32_t value = -12345;
        m_model->settingsOf(key).getValue(key, value);
        return value;
    }

    uint32_t m_sheetFlags = 0;
    std::unique_ptr<GSheetModel> m_model;
};

}  // namespace kv::test
