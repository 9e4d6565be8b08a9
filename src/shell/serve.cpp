/*
 * Prints one line to `err` and returns 2 without serving anything.
 */
#include "shell/serve.h"

namespace shell {

int RunServe(const ServeOptions&, std::FILE*, std::FILE* err) {
    std::fputs("ota-downloader: --serve is not available yet\n", err);
    return 2;
}

}  // namespace shell
