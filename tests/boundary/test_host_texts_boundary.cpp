// The 8-bit texts of the records host and add-in exchange, filled the host's
// way (a plain new char[] text in the field), and the size of the record-type
// description's cache entries. Run in the 32-bit build too, where the records
// have the host's layout.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "AW_FuncDscr.h"
#include "AW_ResultRecords.h"
#include "AW_RoObjectDef.h"
#include "AW_TesterRecords.h"

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr std::size_t kOptionsText = offsetof(AW::CTestOptions, Text);
constexpr std::size_t kDeviceTexts = offsetof(AW::CDeviceInfo, Texts);
constexpr std::size_t kFunctionId = offsetof(AW::CFunctionDscr, FunctionId);
constexpr std::size_t kCaption = offsetof(AW::CFunctionDscr, Caption);
#pragma GCC diagnostic pop

// The pointer slot of a text field at an offset of a record.
char*& Slot(void* record, std::size_t offset) {
  return *reinterpret_cast<char**>(static_cast<unsigned char*>(record) + offset);
}

// What the host does: a new char[] copy of the text, put into the field.
void HostFill(void* record, std::size_t offset, const char* text) {
  char* t = new char[std::strlen(text) + 1];
  std::strcpy(t, text);
  Slot(record, offset) = t;
}

TEST(HostTextsBoundary, OffsetsAreTheHostsOnThirtyTwoBits) {
#if defined(__i386__)
  EXPECT_EQ(kOptionsText, 4u);
  EXPECT_EQ(kDeviceTexts, 160u);
  EXPECT_EQ(kFunctionId, 0u);
  EXPECT_EQ(kCaption, 4u);
  EXPECT_EQ(sizeof(AW::CRoIndexDef), 52u);
  EXPECT_EQ(sizeof(AW::CRoReferenceDef), 60u);
#else
  GTEST_SKIP() << "the host's layout is the 32-bit one";
#endif
}

TEST(HostTextsBoundary, TestOptionsTextFilledByTheHostReadsWhole) {
  AW::CTestOptions options;
  EXPECT_EQ(Slot(&options, kOptionsText), nullptr);  // empty is null
  EXPECT_STREQ(options.Text.c_str(), "");
  HostFill(&options, kOptionsText, "HELLO");
  EXPECT_STREQ(options.Text.c_str(), "HELLO");
  EXPECT_EQ(std::strlen(options.Text.c_str()), 5u);
  AW::CTestOptions copy;
  copy = options;
  EXPECT_STREQ(copy.Text.c_str(), "HELLO");
  EXPECT_NE(copy.Text.Data(), options.Text.Data());
}  // both texts are freed with array delete here

TEST(HostTextsBoundary, DeviceInfoTextsCopyDeeplyAndFreeTheHostsTexts) {
  auto* info = new AW::CDeviceInfo;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Slot(info, kDeviceTexts + i * sizeof(char*)), nullptr);
  const char* texts[] = {"SERIAL-1", "Bohrmaschine", "", "Lager 2", "Pr\xFC" "fung"};
  for (int i = 0; i < 5; ++i) HostFill(info, kDeviceTexts + i * sizeof(char*), texts[i]);
  const AW::CDeviceInfo copy(*info);
  delete info;  // frees the host's texts; the copy keeps its own
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(copy.Texts[i].c_str(), texts[i]) << i;
  EXPECT_EQ(copy.RecordVersion, 2);
}

TEST(HostTextsBoundary, FunctionTestDescriptorHoldsPlainEightBitTexts) {
  const AW::CFunctionDscr f(u"VARD FT-3", u"Sichtprüfung");
  // The host reads two plain C texts in the system code page.
  EXPECT_STREQ(Slot(const_cast<AW::CFunctionDscr*>(&f), kFunctionId), "VARD FT-3");
  EXPECT_STREQ(Slot(const_cast<AW::CFunctionDscr*>(&f), kCaption), "Sichtpr\xFC" "fung");
  const AW::CFuncDscrTransferBuf buf(f);
  EXPECT_EQ(buf.FunctionId, u"VARD FT-3");
  EXPECT_EQ(buf.Caption, u"Sichtprüfung");
}

}  // namespace
