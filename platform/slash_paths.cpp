// The path rules of every host whose separator is "/": arguments come as
// they are, only "-" starts a switch (since "/" begins absolute paths), and
// every name a member gives is storable. The POSIX, library and web hosts
// share them.
#include "platform/host.h"

void HostArguments(int*, char***) {}

char HostPathSeparator() {
    return '/';
}

char HostSwitchCharacter() {
    return '-';
}

void HostOutputRoot(std::uint32_t) {}

std::uint32_t HostWritableName(char*, std::uint32_t length, std::uint32_t, bool) {
    return length;
}
