/*
 * Program entry point: passes the command line to WBTolvar::main and returns its result.
 */
#include "driver/WBTolvar.h"

int main(int argc, char** argv) { return WBTolvar::main(argc, argv); }
