#pragma once
#include <string>
#include <vector>

// The probe commands of kvbus, with their operands in order.
struct ProbeCommand {
    const char* name;
    const char* summary;
    std::vector<const char*> operands;
};
const std::vector<ProbeCommand>& probeCommands();

// kvbus probe COMMAND OPERAND...: talks to one printer by hand. `operands`
// holds as many words as the command's operands.
int runProbe(const std::string& command, const std::vector<std::string>& operands);
