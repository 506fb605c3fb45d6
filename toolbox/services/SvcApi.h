#pragma once

// Marks what KVSVC exports; every exported plain function has C linkage.
#define KVSVC_API __attribute__((visibility("default")))
