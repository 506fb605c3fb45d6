/*
 * Builds an index of the supported printers from string resources and answers lookups of
 * capability data through it. Init walks the string groups and fills two parallel lists, real
 * names and models, plus the base id of each entry. The lookups turn a real name into its base id
 * and add an item number to get a resource id. Making and deleting the singleton is serialised by
 * one mutex; the lookups themselves take no lock.
 */
#include "toolbox/services/CToolboxCap.h"

#include "platform/bytes/LittleEndian.h"
#include "platform/kvcommon/CISStringList.h"
#include "platform/kvcommon/CSString.h"
#include "toolbox/services/SvcResources.h"

#include <cstdlib>
#include <mutex>
#include <new>

namespace {

// Ten groups of ten real names, with string bases 10000, 10100, ..., 10900.
constexpr uint32_t kFirstGroupBase = 10000;
constexpr uint32_t kGroupStep = 100;
constexpr uint32_t kGroupCount = 10;
constexpr uint32_t kNamesPerGroup = 10;
constexpr uint32_t kModelOffset = 11;
constexpr int kNameBufferSize = 64;

std::mutex g_instanceMutex;

}  // namespace

CToolboxCap* CToolboxCap::_instance = nullptr;

// Being noexcept, it lets a failed allocation make the new expression yield null without running
// the constructor, and that is the null Instance tests for.
void* CToolboxCap::operator new(size_t size) noexcept { return std::malloc(size); }

void CToolboxCap::operator delete(void* block) noexcept { std::free(block); }

CToolboxCap::CToolboxCap() : m_realNames(new (std::nothrow) CISStringList), m_models(new (std::nothrow) CISStringList)
{
    Init();
}

CToolboxCap::~CToolboxCap()
{
    delete m_realNames;
    delete m_models;
}

CToolboxCap* CToolboxCap::Instance()
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!_instance) {
        auto* cap = new CToolboxCap;
        // The constructor cannot report a list it failed to allocate, so the check is made here.
        // The pointer then stays null and the next call tries again.
        if (cap && (!cap->m_realNames || !cap->m_models)) {
            delete cap;
            cap = nullptr;
        }
        _instance = cap;
    }
    return _instance;
}

// Pointers handed out by Instance are dead after this; a later Instance call builds a new index.
void CToolboxCap::ExitInstance()
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    delete _instance;
    _instance = nullptr;
}

int CToolboxCap::Init()
{
    m_count = 0;
    if (!m_realNames || !m_models) return 1;
    *m_realNames = CISStringList();
    *m_models = CISStringList();
    char name[kNameBufferSize];
    char model[kNameBufferSize];
    for (uint32_t group = 0; group < kGroupCount; ++group) {
        uint32_t base = kFirstGroupBase + group * kGroupStep;
        for (uint32_t i = 0; i < kNamesPerGroup; ++i) {
            // The first missing or empty name ends its group, and the next group is still read.
            // For group 2 and i = 3 the name is string 10203 and its model is string 10214.
            if (kv::svc::LoadSvcString(base + i, name, sizeof name) <= 0 || name[0] == 0) break;
            if (!m_realNames->Add(name)) break;
            // An absent model string is kept as an empty one so that the two
            // lists stay index-aligned.
            if (kv::svc::LoadSvcString(base + i + kModelOffset, model, sizeof model) <= 0) model[0] = 0;
            m_models->Add(model);
            m_baseIds[m_count++] = base;
        }
    }
    m_initialised = true;
    return 1;
}

void CToolboxCap::EnsureIndexed()
{
    if (!m_initialised) Init();
}

int CToolboxCap::GetAllSupportedRealnames(CISStringList* list)
{
    EnsureIndexed();
    if (list)
        for (uint32_t i = 1; i <= m_count; ++i)
            list->Add(m_realNames->Find(i));
    return static_cast<int>(m_count);
}

uint32_t CToolboxCap::GetPrinterBaseID(const char* realName)
{
    EnsureIndexed();
    if (!realName) return 0;
    for (uint32_t i = 1; i <= m_count; ++i)
        if (CSiStrcmpi(m_realNames->Find(i), realName) == 0) return m_baseIds[i - 1];
    return 0;
}

int CToolboxCap::GetRealnameFromModel(char* out, const char* model)
{
    EnsureIndexed();
    if (!out || !model || !*model) return 0;
    for (uint32_t i = 1; i <= m_count; ++i) {
        if (CSiStrcmpi(m_models->Find(i), model) == 0) {
            CSiStrncpy(out, m_realNames->Find(i), kNameBufferSize);
            return 1;
        }
    }
    return 0;
}

uint32_t CToolboxCap::GetDataSize(const char* realName, uint32_t item)
{
    auto id = static_cast<uint16_t>(GetPrinterBaseID(realName) + item);
    return static_cast<uint32_t>(kv::svc::FindSvcResource(kv::svc::kResType_Capability, id).size());
}

int CToolboxCap::GetData(const char* realName, uint32_t item, void* buffer, uint32_t* size)
{
    auto id = static_cast<uint16_t>(GetPrinterBaseID(realName) + item);
    auto bytes = kv::svc::FindSvcResource(kv::svc::kResType_Capability, id);
    if (bytes.empty() || !size) return 0;
    // The caller's capacity has to be saved before the item's size overwrites it.
    uint32_t capacity = *size;
    *size = static_cast<uint32_t>(bytes.size());
    if (!buffer || capacity < bytes.size() || !CSIsValidWritePtr(buffer, bytes.size())) return 0;
    CSCopyMemory(bytes.data(), buffer, bytes.size());
    return 1;
}

int CToolboxCap::GetStrData(const char* realName, uint32_t item, char* buffer, uint32_t size)
{
    uint32_t base = GetPrinterBaseID(realName);
    // An unknown name has base 0 and leaves the buffer untouched. The size is capped because it is
    // passed on as an int.
    if (buffer && size > 0 && base != 0)
        kv::svc::LoadSvcString(base + item, buffer, static_cast<int>(size > 0x7FFFFFFF ? 0x7FFFFFFF : size));
    return 0;
}

uint32_t CToolboxCap::GetMibTypeFromSPC(const char* realName)
{
    if (GetDataSize(realName, eCapItem_CapabilityRecord) == 0) return 0;
    uint8_t record[kCapabilityRecordSize] = {};
    uint32_t size = sizeof record;
    if (!GetData(realName, eCapItem_CapabilityRecord, record, &size)) return 0;
    // Word 19 starts at byte 76, so it is the last four bytes of the 80-byte record. A shorter
    // item leaves zeros there, and a longer one has already failed in GetData.
    return kv::platform::LoadLittleEndian32(record + 4 * kCapabilityWordMibType);
}
