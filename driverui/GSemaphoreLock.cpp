/*
 * Turns the semaphore's zero-or-not answers into the lock's own result codes.
 */
#include "driverui/GSemaphoreLock.h"

int GSemaphoreLock::unlock() { return m_semaphore.unlock() == 0 ? 0 : -2; }

int GSemaphoreLock::lock() { return m_semaphore.lock() == 0 ? 0 : -1; }
