// The configured manual page of this build, and the switches it documents.
#pragma once

#include <set>
#include <string>

namespace velt_test {

std::string ManualPage();  // the roff text, version filled in

// Every switch named in an item tag under OPTIONS, as typed ("-o",
// "--help"): the words of the tag lines that begin with "-".
std::set<std::string> DocumentedSwitches();

}  // namespace velt_test
