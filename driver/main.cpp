/*
 * Passes the command line straight to ProgramEntry and does no work itself.
 */
#include "driver/velt.h"

int main(int argc, char** argv) {
    ProgramEntry(argc, argv);
}
