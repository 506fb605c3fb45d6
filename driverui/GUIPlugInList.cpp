/*
 * Loads the plug-ins a device model names and drives them as a group over one shared context.
 * Pages are built in two passes: plug-ins first count while the context has no page array, then
 * fill the array allocated from the total. The settings calls go to each plug-in in list order.
 * m_destroyed runs parallel to m_plugIns and records who has already been told to free its data.
 * destroy ends the cycle by calling the remaining plug-ins, freeing the pages and unloading the
 * libraries.
 */
#include "driverui/GUIPlugInList.h"

#include "driverui/GUIPlugIn.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/device/GPeripheral.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/foundation/MPersistentComposite.h"

#include <algorithm>

namespace {

// The names in a plug-in list, a composite of string attributes.
std::vector<RWWString> plugInNames(const MPersistentObject* deviceModel)
{
    std::vector<RWWString> names;
    if (deviceModel == nullptr) return names;
    // In the model itself, or in its printer's configuration.
    const MPersistentObject* list = deviceModel->findByKey(eAttr_UiPluginList);
    if (list == nullptr) {
        const auto* printer = dynamic_cast<const GPeripheral*>(deviceModel->findByKey(eAttr_Printer));
        const GConfiguration* config = printer != nullptr ? printer->configuration() : nullptr;
        list = config != nullptr ? config->findByKey(eAttr_UiPluginList) : nullptr;
    }
    const GCountedPtrVector* children = nullptr;
    // Either composite type can hold the list; anything else gives no names. Children that are not
    // string attributes are skipped.
    if (const auto* attributes = dynamic_cast<const GAttributeComposite*>(list))
        children = &attributes->children();
    else if (const auto* composite = dynamic_cast<const MPersistentComposite*>(list))
        children = &composite->children();
    if (children == nullptr) return names;
    for (uint32_t i = 0; i < children->length(); ++i) {
        if (const auto* text = dynamic_cast<const GStringAttribute*>(children->at(i).get()))
            names.emplace_back(text->value().data(), RWWString::multiByte);
    }
    return names;
}

}  // namespace

GUIPlugInList::GUIPlugInList() = default;

GUIPlugInList::~GUIPlugInList() { clear(); }

int GUIPlugInList::load(UI_PLUGIN_CONTEXT* context)
{
    clear();
    if (context == nullptr) return 0;
    for (const RWWString& name : plugInNames(context->pDeviceModel)) {
        auto plugIn = std::make_unique<GUIPlugIn>(name);
        // A plug-in that did not bind is dropped here, so the list holds only usable ones and one
        // bad name does not stop the others.
        if (plugIn->isBound()) m_plugIns.push_back(std::move(plugIn));
    }
    m_destroyed.assign(m_plugIns.size(), false);
    return count();
}

void GUIPlugInList::loadWhenEmpty(UI_PLUGIN_CONTEXT* context)
{
    // When no plug-in could be bound the list stays empty, and the next call searches the model
    // again.
    if (m_plugIns.empty()) load(context);
}

// Expects a context without pages, since the old array pointer is overwritten. Each record's
// lParam owns its page structure; freePages deletes through it, so plug-ins must leave lParam as
// it is.
void GUIPlugInList::allocatePages(UI_PLUGIN_CONTEXT* context, uint16_t count)
{
    context->cPages = count;
    context->pPages = new PROPSHEETPAGEW[count] {};
    for (uint16_t i = 0; i < count; ++i) {
        context->pPages[i].dwSize = sizeof(PROPSHEETPAGEW);
        auto* page = new UI_PLUGIN_PAGE {};
        page->cbSize = sizeof(UI_PLUGIN_PAGE);
        page->pContext = context;
        context->pPages[i].lParam = reinterpret_cast<LPARAM>(page);
    }
}

void GUIPlugInList::freePages(UI_PLUGIN_CONTEXT* context)
{
    if (context == nullptr || context->pPages == nullptr) return;
    for (uint16_t i = 0; i < context->cPages; ++i)
        delete reinterpret_cast<UI_PLUGIN_PAGE*>(context->pPages[i].lParam);
    delete[] context->pPages;
    context->pPages = nullptr;
    context->cPages = 0;
}

uint16_t GUIPlugInList::buildPages(UI_PLUGIN_CONTEXT* context)
{
    if (context == nullptr) return 0;
    loadWhenEmpty(context);
    // Count pass: the answers are signed 16-bit page counts; a negative one
    // asks for nothing.
    std::vector<int32_t> counted(m_plugIns.size(), 0);
    int32_t total = 0;
    // A null page array marks the count pass. If a plug-in sets the array itself, the pass stops
    // and the build answers 0.
    for (size_t i = 0; i < m_plugIns.size() && context->pPages == nullptr; ++i) {
        counted[i] = std::max<int32_t>(0, static_cast<int16_t>(m_plugIns[i]->initialize(context, 0)));
        total += counted[i];
    }
    if (total <= 0 || total > UINT16_MAX || context->pPages != nullptr) return 0;
    allocatePages(context, static_cast<uint16_t>(total));
    // Fill pass. A plug-in is held to what it counted: one that filled more
    // took records of the plug-ins after it, and the last of those would
    // write past the array.
    int32_t index = 0;
    // Each plug-in starts at the first record not yet taken. With counts 2 and 1 the total is 3:
    // the first fills from 0, the second from 2, and the result is 3. If the first claims 3 it is
    // destroyed, index stays 0 and the second starts at 0.
    for (size_t i = 0; i < m_plugIns.size(); ++i) {
        const int32_t filled = static_cast<int16_t>(m_plugIns[i]->initialize(context, static_cast<uint16_t>(index)));
        if (filled <= 0) continue;
        if (filled > counted[i] || index + filled > total) {
            m_plugIns[i]->destroy(context);
            // Keeps the later destroy from calling this plug-in a second time.
            m_destroyed[i] = true;
            continue;
        }
        index += filled;
    }
    // May be less than cPages, which keeps the allocated size so that freePages reaches all
    // records.
    return static_cast<uint16_t>(index);
}

uint16_t GUIPlugInList::buildSinglePage(UI_PLUGIN_CONTEXT* context, uint16_t pageIndex)
{
    if (context == nullptr || context->pPages != nullptr) return 0;
    loadWhenEmpty(context);
    // Only the first plug-in in the list is asked for the single page.
    if (m_plugIns.empty()) return 0;
    allocatePages(context, 1);
    // A plug-in has only the one record to fill, whatever it answers.
    return m_plugIns.front()->initialize(context, pageIndex) > 0 ? 1 : 0;
}

uint16_t GUIPlugInList::configToSettings(UI_PLUGIN_CONTEXT* context)
{
    loadWhenEmpty(context);
    uint16_t last = 0;
    for (const auto& plugIn : m_plugIns) {
        // All plug-ins are called, and the last non-zero answer wins: 3, 0, 5 gives 5, while 3, 0
        // gives 3.
        if (const uint16_t answer = plugIn->configToSettings(context); answer != 0) last = answer;
    }
    return last;
}

uint16_t GUIPlugInList::settingsToConfig(UI_PLUGIN_CONTEXT* context)
{
    loadWhenEmpty(context);
    uint16_t last = 0;
    for (const auto& plugIn : m_plugIns) {
        // Zero answers do not replace an earlier one, as in configToSettings.
        if (const uint16_t answer = plugIn->settingsToConfig(context); answer != 0) last = answer;
    }
    return last;
}

void GUIPlugInList::destroy(UI_PLUGIN_CONTEXT* context)
{
    if (context == nullptr) return;
    // The plug-ins go first because they may still use their pages and need their libraries
    // loaded; clear unloads those at the end.
    for (size_t i = 0; i < m_plugIns.size(); ++i) {
        if (!m_destroyed[i]) m_plugIns[i]->destroy(context);
        m_destroyed[i] = true;
    }
    context->pPlugInData = nullptr;
    freePages(context);
    clear();
}

void GUIPlugInList::clear()
{
    // Deleting the plug-ins frees their libraries. Both vectors are emptied together so that their
    // indexes keep matching.
    m_plugIns.clear();
    m_destroyed.clear();
}
