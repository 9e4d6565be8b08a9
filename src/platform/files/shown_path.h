// Paths as a person reads them in the list, in the batch output and in failure texts.
#pragma once

#include <string>

#include "platform/failure/failure.h"

namespace platform {

// `path` with every folder separator written the way the system writes it: unchanged on Linux,
// "\" throughout on Windows ("C:\Out\Café\Demo\Demo.cod", never "C:/Out/Café/Demo/Demo.cod").
// Only for showing: the program itself keeps using its own paths.
std::string ShownPath(std::string path);

// A failure at `path`, named as ShownPath shows it.
Failure PathFailure(FailureKind kind, const std::string& path, std::string words);

}  // namespace platform
