/*
 * Copies the parsed command line field by field into the options of a batch run; nothing is
 * checked or replaced here, so a perHost of 0 still means "as many as jobs" afterwards.
 */
#include "app/batch_options.h"

namespace shell {

BatchOptions FromCommandLine(const CommandLine& line) {
    BatchOptions options;
    options.urls = line.urls;
    options.folder = line.output;
    options.jobs = line.jobs;
    options.perHost = line.perHost;
    options.retries = line.retries;
    options.force = line.force;
    options.quiet = line.quiet;
    options.report = line.report;
    options.maxTime = line.maxTime;
    options.archive = line.archive;
    options.at = line.at;
    options.find = line.find;
    options.allVersions = line.allVersions;
    options.archiveIndex = line.archiveIndex;
    return options;
}

}  // namespace shell
