/*
 * Passes the command line to run_host and returns its exit status.
 */
#include "main/startup.h"

int main(int argc, char** argv) {
    return qel::host::run_host(argc, argv);
}
