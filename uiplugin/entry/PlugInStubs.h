#pragma once
#include <cstdint>

// Pieces the library offers without behaviour: two answer 0 whatever they
// are given, one does nothing.
namespace PlugInStubs {

int32_t queryOption(int32_t key);
int32_t queryPageState(uint16_t templateId);
void notifyChanged();

}  // namespace PlugInStubs
