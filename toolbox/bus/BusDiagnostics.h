#pragma once
#include "toolbox/bus/BusApi.h"

#include <cstdint>

// What the bus shows of its inner state to monitoring tools and tests.
extern "C" {
// Requests in the bus manager's queues, those being performed included; 0
// when the manager does not run.
KVBUS_API uint32_t KvBusQueueDepth();
}
