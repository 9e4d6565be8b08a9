// A batch run in process, as the tests of the batch mode start it: its exit status and what it
// printed on each stream.
#pragma once

#include <cstdio>
#include <string>

#include "cli/batch.h"
#include "support/files.h"

namespace shelltest {

struct BatchResult {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string ReadBack(std::FILE* file) {
    std::string text = testsupport::StreamText(file);
    std::fclose(file);
    return text;
}

inline BatchResult RunBatch(const shell::BatchOptions& options) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    BatchResult result;
    platform::StopRequest stop;
    result.status = shell::RunBatch(options, {out, err, false}, stop);
    result.out = ReadBack(out);
    result.err = ReadBack(err);
    return result;
}

}  // namespace shelltest
