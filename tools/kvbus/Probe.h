#pragma once

// kvbus probe ...: talks to one printer by hand. argv[0] is "probe".
int runProbe(int argc, char** argv);
