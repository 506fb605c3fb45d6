#pragma once
#include <cstdint>

// Asks the driver server to purge its caches. Answers what the purge
// answered when it freed something; when it freed nothing the server is shut
// down and fatal error 101 ends the process.
extern "C" uint32_t PurgeMemory();
