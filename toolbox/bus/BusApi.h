#pragma once

// Marks what KVBUS exports; every exported C function also has C linkage.
#define KVBUS_API __attribute__((visibility("default")))
