#pragma once
#include <ostream>
#include <string>
#include <vector>

// The kvdrvui commands that ask a printer's driver interface library, loaded
// from the driver directory, what it can do and for DEVMODEs:
//   caps PRINTER [INDEX...]  the capability answers, arrays decoded
//   forms PRINTER            the spooler's forms and which ones are offered
//   devmode PRINTER [--in FILE] [--out FILE] [--convert | --default | --fmode N]
// Each answers 0, 1 on failure, 2 for a usage error.
namespace kvdrvui {

int runCaps(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int runForms(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int runDevmode(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kvdrvui
