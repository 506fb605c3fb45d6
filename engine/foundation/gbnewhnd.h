#pragma once
#include <cstdint>

// Asks the driver server to purge its caches. Answers what the purge
// answered when it freed something; when it freed nothing the server goes
// into its fatal shutdown (it drops its cached instances and stops caching
// until its last context ends) and the answer is 0.
extern "C" uint32_t PurgeMemory();
