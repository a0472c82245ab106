/*
 * Hands the arguments to runBrenlowDecode and exits with its status.
 */
#include "cli/decode_tool.h"

int main(int argc, char** argv) {
    return brenlow::runBrenlowDecode(argc, argv);
}
