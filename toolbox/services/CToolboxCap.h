#pragma once
#include "toolbox/services/SvcApi.h"

#include <cstddef>
#include <cstdint>

class CISStringList;

// Capability data items, addressed by group base id + item.
enum CapabilityItem : uint32_t {
    eCapItem_ModelString = 11,
    eCapItem_Directory = 21,
    eCapItem_EventTable = 22,
    eCapItem_CapabilityRecord = 23,
    eCapItem_TrayIcons = 24,
    eCapItem_ResultPictures = 25,
    eCapItem_WebHost = 26,
    eCapItem_SampleReportUrl = 27,
    eCapItem_UsageReportUrl = 28,
    eCapItem_FamilyName = 29,
    eCapItem_DriverUpdateUrl = 30,
    eCapItem_RegistrationUrl = 31,
};

inline constexpr uint32_t kCapabilityRecordSize = 80;
inline constexpr uint32_t kCapabilityWordMibType = 19;

// The capability data of the supported printers, indexed by real name at
// first use. Real names are compared ignoring letter case; all real names of
// one printer group share the group's items. The data is read-only once
// indexed.
class KVSVC_API CToolboxCap {
public:
    // The singleton, made and indexed on first use; null when out of memory.
    static CToolboxCap* Instance();
    static void ExitInstance();

    int Init();
    // Appends every real name, in index order; answers the number of real names.
    int GetAllSupportedRealnames(CISStringList* list);
    // The group base id of the real name; 0 when the name is not in the data.
    uint32_t GetPrinterBaseID(const char* realName);
    // The real name whose model string matches into out (at least 64 bytes); 1
    // on a match, else 0.
    int GetRealnameFromModel(char* out, const char* model);
    uint32_t GetDataSize(const char* realName, uint32_t item);
    // Copies a data item into buffer. *size is set to the item's size first;
    // 0 when the item is missing (size untouched), the buffer is null, or
    // *size on entry was smaller than the item.
    int GetData(const char* realName, uint32_t item, void* buffer, uint32_t* size);
    // Loads string item base + item into buffer (size characters). Answers 0
    // in every case; callers read the buffer they cleared.
    int GetStrData(const char* realName, uint32_t item, char* buffer, uint32_t size);
    // Word 19 of the capability record; 0 without one.
    uint32_t GetMibTypeFromSPC(const char* realName);

    static CToolboxCap* _instance;
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

private:
    CToolboxCap();
    ~CToolboxCap();
    CToolboxCap(const CToolboxCap&) = delete;
    CToolboxCap& operator=(const CToolboxCap&) = delete;

    void EnsureIndexed();

    uint32_t m_baseIds[255] = {};
    CISStringList* m_realNames = nullptr;
    CISStringList* m_models = nullptr;
    bool m_initialised = false;
    uint32_t m_count = 0;
};
