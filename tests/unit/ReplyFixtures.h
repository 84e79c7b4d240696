// The tester's replies written out under tests/replies, read as the remote
// connection hands them on: the bytes taken in the system code page.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "VARD_XML_Parser.h"

inline std::string ReplyBytes(const std::string& name) {
  std::ifstream in(std::string(VARD_REPLY_FIXTURES) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline UnicodeString Reply(const std::string& name) {
  return UnicodeString(AnsiString(ReplyBytes(name)));
}

// An envelope around an inner document given as text (escaped by CDATA).
inline UnicodeString Envelope(const std::string& inner, const std::string& error = "0") {
  return UnicodeString(AnsiString("<reply><error>" + error + "</error><data><![CDATA[" + inner +
                                  "]]></data></reply>"));
}

class ReplyParserTest : public ::testing::Test {
 protected:
  std::unique_ptr<VARD::TDLG_XML_Parser> owner = std::make_unique<VARD::TDLG_XML_Parser>(nullptr);
  VARD::TDLG_XML_Parser& parser = *owner;
};
