#include "render/GTTFilePoolNT.h"

#include <new>

void CreateTTFilePoolNT()
{
    if (TTFilePool() != nullptr) return;
    auto* pool = new (std::nothrow) GTTFilePoolNT;
    if (pool != nullptr && !InstallTTFilePool(pool)) delete pool;
}
