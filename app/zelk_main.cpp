// The program zelk-proto. It reads no command-line arguments.
#include "ZelkApplication.h"

int main(int argc, char** argv) {
    return ZelkMain(argc, argv);
}
