/*
 * Starts Xerces on first use; a function-local static remembers success, so its destructor
 * terminates only what was really started.
 */
#include "VARD_XmlLibrary.h"

#include <xercesc/util/PlatformUtils.hpp>

namespace VARD {

namespace {
struct CXmlLibrary {
  bool up = false;
  ~CXmlLibrary() {
    if (up) xercesc::XMLPlatformUtils::Terminate();
  }
};
}  // namespace

void UseXmlLibrary() {
  static CXmlLibrary library;
  if (library.up) return;
  xercesc::XMLPlatformUtils::Initialize("en_US");
  library.up = true;
}

}  // namespace VARD
