// Helpers of the fuzz targets: a scratch installation tree for the whole run,
// reading the input in pieces, and a property check that aborts loudly.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "AW_HostInterface.h"
#include "Sandbox.h"
#include "TestHost.h"
#include "UString.h"

extern "C" void AWCALL PLOVA(AW::HostLinkRecord*);
extern "C" void AWCALL PLOVA_RO(AW::HostLinkRecord*);

namespace fuzzsupport {

// One installation tree (folders, temp, IDS texts) for every input of a run.
inline TH::Sandbox& Tree() {
  static TH::Sandbox* tree = new TH::Sandbox();
  return *tree;
}

// The add-in linked to an in-process test host, for code that asks the host
// (the protocol log's header asks for the host's version).
inline void LinkHost() {
  static TH::TestHost* host = [] {
    Tree();
    auto* h = new TH::TestHost();
    h->UseInProcess(&PLOVA, &PLOVA_RO);
    h->CallPlova();
    return h;
  }();
  (void)host;
}

// Takes the input apart: a byte, then pieces ended by a separator byte.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size)
      : rest_(reinterpret_cast<const char*>(data), size) {}
  std::uint8_t Byte() {
    if (rest_.empty()) return 0;
    const auto b = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return b;
  }
  // Up to the next byte `sep` (removed) or the end.
  std::string Piece(char sep = '\x01') {
    const std::size_t p = rest_.find(sep);
    std::string out(rest_.substr(0, p));
    rest_.remove_prefix(p == std::string_view::npos ? rest_.size() : p + 1);
    return out;
  }
  std::string Rest() {
    std::string out(rest_);
    rest_ = {};
    return out;
  }

 private:
  std::string_view rest_;
};

// 8-bit text in the add-in's code page as a wide text.
inline UnicodeString Ansi(const std::string& bytes) {
  return UnicodeString(AnsiString(bytes.c_str(), static_cast<int>(bytes.size())));
}

[[noreturn]] inline void Fail(const char* property, const std::string& detail) {
  std::fprintf(stderr, "property violated: %s\n%s\n", property, detail.c_str());
  std::abort();
}

#define FUZZ_CHECK(cond, detail) \
  do {                           \
    if (!(cond)) ::fuzzsupport::Fail(#cond, (detail)); \
  } while (0)

}  // namespace fuzzsupport
