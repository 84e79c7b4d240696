// The fuzz targets linked into the corpus runner, each under its own entry
// point, by name; the table ends with a null name.
#pragma once
#include <cstddef>
#include <cstdint>

struct FuzzCorpusTarget {
  const char* name;
  int (*run)(const std::uint8_t* data, std::size_t size);
};

extern const FuzzCorpusTarget kFuzzCorpusTargets[];
