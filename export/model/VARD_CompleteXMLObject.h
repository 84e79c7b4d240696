// The load target of the tester's database XML: a record of the tester, the
// tester's configuration block and the database part. A load fills only the
// database part's record list; the tester record and the configuration block
// stay empty and are never read.
#pragma once
#include <array>
#include <deque>

#include "VARD_DeviceDatabase.h"

namespace VARD {

// A block of N wide texts, empty when built.
template <int N>
struct GTextBlock {
  std::array<UnicodeString, N> texts;
  bool IsEmpty() const {
    for (const auto& t : texts)
      if (!t.IsEmpty()) return false;
    return true;
  }
};

struct CStr_TESTDEVICE : GTextBlock<11> {};
struct CStr_CONFIG : GTextBlock<5> {};
struct CStr_PROFILES : GTextBlock<6> {
  virtual ~CStr_PROFILES();
};
struct CStr_PROFILE : GTextBlock<10> {};
struct CStr_CULTURES : CStr_PROFILES {
  ~CStr_CULTURES() override;
};
struct CStr_CULTURE : GTextBlock<3> {};
struct CStr_REGIONS : GTextBlock<3> {};
struct CStr_REGION : GTextBlock<5> {};
struct CStr_SYSTEM : GTextBlock<5> {};
struct CStr_BOARDS : GTextBlock<4> {};
struct CStr_BOARD : GTextBlock<9> {};
struct CStr_DISPLAY : GTextBlock<3> {};

// A header record followed by a sequence of entries held by value.
template <class Header, class Entry>
struct GRecordBlock {
  Header header;
  std::deque<Entry> entries;
  bool IsEmpty() const { return header.IsEmpty() && entries.empty(); }
};

struct CProfilesObject : GRecordBlock<CStr_PROFILES, CStr_PROFILE> {};
struct CCulturesObject : GRecordBlock<CStr_CULTURES, CStr_CULTURE> {};
struct CRegionsObject : GRecordBlock<CStr_REGIONS, CStr_REGION> {};
struct CBoardsObject : GRecordBlock<CStr_BOARDS, CStr_BOARD> {};

struct CHardwareObject {
  CBoardsObject boards;
  CStr_DISPLAY display;
  bool IsEmpty() const { return boards.IsEmpty() && display.IsEmpty(); }
};

struct CConfigurationObject {
  CStr_CONFIG config;
  CProfilesObject profiles;
  CCulturesObject cultures;
  CRegionsObject regions;
  CStr_SYSTEM system;
  CHardwareObject hardware;
  bool IsEmpty() const {
    return config.IsEmpty() && profiles.IsEmpty() && cultures.IsEmpty() && regions.IsEmpty() &&
           system.IsEmpty() && hardware.IsEmpty();
  }
};

class CCompleteXMLObject {
 public:
  CCompleteXMLObject() = default;
  CCompleteXMLObject(const CCompleteXMLObject&) = delete;
  CCompleteXMLObject& operator=(const CCompleteXMLObject&) = delete;

  CStr_TESTDEVICE tester;
  CConfigurationObject configuration;
  CDatabaseObject database;  // its record list receives the loaded records
};

}  // namespace VARD
