// The add-in methods the host knows by class and method name.
#pragma once
#include <utility>
#include <vector>

namespace TH {
const std::vector<std::pair<const char*, const char*>>& KnownExports();
}
