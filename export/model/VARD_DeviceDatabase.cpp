#include "VARD_DeviceDatabase.h"

namespace VARD {

CStr_Base::~CStr_Base() = default;
CStr_DBBase::~CStr_DBBase() = default;
CStr_CUSTOMER::~CStr_CUSTOMER() = default;

UnicodeString CStr_DBBase::AsRead(const char16_t* attribute, const AnsiString& text) const {
  // A text changed since it was read (edited, or taken from the host) is
  // its own.
  if (textsAsRead)
    if (const auto it = textsAsRead->find(attribute);
        it != textsAsRead->end() && AnsiString(it->second) == text)
      return it->second;
  return UnicodeString(text);
}
CStr_PROPERTY::~CStr_PROPERTY() = default;
CStr_BUILDING::~CStr_BUILDING() = default;
CStr_PLANE::~CStr_PLANE() = default;
CStr_FLOOR::~CStr_FLOOR() = default;
CStr_ROOM::~CStr_ROOM() = default;
CStr_TESTEDDEVICE::~CStr_TESTEDDEVICE() = default;

CDatabaseObject::~CDatabaseObject() {
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    delete *it;
    *it = nullptr;
  }
}

bool MatchesTypeAndText(const CStr_DBBase* r, int typeCode, const AnsiString& txt) {
  return r && r->GetTypeCode() == typeCode && r->txt == txt;
}

bool MatchesTypeAndTexts(const CStr_DBBase* r, int typeCode, const AnsiString& path,
                         const AnsiString& txt) {
  return MatchesTypeAndText(r, typeCode, txt) && r->pathKey == path;
}

bool MatchesTypeAndId(const CStr_DBBase* r, int typeCode, const AnsiString& id) {
  return r && r->GetTypeCode() == typeCode && r->id == id;
}

}  // namespace VARD
