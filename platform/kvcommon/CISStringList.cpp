#include "platform/kvcommon/CISStringList.h"

#include "platform/kvcommon/CSString.h"

int CISStringList::Add(const char* text)
{
    if (!text || m_items.size() >= 255) return 0;
    m_items.emplace_back(text);
    return 1;
}

const char* CISStringList::Find(uint32_t index) const
{
    if (index == 0 || index > m_items.size()) return nullptr;
    return m_items[index - 1].c_str();
}

int CISStringList::Replace(const char* text)
{
    m_items.clear();
    if (!text) return 0;
    m_items.emplace_back(text);
    return 1;
}

int CSIsStringPresent(const CISStringList* list, const char* text)
{
    if (!list || !text) return 0;
    for (uint32_t i = 1; i <= list->Count(); ++i)
        if (CSiStrcmpi(list->Find(i), text) == 0) return 1;
    return 0;
}
