// The assertion handler and the table of internal message texts.
#pragma once
#include <map>
#include <vector>

#include "SysUtils.h"

// Reports a broken internal condition to the user: shows the report with Yes
// and No and throws UTL::XAssert when the user answers Yes; any other answer
// returns and the caller goes on as if the condition had held.
void AssertionFailed(const char* expression, const char* file, int line);

namespace UTL {

class XAssert : public System::Sysutils::Exception {
 public:
  XAssert(const char* expression, const char* file, int line);
  ~XAssert() override;
  // The report text; valid until the next GetText call on any instance.
  virtual const char16_t* GetText() const;

  UnicodeString Expression;
  AnsiString SourceFile;
  int Line;
};

// The assertion report: message row 0, expression, line feed, file, "\nLine " and line.
UnicodeString BuildAssertionReport(const char* expression, const char* file, int line);

template <class E>
class GStringMap {
 public:
  void Add(E key, const char* text) {
    texts_[key] = text;
    keys_.push_back(key);
  }
  const char* Get(E key) const {
    auto it = texts_.find(key);
    return it == texts_.end() ? nullptr : it->second;
  }
  const std::vector<E>& Keys() const { return keys_; }

 private:
  std::map<E, const char*> texts_;
  std::vector<E> keys_;
};

// Fixed underlying type: a key without a row is a valid value, not undefined behaviour.
enum EXStrings : int { xsInternalError = 0, xsIniReadOnly = 1 };

class XMsg : public GStringMap<EXStrings> {
 public:
  XMsg();
};

// The text of a message row (UTF-8 literal), null for a key without a row.
const char* GetXMsgText(EXStrings key);

}  // namespace UTL

// Checks a condition and reports it through AssertionFailed when it fails.
#define UTL_ASSERT(cond) \
  do {                   \
    if (!(cond)) ::AssertionFailed(#cond, __FILE__, __LINE__); \
  } while (0)
