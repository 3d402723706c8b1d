// The names a volume set's files have, worked out from the naming rules
// apart from the program's code: a model to check it against.
#pragma once

#include <string>
#include <vector>

namespace velt_test {

// The names of volumes 1 to `count` of the set started as `typed` (the
// archive name as typed, or a self-extracting program's path).
std::vector<std::string> VolumeNames(const std::string& typed, int count, bool selfExtracting = false);

}  // namespace velt_test
