#pragma once

// kvbus ports | query PRINTER ID [PARAMETER] | watch PRINTER [SECONDS]:
// the machine's printers through the bus. argv[0] is the command.
int runPorts(int argc, char** argv);
int runQuery(int argc, char** argv);
int runWatch(int argc, char** argv);
