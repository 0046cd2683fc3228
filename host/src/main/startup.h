#pragma once

namespace qel::host {

// Runs the desktop application from process start to exit and returns the
// process exit status.
int run_host(int argc, char** argv);

} // namespace qel::host
