/*
 * Keeps no state, so calls may come in any order.
 */
#include "uiplugin/entry/PlugInStubs.h"

namespace PlugInStubs {

int32_t queryOption(int32_t) { return 0; }
int32_t queryPageState(uint16_t) { return 0; }
void notifyChanged() { }

}  // namespace PlugInStubs
