// Files and folders dated past the end of 32-bit seconds in January 2038.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <string>

namespace past2038 {

// 1 July 2040, 00:00:00 UTC.
constexpr std::time_t kJuly2040 = 2224713600;

// Dates the entry (a link itself, not what it leads to) 1 July 2040.
inline void Date(const std::string& path) {
  const struct timespec t[2] = {{kJuly2040, 0}, {kJuly2040, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), t, AT_SYMLINK_NOFOLLOW), 0) << path;
}

}  // namespace past2038
