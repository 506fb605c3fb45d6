#pragma once
#include "toolbox/services/SvcApi.h"

#include <cstdint>

class CISStringList;

// Plain entry points to the capability data; each forwards to
// CToolboxCap::Instance() and answers 0 when there is no instance or the
// call fails.
extern "C" {
KVSVC_API int GetAllSupportedRealnames(CISStringList* list);
KVSVC_API uint32_t GetDataSize(const char* realName, uint32_t item);
KVSVC_API int GetDataFromSPC(const char* realName, uint32_t item, void* buffer, uint32_t* size);
KVSVC_API int GetStrDataFromSPC(const char* realName, uint32_t item, char* buffer, uint32_t size);
// The event table (item 22): with a null buffer, 0 and the table's size in bytes.
KVSVC_API int LoadEventTableFromSPC(const char* realName, void* buffer, uint32_t* size);
KVSVC_API uint32_t GetMibTypeFromSPC(const char* realName);
KVSVC_API int GetRealnameFromModel(char* out, const char* model);
}
