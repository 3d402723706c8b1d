#include "tests/support/volume_names.h"

namespace velt_test {

std::vector<std::string> VolumeNames(const std::string& typed, int count, bool selfExtracting) {
    std::string name = typed;
    std::size_t base = 0, extension = 0;
    bool dot = false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '.') {
            dot = true;
            extension = i;
        } else if (name[i] == '/') {
            dot = false;
            base = i + 1;
        } else if (name[i] == ':') {
            base = i + 1;
        }
    }
    if (!dot) {
        extension = name.size();
        if (!selfExtracting) name += ".olm";
    }
    const std::string volumeExtension = selfExtracting ? ".olm" : name.substr(extension);

    std::vector<std::string> names{name};
    for (int v = 2; v <= count; ++v) {
        const std::string digits = std::to_string(v);
        name = name.substr(0, extension) + digits + volumeExtension;
        // The file name part keeps at most 8 characters, losing its first
        // ones; an extension that stands before it (a ":" behind the last
        // ".") leaves it as it is.
        if (extension >= base && extension + digits.size() - base > 8) {
            const std::size_t excess = extension + digits.size() - base - 8;
            name.erase(base, excess);
            extension -= excess;
        }
        names.push_back(name);
    }
    return names;
}

}  // namespace velt_test
