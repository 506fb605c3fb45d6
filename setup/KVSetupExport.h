#pragma once

// Marks what KVSETUP exports; every exported function has C linkage.
#define KVSETUP_API __attribute__((visibility("default")))
