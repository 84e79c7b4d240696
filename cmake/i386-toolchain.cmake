# 32-bit x86 build on an x86-64 Debian host with the i386 multiarch packages.
# The binaries run under qemu-i386.
#
# Every part of it (the add-in, the run-time, the test host, the tests) has
# 64-bit file offsets and time: without them stat and readdir fail with
# EOVERFLOW on a file of a large inode number, size or time (on ext4 under
# qemu-i386 every readdir does), and the clock ends in January 2038. No
# record the host shares holds an off_t or a time_t, nor does any call into
# SQLite or Xerces, so their layouts and the i386 libraries' ABI stay as
# they are (RtlDefs.h checks the flags). Those libraries themselves stay in
# 32-bit time (the C++ library's file queries and system clock, SQLite's
# status of a database file): the add-in and the run-time ask files and the
# clock with their own calls (platform/FileQueries.h, Clock.h).
#
# Floating point is done in SSE2 registers, as on x86-64: every double a
# computation or a call gives is a double (the x87 unit keeps 64-bit
# mantissas until a value is stored, so one date text parsed twice could
# compare unequal with itself). The calling convention stays the host's:
# a double is still returned in st(0). RtlDefs.h checks the flags.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_FIND_ROOT_PATH /usr/lib/i386-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386;-L;/)
