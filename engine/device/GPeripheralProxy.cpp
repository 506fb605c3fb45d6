/*
 * Stands for a peripheral that an outside library makes, and forwards commands to it. In keep mode
 * the constructor loads the library and creates the add-on; in per-command mode process creates
 * one, uses it for a single command and destroys it. Creation and destruction go through entry
 * points found by name, so destroyAddOn has to run while the library and entry names that belong
 * to the add-on are still in place. Saving writes the settings without the add-on, and a restored
 * proxy starts with none.
 */
#include "engine/device/GPeripheralProxy.h"

#include "engine/commands/GCommand.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/MHandle.h"
#include "engine/foundation/StringConversion.h"
#include "engine/foundation/osfactry.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

KV_REGISTER_CLASS(GPeripheralProxy);

struct EntryNames {
    const char16_t* create;
    const char16_t* destroy;
};
// By kind. The PCL P5 pair is known but no kind selects it.
constexpr EntryNames kEntryNames[] = {
    {u"_C_GENERIC_ADDON", u"_D_GENERIC_ADDON"},
    {u"_C_PCLXL_ADDON", u"_D_PCLXL_ADDON"},
    {u"_C_PCL_ADDON", u"_D_PCL_ADDON"},
    {u"_C_PS_ADDON", u"_D_PS_ADDON"},
    {u"_C_PJL_ADDON", u"_D_PJL_ADDON"},
};
[[maybe_unused]] constexpr EntryNames kPclP5EntryNames = {u"_C_PCLP5_ADDON", u"_D_PCLP5_ADDON"};

RWCString narrowOf(const RWWString& wide)
{
    RWCString narrow;
    (void)WideToNarrow(wide, narrow);
    return narrow;
}

}  // namespace

GPeripheralProxy::GPeripheralProxy() = default;

GPeripheralProxy::GPeripheralProxy(GPeripheral* addOn) : m_addOn(addOn) { }

GPeripheralProxy::GPeripheralProxy(const RWWString& libraryPath, int32_t kind, int32_t loadMode)
    : m_kind(kind), m_loadMode(loadMode), m_library(libraryPath)
{
    selectEntryNames();
    if (m_loadMode == eAddOnMode_Keep) {
        m_addOn = createAddOn();
        // When the create entry itself answers null, createAddOn leaves the library loaded, so it
        // is unloaded here.
        if (m_addOn.get() == nullptr) (void)m_library.unload();
    }
}

GPeripheralProxy::GPeripheralProxy(const GPeripheralProxy& other)
    : MPersistentClass(other),
      m_createEntryName(other.m_createEntryName),
      m_destroyEntryName(other.m_destroyEntryName),
      m_kind(other.m_kind),
      m_loadMode(other.m_loadMode),
      m_library(other.m_library.path())
{
    // The library is rebuilt from its path alone, so its key has to be carried over separately.
    m_library.setKey(other.m_library.key());
}

GPeripheralProxy& GPeripheralProxy::operator=(const GPeripheralProxy& other)
{
    // Without this test a self-assignment would destroy the add-on and have nothing to replace it
    // with.
    if (this == &other) return *this;
    GPeripheral::operator=(other);
    // Must come before the members change: it calls the old destroy entry in the old library.
    destroyAddOn();
    m_createEntryName = other.m_createEntryName;
    m_destroyEntryName = other.m_destroyEntryName;
    m_kind = other.m_kind;
    m_loadMode = other.m_loadMode;
    m_library = GDynamicLibrary(other.m_library.path());
    m_library.setKey(other.m_library.key());
    return *this;
}

GPeripheralProxy::~GPeripheralProxy() { destroyAddOn(); }

bool GPeripheralProxy::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    // The class ids must match before the static_cast below is valid.
    if (other == nullptr || other->isA() != isA() || !GPeripheral::isEquivalent(other)) return false;
    const auto* proxy = static_cast<const GPeripheralProxy*>(other);
    return m_library.isEquivalent(&proxy->m_library) && proxy->m_createEntryName == m_createEntryName &&
        proxy->m_destroyEntryName == m_destroyEntryName && proxy->m_kind == m_kind && proxy->m_loadMode == m_loadMode &&
        proxy->m_addOn == m_addOn;
}

GCommand* GPeripheralProxy::process(GCommand* command)
{
    if (GPeripheral* held = addOn(); held != nullptr && m_library.isLoaded()) return held->process(command);
    if (m_loadMode != eAddOnMode_PerCommand) return command;
    m_addOn = createAddOn();
    // Starting on the command itself makes a failed creation answer the command unchanged.
    MHandle<GCommand> result(command);
    if (GPeripheral* made = addOn(); made != nullptr && m_library.isLoaded())
        result = MHandle<GCommand>(made->process(command));
    // The result's handle outlives the add-on, so the answer keeps a reference while the add-on is
    // destroyed.
    destroyAddOn();
    // The pointer is read first because reset empties the handle; reset gives up the reference
    // without deleting the object, which leaves the answer alive for the caller.
    GCommand* answer = result.get();
    (void)result.reset(nullptr);
    return answer;
}

GPeripheral* GPeripheralProxy::createAddOn()
{
    if (!m_library.load()) return nullptr;
    // Kept in named locals because data() is used by several calls below.
    const RWCString create = narrowOf(m_createEntryName);
    const RWCString destroy = narrowOf(m_destroyEntryName);
    // Both entries are checked before anything is created, since an add-on without a destroy entry
    // could never be handed back.
    if (!m_library.hasEntry(create.data()) || !m_library.hasEntry(destroy.data())) {
        (void)m_library.unload();
        return nullptr;
    }
    return static_cast<GPeripheral*>(m_library.call(create.data(), {nullptr, nullptr}));
}

// An add-on made by the library goes back to it through the destroy entry
// while its code is still loaded. One that someone else still holds cannot
// be destroyed yet, so the library stays loaded until the proxy goes.
void GPeripheralProxy::destroyAddOn()
{
    if (m_addOn.get() == nullptr) return;
    // This second reference keeps the add-on alive when m_addOn lets go. The reset below then
    // answers the object if that was the last reference, or null if another holder remains.
    MHandle<MPersistentObject> held(m_addOn.get());
    m_addOn = nullptr;
    // With no library loaded there is no destroy entry to call, and the handle releases the add-on
    // as it goes out of scope.
    if (!m_library.isLoaded()) return;
    MPersistentObject* last = held.reset(nullptr);
    if (last == nullptr) return;
    (void)m_library.call(narrowOf(m_destroyEntryName).data(), {last});
    (void)m_library.unload();
}

GPeripheral* GPeripheralProxy::addOn() const { return static_cast<GPeripheral*>(m_addOn.get()); }

bool GPeripheralProxy::addOnPath(const RWCString& name, RWWString& path)
{
    const std::string text(name.data(), name.length());
    // The string is built with its full length, so an embedded null character is seen and refused
    // too. The ".." test matches anywhere, so "a..b" fails as well. On every false answer path is
    // left as it was.
    if (text.empty() || text.find_first_of("/\\:") != std::string::npos || text.find("..") != std::string::npos ||
        text.find('\0') != std::string::npos)
        return false;
    GOSFactory* factory = GOSFactory::instance();
    if (factory == nullptr) return false;
    RWWString directory;
    factory->driverDirectory(directory);
    RWWString file;
    if (directory.length() == 0 || !NarrowToWide(name, file)) return false;
    path = directory + RWWString(u"/") + file;
    return true;
}

// The kind indexes kEntryNames directly, so its rows must keep the order of the Kind enum: kind 3
// gives _C_PS_ADDON and _D_PS_ADDON. A kind outside the table, such as the default 6, leaves both
// names untouched.
void GPeripheralProxy::selectEntryNames()
{
    if (m_kind < 0 || m_kind >= static_cast<int32_t>(std::size(kEntryNames))) return;
    m_createEntryName = RWWString(kEntryNames[m_kind].create);
    m_destroyEntryName = RWWString(kEntryNames[m_kind].destroy);
}

// The add-on is run-time state, like the library's loaded flag: an empty
// holder of this proxy's own stands in its place.
template <class Sink>
void GPeripheralProxy::saveFields(Sink& sink) const
{
    // restoreFields reads in exactly this order; changing one side means changing the other.
    sink << version() << static_cast<const RWCollectable&>(m_library);
    m_createEntryName.saveOn(sink);
    m_destroyEntryName.saveOn(sink);
    sink << m_loadMode << m_kind << static_cast<const RWCollectable&>(m_storedHolder);
}

// Nothing is loaded or called here: a restored proxy holds no add-on, and
// one found in the stored holder is dropped.
template <class Source>
void GPeripheralProxy::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    // Runs only once the version is accepted, and while the old library and names are still set.
    destroyAddOn();
    GDynamicLibrary library;
    if (!recursiveRestoreInto(library, source)) return;
    RWWString create;
    RWWString destroy;
    int32_t loadMode = 0;
    int32_t kind = 0;
    create.restoreFrom(source);
    destroy.restoreFrom(source);
    source >> loadMode >> kind;
    GCountedPtr holder;
    // Everything is read into locals first, so a broken stream leaves the former settings in
    // place, though the add-on is already gone.
    if (!source.good() || !recursiveRestoreInto(holder, source)) return;
    m_library = library;
    m_createEntryName = create;
    m_destroyEntryName = destroy;
    m_loadMode = loadMode;
    m_kind = kind;
}

// The field templates are defined only in this file, so the base that uses them is instantiated
// here, matching the extern declaration in the header.
template class MPersistentClass<GPeripheralProxy, GPeripheral, ClassID::GPeripheralProxy>;
