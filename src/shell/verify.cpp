/*
 * Prints one line to `err` and returns 2 without reading its other arguments.
 */
#include "shell/verify.h"

namespace shell {

int RunVerify(const std::vector<std::string>&, const std::string&, std::FILE*, std::FILE* err) {
    std::fputs("ota-downloader: --verify is not available yet\n", err);
    return 2;
}

}  // namespace shell
