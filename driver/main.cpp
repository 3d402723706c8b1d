#include "driver/velt.h"
#include "platform/host.h"

int main(int argc, char** argv) {
    HostArguments(&argc, &argv);
    ProgramEntry(argc, argv);
}
