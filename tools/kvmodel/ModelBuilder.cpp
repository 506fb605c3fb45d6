/*
 * Turns a parsed model description into the tree of engine objects that a driver data file holds,
 * and writes such a tree to bytes. One builder goes over the sections in file order; a section
 * either keeps a part for the end or inserts an object under places that exist by then. The
 * section handlers share a table of named places and a set of taken slots, which catch unknown
 * paths and duplicates. After the last section the builder checks that the required ones came,
 * joins the kept parts and hands the tree to the caller. The first mistake throws and ends the
 * build.
 */
#include "tools/kvmodel/ModelBuilder.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GColorSmartAttribute.h"
#include "engine/attributes/GDisplayStringAttribute.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValue32Attribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/device/GBin.h"
#include "engine/device/GMedia.h"
#include "engine/device/GMediaPool.h"
#include "engine/device/GPJL.h"
#include "engine/device/GPaperHandlingDevice.h"
#include "engine/device/GPeripheralComposite.h"
#include "engine/device/GPrinter.h"
#include "engine/device/GTray.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GCapabilities.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/GPoint.h"
#include "engine/foundation/GResourceMapping.h"
#include "engine/foundation/GResourceMappingList.h"
#include "engine/foundation/GSelectionString.h"
#include "engine/foundation/MAssociationList.h"
#include "engine/foundation/MPersistentAssociation.h"
#include "engine/foundation/MPersistentComposite.h"
#include "engine/pdl/GPdlGenerator.h"
#include "platform/rw/RWFactory.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWbostream.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

namespace kvmodel {

namespace {

// Resource identifier of a mapping that names no user-interface string.
constexpr uint32_t kNoResource = 0x0FFFFFFF;

// The devices a model may put ahead of its printer.
const std::set<RWClassID> kPageFilterClasses = {ClassID::GNupFilter, ClassID::GWatermarkFilter,
    ClassID::GFitToSizeFilter, ClassID::GScalePageFilter, ClassID::GColorSmartFilter, ClassID::GEmulateMarginsFilter,
    ClassID::GBackCoverFilter, ClassID::GReverseFilter, ClassID::GBookletFilter, ClassID::GManualDuplexFilter};

// The three places a path starts from: the own configuration of the
// printer, of the PJL writer and of the generator.
constexpr std::array<const char*, 3> kOwners = {"printer", "pjl", "generator"};

// One component of a path: an attribute key and an optional label that
// tells apart siblings with the same key ("Resolution#600").
struct Slot {
    int32_t key = 0;
    // Serves lookups, duplicate checks and messages during the build; the objects made get the key
    // alone.
    std::string label;

    // The key's number is used, so a key written with or without its prefix names the same slot.
    // Key 12 with label 600 gives "12#600", without a label "12#".
    std::string text() const { return std::to_string(key) + "#" + label; }
};

// The serial counter restarts at 1 for a build and goes on past the highest
// number handed out before it, so no object of the process shares a number.
class SerialNumbersFromOne {
public:
    // The old value has to be read before the reset, since the destructor compares with it.
    SerialNumbersFromOne() : m_before(MPersistentObject::serialCounter()) { MPersistentObject::setSerialCounter(1); }
    // Runs after a throw as well. With 50 before the build, a build that ends at 30 puts the
    // counter back to 50, and one that ends at 80 leaves it at 80.
    ~SerialNumbersFromOne()
    {
        MPersistentObject::setSerialCounter(std::max(m_before, MPersistentObject::serialCounter()));
    }
    // A copy would set the process-wide counter once more when it is destroyed.
    SerialNumbersFromOne(const SerialNumbersFromOne&) = delete;
    SerialNumbersFromOne& operator=(const SerialNumbersFromOne&) = delete;

private:
    uint32_t m_before;
};

// Holds the state of one build. build() moves the kept parts out into the tree, so a builder
// serves for a single call. Until then unique pointers own those parts, while the place table and
// the taken set hold bare pointers to containers.
class Builder {
public:
    // Keeps a reference, so the model must outlive the builder.
    explicit Builder(const ModelFile& model) : m_model(model) { }

    std::unique_ptr<MPersistentComposite> build();

private:
    // Puts the description's file name and the given line into the error. As it does not return,
    // callers need no branch or value after it.
    [[noreturn]] void fail(int line, const std::string& message) const
    {
        throw Error(located(m_model.file, line, message));
    }

    // Section kinds.
    void modelSection(const Section& section);
    void pjlSection(const Section& section);
    void generatorSection(const Section& section);
    void configurationSection(const Section& section);
    void groupSection(const Section& section);
    void mapSection(const Section& section);
    void mediaPoolSection(const Section& section);
    void deviceSection(const Section& section);
    void mappingsSection(const Section& section);
    void pageFiltersSection(const Section& section);

    // Values of entries.
    int64_t number(const Token& token, int64_t minimum, int64_t maximum) const;
    std::string text(const Token& token) const;
    bool yesNo(const Token& token) const;
    void expectValues(const Entry& entry, size_t minimum, size_t maximum) const;
    Slot slot(const std::string& component, int line) const;
    std::unique_ptr<MPersistentObject> attribute(const Entry& entry, const Slot& slot) const;
    std::unique_ptr<MPersistentObject> mapValue(const Entry& entry, int16_t code) const;

    // Places: the containers that paths name.
    MPersistentObject* place(const Token& path) const;
    std::pair<MPersistentObject*, Slot> parentOf(const Token& path) const;
    std::string canonical(const Token& path) const;
    // Checks that each parent takes the object under its slot, then inserts
    // it into all of them; the parents share it.
    void insertShared(std::unique_ptr<MPersistentObject> object, const std::vector<MPersistentObject*>& parents,
        const Slot& slot, int line);
    // The parents and the common slot of a section's paths.
    std::pair<std::vector<MPersistentObject*>, Slot> targets(const Section& section);
    void registerPaths(const Section& section, MPersistentObject* object);
    void addAttributes(const Section& section, MPersistentObject* target, const std::set<std::string>& skip);
    void noSecondSection(const Section& section, bool seen) const;

    const ModelFile& m_model;
    // One for each owner, in the order of kOwners. build() takes them out by index, so the two
    // orders must stay in step.
    std::array<std::unique_ptr<GConfiguration>, kOwners.size()> m_configurations;
    // Canonical path to the container it names, not owned. Several paths may lead to one shared
    // group.
    std::map<std::string, MPersistentObject*> m_places;
    // The filled slots of each container. The container's address is part of the entry, so a
    // duplicate is found even when a shared group is reached through another of its paths.
    std::set<std::pair<const MPersistentObject*, std::string>> m_taken;

    // Set once [model] was read, which is also how a second one is noticed.
    std::optional<std::string> m_modelName;
    int32_t m_mode = 2;
    std::vector<std::string> m_plugIns;  // the UI plug-ins' module names, in order
    // A [pjl] section may leave the name out, so the name cannot tell whether the section was
    // seen.
    bool m_sawPjl = false;
    std::string m_pjlName;
    std::unique_ptr<GPdlGenerator> m_generator;
    std::map<int32_t, std::unique_ptr<GResourceMappingList>> m_mappings;
    // An empty [page-filters] section adds no filter, so the vector cannot tell that it was read.
    bool m_sawPageFilters = false;
    std::vector<std::unique_ptr<GPeripheral>> m_pageFilters;
};

// Handles the sections in one pass, so a path can name only what an earlier section made. Then it
// checks for the required sections and assembles the tree from the inside out, passing each kept
// part to its parent.
std::unique_ptr<MPersistentComposite> Builder::build()
{
    // The owners must be in the place table before the first section, since each path starts from
    // one of them.
    for (size_t i = 0; i < kOwners.size(); ++i) {
        m_configurations[i] = std::make_unique<GConfiguration>(eAttr_Configuration);
        m_places[kOwners[i]] = m_configurations[i].get();
    }
    for (const Section& section : m_model.sections) {
        const std::string& kind = section.kind;
        if (kind == "model") {
            modelSection(section);
        } else if (kind == "pjl") {
            pjlSection(section);
        } else if (kind == "generator") {
            generatorSection(section);
        } else if (kind == "configuration") {
            configurationSection(section);
        } else if (kind == "group") {
            groupSection(section);
        } else if (kind == "map") {
            mapSection(section);
        } else if (kind == "media-pool") {
            mediaPoolSection(section);
        } else if (kind == "device") {
            deviceSection(section);
        } else if (kind == "mappings") {
            mappingsSection(section);
        } else if (kind == "page-filters") {
            pageFiltersSection(section);
        } else {
            // Fails instead of skipping, so a misspelt section cannot drop out of the model
            // unnoticed.
            fail(section.line, "unknown section kind \"" + kind + "\"");
        }
    }
    // An absent section has no line to point at, so the message carries the file name alone. The
    // custom form mappings are optional and not asked for.
    const auto missing = [&](const char* what) { throw Error(m_model.file + ": no " + what + " section"); };
    if (!m_modelName) missing("[model]");
    if (!m_generator) missing("[generator]");
    if (!m_mappings.contains(eAttr_ResourceMappings)) missing("[mappings ResourceMappings]");
    if (!m_mappings.contains(eAttr_DriverStoredObject)) missing("[mappings DriverStoredObject]");

    // Each peripheral's own configuration; the configuration it reports is
    // rebuilt from its own and its links' ones.
    auto* pjl = new GPJL(
        RWCString(m_pjlName), nullptr, nullptr, eAttr_PjlChain, eAttr_AddOnList, 4, GPeripheral::eAddOnMode_Off);
    // Index 1 is "pjl" in kOwners and 2 is "generator". The PJL writer is made even without a
    // [pjl] section, then with an empty name.
    pjl->setConfiguration(m_configurations[1].release());
    m_generator->setConfiguration(m_configurations[2].release());
    auto* printer = new GPrinter(RWCString(*m_modelName), nullptr, nullptr, eAttr_Printer);
    // The plug-in list lies in the printer's configuration, where a search
    // of the device model finds it.
    if (!m_plugIns.empty()) {
        auto* plugIns = new GAttributeComposite(eAttr_UiPluginList);
        for (const std::string& name : m_plugIns)
            plugIns->insert(new GStringAttribute(name.c_str(), 0));
        // Has to happen before the printer takes the configuration, because that release leaves
        // the pointer null.
        m_configurations[0]->insert(plugIns);
    }
    printer->setConfiguration(m_configurations[0].release());
    printer->setMode(m_mode);
    printer->insert(pjl);
    printer->insert(m_generator.release());
    auto* deviceModel = new GPeripheralComposite;
    deviceModel->setKey(eAttr_DeviceModel);
    deviceModel->setName(RWCString(*m_modelName));
    // Every command reaches the printer through the page filters, in order.
    for (auto& filter : m_pageFilters)
        deviceModel->insert(filter.release());
    deviceModel->insert(printer);
    if (!m_plugIns.empty()) {
        // A second list with objects of its own, so the device model and the printer's
        // configuration share none of them.
        auto* plugIns = new GAttributeComposite(eAttr_UiPluginList);
        for (const std::string& name : m_plugIns)
            plugIns->insert(new GStringAttribute(name.c_str(), 0));
        deviceModel->insert(plugIns);
    }

    auto root = std::make_unique<MPersistentComposite>();
    root->insert(deviceModel);
    // The order under the root is fixed, whatever the order of the sections. A list the model does
    // not give is left out.
    for (const int32_t key : {eAttr_ResourceMappings, eAttr_DriverStoredObject, eAttr_CustomFormMappings}) {
        if (auto found = m_mappings.find(key); found != m_mappings.end()) root->insert(found->second.release());
    }
    return root;
}

// Guards the kinds that may occur once and name no places. The caller says whether one was seen,
// so it must ask before it sets its own mark.
void Builder::noSecondSection(const Section& section, bool seen) const
{
    if (seen) fail(section.line, "a second [" + section.kind + "] section");
    if (!section.arguments.empty()) fail(section.line, "[" + section.kind + "] takes no arguments");
}

void Builder::modelSection(const Section& section)
{
    noSecondSection(section, m_modelName.has_value());
    std::set<std::string> seen;
    for (const Entry& entry : section.entries) {
        // Entry names are compared, so a second "plugins" line is refused too instead of adding to
        // the first.
        if (!seen.insert(entry.name).second) fail(entry.line, "a second \"" + entry.name + "\"");
        if (entry.name == "plugins") {
            expectValues(entry, 1, 16);
            for (const Token& value : entry.values) {
                const std::string name = text(value);
                // A bare module name: the driver interface loads it from its
                // driver directory only.
                if (name.empty() || name.find_first_of("/\\:") != std::string::npos ||
                    name.find("..") != std::string::npos)
                    fail(entry.line, "a plug-in is named by a bare module name, not \"" + name + "\"");
                m_plugIns.push_back(name);
            }
            continue;
        }
        expectValues(entry, 1, 1);
        if (entry.name == "name")
            m_modelName = text(entry.values[0]);
        else if (entry.name == "mode")
            m_mode = static_cast<int32_t>(number(entry.values[0], INT32_MIN, INT32_MAX));
        else
            fail(entry.line, "unknown entry \"" + entry.name + "\" in [model]");
    }
    // Checked after the loop because the entries may come in any order. build() takes a set name
    // as the sign that [model] was read.
    if (!m_modelName || m_modelName->empty()) fail(section.line, "[model] needs a name");
}

void Builder::pjlSection(const Section& section)
{
    noSecondSection(section, m_sawPjl);
    m_sawPjl = true;
    for (const Entry& entry : section.entries) {
        if (entry.name != "name") fail(entry.line, "unknown entry \"" + entry.name + "\" in [pjl]");
        expectValues(entry, 1, 1);
        m_pjlName = text(entry.values[0]);
    }
}

// Gathers both entries, makes the generator by its class name through the factory and keeps it
// until build() puts it into the printer.
void Builder::generatorSection(const Section& section)
{
    noSecondSection(section, m_generator != nullptr);
    std::optional<std::string> name;
    // Points into the section, so that a fault found after the loop can still be reported at the
    // line of the class.
    const Entry* classEntry = nullptr;
    for (const Entry& entry : section.entries) {
        expectValues(entry, 1, 1);
        // The first two branches take an entry only when it is new; a repeated one falls through
        // to the branch that reports it.
        if (entry.name == "class" && classEntry == nullptr)
            classEntry = &entry;
        else if (entry.name == "name" && !name)
            name = text(entry.values[0]);
        else if (entry.name == "class" || entry.name == "name")
            fail(entry.line, "a second \"" + entry.name + "\"");
        else
            fail(entry.line, "unknown entry \"" + entry.name + "\" in [generator]");
    }
    if (classEntry == nullptr) fail(section.line, "[generator] needs a class");
    if (!name || name->empty()) fail(section.line, "[generator] needs a name (the printer language)");
    const std::string className = text(classEntry->values[0]);
    // The unique pointer owns the object during the checks, so an object of the wrong class is
    // freed when fail throws.
    std::unique_ptr<RWCollectable> made(getRWFactory()->create(RWStringID(className)));
    if (made == nullptr) fail(classEntry->line, "unknown class \"" + className + "\"");
    // Both the C++ type and the engine's own class identifier must agree before the object is used
    // as a generator.
    auto* generator = dynamic_cast<GPdlGenerator*>(made.get());
    if (generator == nullptr || !generator->isKindOf(ClassID::GPdlGenerator))
        fail(classEntry->line, "\"" + className + "\" is not a page description generator");
    (void)made.release();
    // The factory's pointer was released just before, so the generator has one owner at a time.
    m_generator.reset(generator);
    m_generator->setKey(eAttr_GeneratorChain);
    m_generator->setName(RWCString(*name));
}

void Builder::pageFiltersSection(const Section& section)
{
    noSecondSection(section, m_sawPageFilters);
    m_sawPageFilters = true;
    std::set<std::string> seen;
    for (const Entry& entry : section.entries) {
        if (entry.name != "filter") fail(entry.line, "unknown entry \"" + entry.name + "\" in [page-filters]");
        expectValues(entry, 1, 1);
        const std::string className = text(entry.values[0]);
        if (!seen.insert(className).second) fail(entry.line, "\"" + className + "\" is listed twice");
        std::unique_ptr<RWCollectable> made(getRWFactory()->create(RWStringID(className)));
        // Casting a null pointer gives null, so an unknown class name and a class of the wrong
        // type end in the same message.
        auto* filter = dynamic_cast<GPeripheral*>(made.get());
        // isA answers the exact class, so a class derived from a listed one passes only if it is
        // listed itself.
        if (filter == nullptr || !kPageFilterClasses.contains(filter->isA()))
            fail(entry.line, "\"" + className + "\" is not a page filter");
        (void)made.release();
        filter->setName(RWCString(className));
        m_pageFilters.emplace_back(filter);
    }
}

// Each place gets attribute objects of its own here, unlike [group], whose paths share one object.
void Builder::configurationSection(const Section& section)
{
    if (section.arguments.empty()) fail(section.line, "[configuration] names the places its entries go to");
    for (const Token& path : section.arguments)
        addAttributes(section, place(path), {});
}

// Makes an empty composite, fills it from the entries, then inserts it under each parent and
// registers its paths. The parents are looked up first and registration comes last, so a group
// cannot lie inside itself, while later sections can reach into it.
void Builder::groupSection(const Section& section)
{
    auto [parents, where] = targets(section);
    std::string className = "GAttributeComposite";
    int classLine = section.line;
    bool named = false;
    // The composite must exist before attributes can go into it, so this first pass looks for the
    // class alone; "class" may then stand on any line of the section.
    for (const Entry& entry : section.entries) {
        if (entry.name != "class") continue;
        if (named) fail(entry.line, "a second \"class\"");
        expectValues(entry, 1, 1);
        className = text(entry.values[0]);
        classLine = entry.line;
        named = true;
    }
    std::unique_ptr<RWCollectable> made(getRWFactory()->create(RWStringID(className)));
    auto* group = dynamic_cast<MPersistentObject*>(made.get());
    if (group == nullptr || !group->isComposite())
        fail(classLine, "\"" + className + "\" is not a registered composite class");
    (void)made.release();
    std::unique_ptr<MPersistentObject> owned(group);
    group->setKey(where.key);
    // The class entry was used above; left in, it would be looked up as an attribute key.
    addAttributes(section, group, {"class"});
    insertShared(std::move(owned), parents, where, section.line);
    registerPaths(section, group);
}

// Builds one list of code and value pairs. An entry's name is the code itself and goes through
// number(), so 16 and 0x10 are one code and the later of the two is refused.
void Builder::mapSection(const Section& section)
{
    auto [parents, where] = targets(section);
    auto list = std::make_unique<MAssociationList>(where.key);
    std::set<int16_t> codes;
    for (const Entry& entry : section.entries) {
        const auto code = static_cast<int16_t>(number({entry.name, false, entry.line}, INT16_MIN, INT16_MAX));
        if (!codes.insert(code).second) fail(entry.line, "a second entry for " + entry.name);
        // mapValue can throw, so the value is made and owned before the association that takes it
        // over is allocated.
        std::unique_ptr<MPersistentObject> value = mapValue(entry, code);
        list->addAssociation(new MPersistentAssociation(new GValueAttribute(code, 0), value.release(), 0));
    }
    insertShared(std::move(list), parents, where, section.line);
}

// Collects and checks the entries first, then makes one medium for each combination: two
// resolutions, two rotations and three forms give 2 * 2 * 3 = 12 media.
void Builder::mediaPoolSection(const Section& section)
{
    auto [parents, where] = targets(section);
    std::vector<uint16_t> resolutions;
    // Used when there is no rotations entry; such an entry replaces both values instead of adding
    // to them.
    std::vector<int32_t> rotations = {0, 90};
    std::array<int64_t, 4> margins = {0, 0, 0, 0};  // left, top, right, bottom
    struct Form {
        int16_t code;
        std::string name;
        int64_t width;
        int64_t height;
        int line;
    };
    std::vector<Form> forms;
    std::set<std::string> seen;
    for (const Entry& entry : section.entries) {
        if (entry.name != "form" && !seen.insert(entry.name).second)
            fail(entry.line, "a second \"" + entry.name + "\"");
        if (entry.name == "resolutions") {
            expectValues(entry, 1, 8);
            for (const Token& value : entry.values)
                resolutions.push_back(static_cast<uint16_t>(number(value, 1, 9600)));
        } else if (entry.name == "rotations") {
            expectValues(entry, 1, 4);
            rotations.clear();
            for (const Token& value : entry.values) {
                const auto angle = static_cast<int32_t>(number(value, 0, 270));
                if (angle % 90 != 0) fail(entry.line, "a rotation is 0, 90, 180 or 270");
                rotations.push_back(angle);
            }
        } else if (entry.name == "margins") {
            expectValues(entry, 4, 4);
            for (size_t i = 0; i < 4; ++i)
                margins[i] = number(entry.values[i], 0, INT16_MAX);
        } else if (entry.name == "form") {
            expectValues(entry, 4, 4);
            const auto code = static_cast<int16_t>(number(entry.values[0], 0, 17385));
            // number() lets 0 to 17385 through; this cuts the gap from 16384 to 17383 out of it.
            if (code >= 0x4000 && code < 17384)
                fail(entry.line, "form codes are 0 to 16383, or 17384 and 17385 for the custom size limits");
            forms.push_back({code, text(entry.values[1]), number(entry.values[2], 1, INT16_MAX),
                number(entry.values[3], 1, INT16_MAX), entry.line});
        } else {
            fail(entry.line, "unknown entry \"" + entry.name + "\" in [media-pool]");
        }
    }
    if (resolutions.empty()) fail(section.line, "[media-pool] needs resolutions");
    if (forms.empty()) fail(section.line, "[media-pool] holds no form");
    std::set<int16_t> codes;
    // Waits for the end of the section, because the margins may come after the forms they are
    // checked against.
    for (const Form& form : forms) {
        if (!codes.insert(form.code).second) fail(form.line, "a second form " + std::to_string(form.code));
        // Margins that meet are refused as well: 150 + 150 on a width of 300 leaves no dot.
        // Portrait measures are enough for the test, since turning moves each pair of margins
        // together with its side.
        if (margins[0] + margins[2] >= form.width || margins[1] + margins[3] >= form.height)
            fail(form.line, "the margins leave nothing of \"" + form.name + "\" to print on");
    }

    // Sizes are given at the first resolution; a landscape form is turned
    // counter-clockwise, so its left margin is the portrait's top one.
    auto pool = std::make_unique<GMediaPool>(where.key);
    // At least 1, as number() checked it, so it can serve as the divisor below.
    const int64_t base = resolutions.front();
    for (const uint16_t resolution : resolutions) {
        // Multiplies before dividing and drops the fraction: 4961 dots given at 600 become 4961 *
        // 300 / 600 = 2480 at 300.
        const auto dots = [&](int64_t value) { return static_cast<int16_t>(value * resolution / base); };
        for (const int32_t rotation : rotations) {
            // Quarter turns, 0 to 3. An odd number swaps width and height, and each turn shifts
            // the margins by one side: portrait margins 10 20 30 40 become 20 30 40 10 at 90
            // degrees.
            const size_t turn = static_cast<size_t>(rotation / 90);
            const bool across = turn % 2 == 1;
            // Margins in the turned medium: left, top, right, bottom.
            const auto margin = [&](size_t side) { return dots(margins[(side + turn) % 4]); };
            for (const Form& form : forms) {
                const int16_t width = dots(across ? form.height : form.width);
                const int16_t height = dots(across ? form.width : form.height);
                const GPoint paper(width, height);
                const GPoint origin(margin(0), margin(1));
                // The margins are scaled first and then subtracted, so the two margins and the
                // printable size add up to the paper size without a rounding gap.
                const GPoint printable(static_cast<int16_t>(width - margin(0) - margin(2)),
                    static_cast<int16_t>(height - margin(1) - margin(3)));
                // The pool's count shows whether it took the medium: unless it grows by exactly
                // one, the form is reported as a duplicate.
                const uint32_t before = pool->entries();
                pool->insert(new GMedia(form.name.c_str(), paper, printable, origin, rotation, form.code, resolution,
                    resolution, eAttr_Media, 0, "", ""));
                if (pool->entries() != before + 1)
                    fail(form.line, "\"" + form.name + "\" is the same medium as one listed before it");
            }
        }
    }
    insertShared(std::move(pool), parents, where, section.line);
}

// Builds one device and puts that same object into each list named. Order matters inside the
// section: the kind must come before trays and bins, and a tray or bin belongs to the nearest
// entry line above it.
void Builder::deviceSection(const Section& section)
{
    if (section.arguments.empty()) fail(section.line, "[device] names the lists it goes into");
    std::vector<MPersistentObject*> lists;
    for (const Token& path : section.arguments)
        lists.push_back(place(path));

    std::optional<std::string> name;
    std::optional<int32_t> kind;
    int32_t optional = 0;
    // Stays empty when not given, because its default depends on "optional", which may follow on a
    // later line.
    std::optional<int32_t> installed;
    int32_t detection = 1;
    int32_t entryRule = 0;
    // Applied after the loop, since the entry it names may be listed further down.
    std::optional<uint16_t> selected;
    int selectedLine = 0;
    struct Display {
        uint16_t id;
        std::string text;
        std::string second;
    };
    std::optional<Display> display;
    std::vector<std::pair<uint16_t, std::unique_ptr<GAttributeComposite>>> entries;
    std::set<std::string> seen;
    for (const Entry& entry : section.entries) {
        // These lines build up lists and may repeat; the others are allowed once.
        const bool repeats = entry.name == "entry" || entry.name == "tray" || entry.name == "bin";
        if (!repeats && !seen.insert(entry.name).second) fail(entry.line, "a second \"" + entry.name + "\"");
        if (entry.name == "name") {
            expectValues(entry, 1, 1);
            name = text(entry.values[0]);
        } else if (entry.name == "kind") {
            expectValues(entry, 1, 1);
            const std::string word = text(entry.values[0]);
            if (word != "input" && word != "output") fail(entry.line, "a device's kind is input or output");
            kind = word == "input" ? GPaperHandlingDevice::eKind_Input : GPaperHandlingDevice::eKind_Output;
        } else if (entry.name == "optional") {
            expectValues(entry, 1, 1);
            optional = yesNo(entry.values[0]) ? 1 : 0;
        } else if (entry.name == "installed") {
            expectValues(entry, 1, 1);
            installed = yesNo(entry.values[0]) ? 1 : 0;
        } else if (entry.name == "detection") {
            expectValues(entry, 1, 1);
            detection = static_cast<int32_t>(number(entry.values[0], 0, 3));
        } else if (entry.name == "entry-rule") {
            expectValues(entry, 1, 1);
            entryRule = static_cast<int32_t>(number(entry.values[0], 0, 1));
        } else if (entry.name == "display") {
            expectValues(entry, 2, 3);
            display = Display {static_cast<uint16_t>(number(entry.values[0], 0, UINT16_MAX)), text(entry.values[1]),
                entry.values.size() == 3 ? text(entry.values[2]) : std::string()};
        } else if (entry.name == "select") {
            expectValues(entry, 1, 1);
            selected = static_cast<uint16_t>(number(entry.values[0], 1, UINT16_MAX));
            selectedLine = entry.line;
        } else if (entry.name == "entry") {
            expectValues(entry, 1, 1);
            const auto id = static_cast<uint16_t>(number(entry.values[0], 1, UINT16_MAX));
            for (const auto& each : entries)
                if (each.first == id) fail(entry.line, "a second entry " + std::to_string(id));
            entries.emplace_back(id, std::make_unique<GAttributeComposite>());
        } else if (entry.name == "tray" || entry.name == "bin") {
            expectValues(entry, 3, 3);
            if (!kind) fail(entry.line, "give the device's kind before its " + entry.name + "s");
            // Compares two yes-or-no answers: a tray in an input device or a bin in an output
            // device makes them equal and passes, while a tray in an output device gives true
            // against false and fails.
            if ((entry.name == "tray") != (*kind == GPaperHandlingDevice::eKind_Input))
                fail(entry.line, "an input device holds trays, an output device bins");
            if (entries.empty())
                fail(entry.line, "a " + entry.name + " belongs to an entry: give \"entry = ID\" first");
            const auto code = static_cast<int16_t>(number(entry.values[0], INT16_MIN, INT16_MAX));
            const std::string label = text(entry.values[1]);
            const auto capacity = static_cast<int32_t>(number(entry.values[2], -1, INT32_MAX));
            // The entry opened last; the check above has made sure that there is one.
            GAttributeComposite& holder = *entries.back().second;
            if (entry.name == "tray")
                holder.insert(new GTray(label.c_str(), code, 0, 0, capacity, -1, nullptr, 0));
            else
                holder.insert(new GBin(label.c_str(), code, 0, 0, capacity, -1, 0, 0, 0));
        } else {
            fail(entry.line, "unknown entry \"" + entry.name + "\" in [device]");
        }
    }
    if (!name || name->empty()) fail(section.line, "[device] needs a name");
    if (!kind) fail(section.line, "[device] needs a kind");
    if (entries.empty()) fail(section.line, "[device] has no entry");
    // Only after the loop is it known that no tray or bin follows an entry line.
    for (const auto& each : entries)
        if (each.second->entries() == 0)
            fail(section.line, "entry " + std::to_string(each.first) + " of \"" + *name + "\" holds nothing");
    for (MPersistentObject* list : lists) {
        // Devices are told apart by name within a list. Slot texts start with a number, so "device
        // ..." cannot clash with one. Naming the same list twice in one section fails here too.
        if (!m_taken.insert({list, "device " + *name}).second)
            fail(section.line, "a second device \"" + *name + "\" in one list");
    }

    // Without an "installed" entry, an optional device counts as not installed (0) and one that is
    // not optional as installed (1).
    const int32_t isInstalled = installed.value_or(optional ? 0 : 1);
    auto device = display
        ? std::make_unique<GPaperHandlingDevice>(display->id, name->c_str(), *kind, optional, isInstalled, detection,
              entryRule, display->text.c_str(), display->second.c_str(), 0)
        : std::make_unique<GPaperHandlingDevice>(name->c_str(), *kind, optional, isInstalled, detection, entryRule, 0);
    // The entries must be in the device before the selection, which looks for its number among
    // them.
    for (auto& each : entries)
        (void)device->addEntry(each.first, each.second.release());
    if (selected && device->selectEntry(*selected) == 0)
        fail(selectedLine, "the device has no entry " + std::to_string(*selected));
    // Ownership is given up only after the last check that can fail; from here the lists hold the
    // object in common.
    MPersistentObject* shared = device.release();
    for (MPersistentObject* list : lists)
        list->insert(shared);
}

// Fills a list that is kept apart until build() puts it beside the device model under the root.
// The argument is a lone key and not a path, so it goes straight to slot().
void Builder::mappingsSection(const Section& section)
{
    if (section.arguments.size() != 1) fail(section.line, "[mappings] names one list");
    const Slot which = slot(text(section.arguments[0]), section.line);
    if (which.key != eAttr_ResourceMappings && which.key != eAttr_DriverStoredObject &&
        which.key != eAttr_CustomFormMappings)
        fail(section.line, "the mapping lists are ResourceMappings, DriverStoredObject and CustomFormMappings");
    if (m_mappings.contains(which.key)) fail(section.line, "a second [mappings " + section.arguments[0].text + "]");
    auto list = std::make_unique<GResourceMappingList>(which.key);
    for (const Entry& entry : section.entries) {
        if (entry.name != "map") fail(entry.line, "unknown entry \"" + entry.name + "\" in [mappings]");
        expectValues(entry, 2, 3);
        // System ids are unsigned and device ids signed. The limits match the types, so neither
        // cast changes a value.
        const auto system = static_cast<uint16_t>(number(entry.values[0], 0, UINT16_MAX));
        const auto device = static_cast<int16_t>(number(entry.values[1], INT16_MIN, INT16_MAX));
        const auto resource =
            static_cast<uint32_t>(entry.values.size() == 3 ? number(entry.values[2], 0, UINT32_MAX) : kNoResource);
        auto mapping = std::make_unique<GResourceMapping>(resource, system, device, 0);
        // An answer of 0 means the list did not take the mapping, which is then still owned here
        // and freed by the throw. Only a mapping that was taken is released.
        if (list->insert(mapping.get()) == 0)
            fail(entry.line, "a second mapping for device id " + std::to_string(device));
        (void)mapping.release();
    }
    m_mappings[which.key] = std::move(list);
}

// Reads the whole token as a decimal or 0x number with an optional minus, so "-0x10" gives -16.
// Both limits are inclusive, and callers count on them when they cast the result to a narrower
// type.
int64_t Builder::number(const Token& token, int64_t minimum, int64_t maximum) const
{
    std::string_view digits = token.text;
    const bool negative = !digits.empty() && digits.front() == '-';
    if (negative) digits.remove_prefix(1);
    int base = 10;
    // from_chars does not accept a 0x prefix, so it is cut off and the base is set by hand.
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        digits.remove_prefix(2);
        base = 16;
    }
    uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    // from_chars stops at the first character that is no digit, so the end must be reached: "12a"
    // stops after 12 and is refused. A lone "-" or "0x" leaves no digits, and a quoted number
    // counts as text.
    if (token.quoted || digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        fail(token.line, "\"" + token.text + "\" is not a number");
    // This bound lies above the largest limit in use, UINT32_MAX, and far below what int64_t
    // holds, so the negation that follows cannot overflow.
    if (magnitude > (uint64_t(1) << 40)) fail(token.line, token.text + " is out of range");
    const int64_t value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    if (value < minimum || value > maximum)
        fail(token.line, token.text + " is out of range " + std::to_string(minimum) + " to " + std::to_string(maximum));
    return value;
}

std::string Builder::text(const Token& token) const
{
    // Texts reach the job header's PJL lines: printable ASCII only.
    for (const char c : token.text) {
        // As unsigned values, bytes from 0x80 up compare as 128 to 255 even where char is signed,
        // and the upper bound catches them.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F) fail(token.line, "texts are printable ASCII");
    }
    return token.text;
}

// Takes just the two bare lower-case words; "Yes" or a quoted "yes" is an error.
bool Builder::yesNo(const Token& token) const
{
    if (!token.quoted && token.text == "yes") return true;
    if (!token.quoted && token.text == "no") return false;
    fail(token.line, "expected yes or no, not \"" + token.text + "\"");
}

// Both limits are inclusive. Callers index entry.values without further tests, so this check has
// to come first.
void Builder::expectValues(const Entry& entry, size_t minimum, size_t maximum) const
{
    const size_t count = entry.values.size();
    if (count >= minimum && count <= maximum) return;
    const std::string wanted =
        minimum == maximum ? std::to_string(minimum) : std::to_string(minimum) + " to " + std::to_string(maximum);
    fail(entry.line, "\"" + entry.name + "\" takes " + wanted + " values, not " + std::to_string(count));
}

Slot Builder::slot(const std::string& component, int line) const
{
    const size_t hash = component.find('#');
    // Without a '#' the position is npos, and substr takes the whole component as the name.
    const std::string name = component.substr(0, hash);
    Slot result;
    if (!attributeKeyFromName(name, result.key)) fail(line, "unknown attribute key \"" + name + "\"");
    if (hash != std::string::npos) {
        result.label = component.substr(hash + 1);
        // An empty label would give the same slot text as no label, so "Resolution#" is refused
        // and does not become a second spelling of "Resolution".
        if (result.label.empty()) fail(line, "an empty label after '#' in \"" + component + "\"");
    }
    return result;
}

// Makes the object for one entry, whose first value is the kind and the rest its arguments. The
// object gets its key here but is not inserted; the caller passes it on to insertShared.
std::unique_ptr<MPersistentObject> Builder::attribute(const Entry& entry, const Slot& where) const
{
    if (entry.values.empty() || entry.values[0].quoted)
        fail(entry.line,
            "\"" + entry.name + "\" needs a kind: value, value32, string, range, bits, display or colorsmart");
    const std::string& kind = entry.values[0].text;
    // Counts without the kind word, so the arguments checked here start at index 1 of the values.
    const auto arguments = [&](size_t minimum, size_t maximum) {
        const size_t count = entry.values.size() - 1;
        if (count < minimum || count > maximum)
            fail(entry.line,
                "\"" + kind + "\" takes " + std::to_string(minimum) +
                    (minimum == maximum ? "" : " to " + std::to_string(maximum)) + " values, not " +
                    std::to_string(count));
    };
    if (kind == "value") {
        arguments(1, 1);
        return std::make_unique<GValueAttribute>(
            static_cast<int16_t>(number(entry.values[1], INT16_MIN, INT16_MAX)), where.key);
    }
    if (kind == "value32") {
        arguments(1, 1);
        // The limits span the signed and the unsigned 32-bit range: -1 becomes 0xFFFFFFFF, the
        // same bits as 4294967295.
        return std::make_unique<GValue32Attribute>(
            static_cast<uint32_t>(number(entry.values[1], INT32_MIN, UINT32_MAX)), where.key);
    }
    if (kind == "string") {
        arguments(1, 1);
        return std::make_unique<GStringAttribute>(text(entry.values[1]).c_str(), where.key);
    }
    if (kind == "range") {
        arguments(4, 4);
        int16_t values[4];
        for (size_t i = 0; i < 4; ++i)
            values[i] = static_cast<int16_t>(number(entry.values[i + 1], INT16_MIN, INT16_MAX));
        // Both ends belong to the range: "range 0 10 1 10" passes, while "range 0 10 1 11" is
        // refused because 11 is above the maximum.
        if (values[0] > values[1] || values[3] < values[0] || values[3] > values[1])
            fail(entry.line, "a range is minimum, maximum, step and a value between the two");
        return std::make_unique<GRangeAttribute>(values[0], values[1], values[2], values[3], where.key);
    }
    if (kind == "bits") {
        arguments(0, 64);
        std::vector<uint32_t> bits;
        for (size_t i = 1; i < entry.values.size(); ++i)
            bits.push_back(static_cast<uint32_t>(number(entry.values[i], 0, 1023)));
        // The length goes one past the highest bit: "bits 0 3 5" gives length 6 with three
        // numbers. Without bits it is 0, and the test comes first because an empty vector has no
        // maximum to read.
        const uint32_t length = bits.empty() ? 0 : *std::max_element(bits.begin(), bits.end()) + 1;
        return std::make_unique<GCapabilities>(where.key, length, bits.data(), static_cast<uint16_t>(bits.size()));
    }
    if (kind == "display") {
        // A name the user reads: a string of the driver's resource library,
        // and the text shown when it cannot be loaded (or the id is 0).
        arguments(1, 2);
        const auto id = static_cast<uint16_t>(number(entry.values[1], 0, UINT16_MAX));
        const std::string shown = entry.values.size() > 2 ? text(entry.values[2]) : std::string();
        return std::make_unique<GDisplayStringAttribute>(where.key, id, shown.c_str(), "");
    }
    if (kind == "colorsmart") {
        // Two settings for each object kind: text, graphics, photos.
        arguments(6, 6);
        uint8_t settings[6];
        for (size_t i = 0; i < 6; ++i)
            settings[i] = static_cast<uint8_t>(number(entry.values[i + 1], 0, 255));
        return std::make_unique<GColorSmartAttribute>(
            where.key, settings[0], settings[1], settings[2], settings[3], settings[4], settings[5]);
    }
    fail(entry.line, "unknown kind \"" + kind + "\": value, value32, string, range, bits, display or colorsmart");
}

// Makes the value half of a map entry. Value and string attributes get key 0, since the code
// beside them tells them apart. A selection string takes the code as unsigned, so -1 arrives as
// 65535.
std::unique_ptr<MPersistentObject> Builder::mapValue(const Entry& entry, int16_t code) const
{
    if (entry.values.size() != 2 || entry.values[0].quoted)
        fail(entry.line, "a map entry is CODE = value N, string TEXT or select TEXT");
    const std::string& kind = entry.values[0].text;
    if (kind == "value")
        return std::make_unique<GValueAttribute>(
            static_cast<int16_t>(number(entry.values[1], INT16_MIN, INT16_MAX)), 0);
    if (kind == "string") return std::make_unique<GStringAttribute>(text(entry.values[1]).c_str(), 0);
    if (kind == "select")
        return std::make_unique<GSelectionString>(text(entry.values[1]).c_str(), static_cast<uint16_t>(code), 0);
    fail(entry.line, "unknown kind \"" + kind + "\": value, string or select");
}

// Gives the single spelling under which a path is stored and looked up. The owner stays as written
// and each key becomes its slot text: if ModelInfo had number 12, printer.ModelInfo and
// printer.eAttr_ModelInfo would both become "printer.12#".
std::string Builder::canonical(const Token& path) const
{
    const std::string& whole = path.text;
    size_t dot = whole.find('.');
    std::string result = whole.substr(0, dot);
    while (dot != std::string::npos) {
        // After the last component there is no dot, so next is npos: the rest is taken and the
        // loop ends. Since the path is cut at dots first, a label in it cannot contain one.
        const size_t next = whole.find('.', dot + 1);
        result +=
            "." + slot(whole.substr(dot + 1, next == std::string::npos ? next : next - dot - 1), path.line).text();
        dot = next;
    }
    return result;
}

// Finds only owners and groups, the containers that get registered; a map or a media pool cannot
// be named as a place.
MPersistentObject* Builder::place(const Token& path) const
{
    const auto found = m_places.find(canonical(path));
    if (found == m_places.end())
        fail(path.line,
            "no place \"" + path.text +
                "\": a path starts with printer, pjl or generator and names "
                "groups declared before it");
    return found->second;
}

std::pair<MPersistentObject*, Slot> Builder::parentOf(const Token& path) const
{
    const size_t dot = path.text.rfind('.');
    if (path.quoted || dot == std::string::npos)
        fail(path.line, "\"" + path.text + "\" names no key: write OWNER.Key, for example printer.MediaPool");
    return {place({path.text.substr(0, dot), false, path.line}), slot(path.text.substr(dot + 1), path.line)};
}

std::pair<std::vector<MPersistentObject*>, Slot> Builder::targets(const Section& section)
{
    if (section.arguments.empty()) fail(section.line, "[" + section.kind + "] names where it goes");
    std::vector<MPersistentObject*> parents;
    Slot where;
    for (size_t i = 0; i < section.arguments.size(); ++i) {
        auto [parent, each] = parentOf(section.arguments[i]);
        // One object goes to all the paths and carries a single key, so the paths have to agree on
        // it.
        if (i > 0 && each.key != where.key) fail(section.line, "the paths of one section end in the same key");
        parents.push_back(parent);
        where = each;
    }
    return {parents, where};
}

void Builder::insertShared(std::unique_ptr<MPersistentObject> object, const std::vector<MPersistentObject*>& parents,
    const Slot& where, int line)
{
    // All parents are checked before the first one is changed. The search through the earlier
    // parents finds a container named twice in this section, which the taken set cannot know yet.
    for (size_t i = 0; i < parents.size(); ++i) {
        const MPersistentObject* parent = parents[i];
        if (m_taken.contains({parent, where.text()}) ||
            std::find(parents.begin(), parents.begin() + static_cast<std::ptrdiff_t>(i), parent) !=
                parents.begin() + static_cast<std::ptrdiff_t>(i))
            fail(line,
                std::string("a second ") + attributeKeyName(where.key) +
                    (where.label.empty() ? "" : "#" + where.label) + " in one place");
        if (parent->isKindOf(ClassID::GAttributeComposite) && !object->isKindOf(ClassID::GAttribute))
            fail(line, "an attribute group holds only attributes: give it class = MPersistentComposite");
    }
    for (const MPersistentObject* parent : parents)
        m_taken.insert({parent, where.text()});
    // No check is left that could fail, so ownership can pass to the parents.
    MPersistentObject* shared = object.release();
    for (MPersistentObject* parent : parents)
        parent->insert(shared);
}

// All paths of a group lead to the one shared object, so what a later section adds through one
// path appears under the others too.
void Builder::registerPaths(const Section& section, MPersistentObject* object)
{
    for (const Token& path : section.arguments)
        m_places[canonical(path)] = object;
}

// Resolution#600 and Resolution#1200 can stand side by side in one target, while a repeated
// Resolution#600 is refused by insertShared.
void Builder::addAttributes(const Section& section, MPersistentObject* target, const std::set<std::string>& skip)
{
    for (const Entry& entry : section.entries) {
        if (skip.contains(entry.name)) continue;
        const Slot where = slot(entry.name, entry.line);
        std::unique_ptr<MPersistentObject> made = attribute(entry, where);
        insertShared(std::move(made), {target}, where, entry.line);
    }
}

}  // namespace

std::unique_ptr<MPersistentComposite> buildModel(const ModelFile& model)
{
    // Must exist before the builder makes its first object. It is destroyed after the builder,
    // whether the build returns or throws.
    const SerialNumbersFromOne numbering;
    return Builder(model).build();
}

// Writes the tree into memory. An empty string means that the stream failed, so callers must test
// for it before they use the bytes.
std::string storedBytes(const MPersistentComposite& root)
{
    std::ostringstream bytes;
    RWbostream stream(bytes);
    stream << static_cast<const RWCollectable*>(&root);
    // Flushed before the state is read, so that a failure in the last bytes shows too.
    stream.flush();
    if (!stream.good()) return {};
    return bytes.str();
}

}  // namespace kvmodel
