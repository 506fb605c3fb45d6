#pragma once

// Marks what KVBUS exports; every exported C function also has C linkage.
#define KVBUS_API __attribute__((visibility("default")))

// Marks a class of KVBUS's own whose types fill standard templates (threads,
// shared pointers): the standard library's templates are of default
// visibility and would export such instantiations unless the class says
// hidden itself.
#define KVBUS_LOCAL __attribute__((visibility("hidden")))
