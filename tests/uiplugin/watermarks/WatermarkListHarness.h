/*
 * Gives the watermark tests a definition list that starts empty, with short ways to fill it and to
 * read names, texts and numbers back. SetUp() takes the list from the sheet model, or inserts one
 * into the settings, and keeps it in m_list, on which the list helpers work. The readers find a
 * child by its key and check its class, and return a marker when it does not fit, so a wrong tree
 * shows up as a failed comparison.
 */
#pragma once
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "tests/uiplugin/ResourceSheetHarness.h"
#include "uiplugin/sheet/GSheetModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv::test {

// The resource sheet harness with the settings' watermark list, emptied,
// and helpers to fill it and read it back.
class WatermarkListHarness : public ResourceSheetHarness {
protected:
    void SetUp() override
    {
        ResourceSheetHarness::SetUp();
        // A fatal failure in the base class returns only from its own SetUp(), so it is checked
        // before m_model is used.
        if (HasFatalFailure()) return;
        m_list = m_model->watermarkList();
        if (!m_list) {
            m_list = new GAttributeComposite(eAttr_WatermarkList);
            m_settings->insert(m_list);
        }
        m_list->clear();
    }

    // The document's watermark by name and the pages it goes on.
    void select(const std::string& name, int16_t mode)
    {
        putText(eAttr_WatermarkName, name);
        put(eAttr_WatermarkPages, mode);
    }

    void putText(int32_t key, const std::string& text) { placeString(key, text.c_str()); }

    std::string selected()
    {
        RWCString name;
        EXPECT_EQ(m_model->settingsOf(eAttr_WatermarkName).getString(eAttr_WatermarkName, name), 1);
        return name.str();
    }

    static std::string text(const MPersistentObject* definition, int32_t key)
    {
        // The cast gives null both for a missing child and for one of another class, so
        // "<missing>" covers the two cases.
        const auto* found = dynamic_cast<const GStringAttribute*>(definition->findByKey(key));
        return found ? found->value().str() : "<missing>";
    }
    static int value(const MPersistentObject* definition, int32_t key)
    {
        const auto* found = dynamic_cast<const GValueAttribute*>(definition->findByKey(key));
        return found ? found->value() : -12345;
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> all;
        for (uint32_t i = 0; i < m_list->entries(); ++i)
            all.push_back(text(m_list->childAt(i), eAttr_WatermarkDefinitionName));
        return all;
    }

    int uiValue(int32_t key)
    {
        // Set beforehand so that a key without a value is recognised by the number left in place.
        int32_t value = -12345;
        m_model->uiState().getValue(key, value);
        return value;
    }

    // A named definition in the plug-in's shape, appended to the list.
    void addDefinition(const std::string& name)
    {
        // The numbers are all 0, and values 393 and 394 are not inserted, so value() gives -12345
        // for these two.
        auto* definition = new GAttributeComposite(eAttr_Key380);
        definition->insert(new GStringAttribute(name.c_str(), eAttr_WatermarkDefinitionName));
        definition->insert(new GStringAttribute(name.c_str(), eAttr_WatermarkText));
        definition->insert(new GStringAttribute("Arial", eAttr_WatermarkFont));
        for (int32_t key : {eAttr_WatermarkCharSet, eAttr_WatermarkFontStyle, eAttr_WatermarkValue390,
                 eAttr_WatermarkShade, eAttr_WatermarkRed, eAttr_WatermarkGreen, eAttr_WatermarkBlue})
            definition->insert(new GValueAttribute(0, key));
        m_list->insert(definition);
    }

    // The settings' tree holds the list; after a revert a test has to fetch this pointer again.
    GAttributeComposite* m_list = nullptr;
};

}  // namespace kv::test
