// The program zelk-proto. It reads no command-line arguments.
#include "app/ZelkApplication.h"

using namespace zelk;

int main(int argc, char** argv) {
    return ZelkMain(argc, argv);
}
