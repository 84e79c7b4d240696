// The reader of the tester's reply envelope, definition list, instance
// identifier and language file, and its behaviour on bad input.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ReplyFixtures.h"
#include "VARD_DeviceHelpers.h"

namespace {

using VARD::EXmlReplyError;

// The code counts only once the whole text has parsed: the cut reply already holds a complete
// error element with 0, yet it gives -1. So -1 stands for a missing, empty or non-numeric error
// and for text that is no XML, while 0 is kept for a reply that reports success.
TEST_F(ReplyParserTest, CheckReplyGivesTheErrorCodeAndNeverRaises) {
  struct Case {
    UnicodeString reply;
    int code;
  } cases[] = {
      {Reply("envelope_ok.xml"), 0},
      {Reply("envelope_error301.xml"), 301},
      {Reply("envelope_no_error.xml"), -1},
      {u"<reply><error></error></reply>", -1},
      {u"<reply><error>3x</error></reply>", -1},
      {u"<reply><error>0</error>", -1},  // cut in the middle
      {u"not xml at all", -1},
      {u"", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(parser.CheckReply(c.reply), c.code) << c.reply;
}

TEST_F(ReplyParserTest, DataTextAndTruthOfTheEnvelope) {
  // The expected text is itself markup: the envelope carries an inner document as the text of its
  // data, and operations such as ParseDefinitionList parse that text a second time.
  EXPECT_EQ(parser.GetDataText(Reply("envelope_ok.xml")),
            UnicodeString(u"<Measurement identifier=\"RPE\" representation=\"TS1120\"/>"));
  // Without "error" the data is still read.
  EXPECT_TRUE(parser.IsDataTrue(Reply("envelope_no_error.xml")));
  // A reply without data is not an error: the text is empty, and IsDataTrue below gives false for
  // it.
  EXPECT_TRUE(parser.GetDataText(u"<reply><error>0</error></reply>").IsEmpty());
  // The comparison is exact: other case, a digit or a leading blank each make the answer false.
  for (const char16_t* data : {u"TRUE", u"1", u" true", u""})
    EXPECT_FALSE(parser.IsDataTrue(UnicodeString(u"<reply><error>0</error><data>") + data +
                                   u"</data></reply>"))
        << UnicodeString(data);
  EXPECT_FALSE(parser.IsDataTrue(u"<reply><error>0</error></reply>"));
}

TEST_F(ReplyParserTest, DeviceErrorRaisesItsText) {
  const UnicodeString reply = Reply("envelope_error301.xml");
  EXPECT_EQ(parser.CheckReply(reply), 301);
  // Written out instead of EXPECT_THROW because both the type and the message matter.
  // EXmlReplyError is caught ahead of the general Exception, so a device error reported as an XML
  // error fails here and does not slip into the message check.
  try {
    parser.GetDataText(reply);
    FAIL() << "no exception";
  } catch (const EXmlReplyError&) {
    FAIL() << "a device error is no XML error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, VARD::GetDeviceErrorText(301));
  }
  // A refused question must raise here: a plain false would read as the tester's answer "no".
  EXPECT_THROW(parser.IsDataTrue(reply), Exception);
  EXPECT_THROW(parser.ParseDefinitionList(reply), Exception);
  // An "error" that is not a number fails the typed operations too.
  EXPECT_THROW(parser.GetDataText(u"<reply><error>x</error><data>a</data></reply>"), EConvertError);
}

TEST_F(ReplyParserTest, ValueOnOfTheInnerRoot) {
  EXPECT_TRUE(parser.IsValueOn(Reply("power_socket_needed.xml")));
  // Lower-case "on" does not count. A missing attribute and an envelope without data give false as
  // well, with no exception.
  EXPECT_FALSE(parser.IsValueOn(Envelope("<PowerSocket value=\"on\"/>")));
  EXPECT_FALSE(parser.IsValueOn(Envelope("<PowerSocket/>")));
  EXPECT_FALSE(parser.IsValueOn(u"<reply><error>0</error></reply>"));
}

TEST_F(ReplyParserTest, DefinitionListKeepsTheLastCaptionOfAnIdentifier) {
  const VARD::CSTRMap list = parser.ParseDefinitionList(Reply("definition_list.xml"));
  const VARD::CSTRMap expected{
      {"ProbeCheck", "TS1003"}, {"RISO", "TS1002"}, {"RPE", "TS1004"}};
  EXPECT_EQ(list, expected);
  // An entry with an identifier but no caption fails the whole list; it is not skipped.
  EXPECT_THROW(parser.ParseDefinitionList(Envelope("<D><F identifier=\"RPE\"/></D>")),
               EConvertError);
}

TEST_F(ReplyParserTest, InstanceIdFollowsItsIdentifierInTextOrder) {
  struct Case {
    UnicodeString reply;
    const char16_t* wanted;
    const char* id;
  } cases[] = {
      {Reply("instance_rpe.xml"), u"RPE", "7"},
      {Reply("instance_rpe.xml"), u"RISO", ""},
      // An instanceID before any identifier belongs to none.
      {Reply("instance_id_first.xml"), u"RPE", ""},
      {Envelope("<I identifier=\"RPE\" b=\"x\" instanceID=\"12\"/>"), u"RPE", "12"},
      {Envelope("<I identifier=\"\" instanceID=\"3\"/>"), u"", ""},
      {u"<reply><error>0</error></reply>", u"RPE", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parser.ParseInstanceId(c.reply, c.wanted), AnsiString(c.id)) << c.reply;
  // An empty result means that the reply was read and names no such instance. A reply with an
  // error code raises, which keeps the two outcomes apart for the caller.
  EXPECT_THROW(parser.ParseInstanceId(Envelope("<I/>", "404"), u"RPE"), Exception);
}

TEST_F(ReplyParserTest, LanguageFileGivesTheGermanTextsInTheCodePage) {
  const VARD::CSTRMap texts = parser.ParseTranslationFile(Reply("language_file.xml"));
  // Stops the test on a wrong count, since at() below would throw for a missing key.
  ASSERT_EQ(texts.size(), 3u);
  // The literal is split because a hex escape takes every hex digit that follows: unsplit, the "f"
  // of "fung" would become part of the character code. The "b" after \xDC needs the same split.
  EXPECT_EQ(texts.at("TS1167"), AnsiString("Schutzleiterpr\xFC" "fung"));
  EXPECT_EQ(texts.at("TS1601"), AnsiString("?-\xDC" "bergang"));  // no omega in the code page
  EXPECT_EQ(texts.at("TS1602"), AnsiString("Ma\xDF"));            // the later entry wins
}

TEST_F(ReplyParserTest, LanguageFileWithoutGermanFailsAndWithoutEntriesIsEmpty) {
  EXPECT_THROW(parser.ParseTranslationFile(
                   u"<LANGUAGES><MoFile Culture=\"en-GB\"><TRANSLATIONS/></MoFile></LANGUAGES>"),
               Exception);
  // A German section without entries gives an empty map, while a file without that section raises.
  // The root's name plays no part: "L" serves as well as "LANGUAGES".
  EXPECT_TRUE(parser.ParseTranslationFile(u"<L><MoFile Culture=\"de-DE\"/></L>").empty());
  EXPECT_THROW(parser.ParseTranslationFile(u"<L><MoFile Culture=\"de-DE\">"), EXmlReplyError);
}

// Outside input that is not what the tester sends: a failure, never a crash,
// never an entity expanded or fetched.
TEST_F(ReplyParserTest, BadInputFailsCleanly) {
  const std::string enormous(4 * 1024 * 1024, 'a');
  // The row with the nul passes its length explicitly, so that the text after the nul reaches the
  // parser too.
  struct Case {
    const char* what;
    UnicodeString reply;
  } cases[] = {
      {"malformed", u"<reply><error>0</error><data>x</dat></reply>"},
      {"cut", u"<reply><error>0</error><data>&lt;Inst"},
      {"doctype with entity",
       u"<!DOCTYPE reply [<!ENTITY e \"true\">]><reply><error>0</error><data>&e;</data></reply>"},
      {"external entity",
       u"<!DOCTYPE reply [<!ENTITY e SYSTEM \"file:///etc/hostname\">]>"
       u"<reply><error>0</error><data>&e;</data></reply>"},
      {"external dtd", u"<!DOCTYPE reply SYSTEM \"http://127.0.0.1:9/x.dtd\"><reply/>"},
      {"undeclared entity", u"<reply><error>0</error><data>&e;</data></reply>"},
      {"embedded nul", UnicodeString(u"<reply><error>0</error>\0</reply>", 33)},
      {"two roots", u"<reply/><reply/>"},
  };
  for (const Case& c : cases) {
    // The same text is put to both contracts: CheckReply turns the failure into -1, the typed
    // operation raises it as an XML error.
    EXPECT_EQ(parser.CheckReply(c.reply), -1) << c.what;
    EXPECT_THROW(parser.GetDataText(c.reply), EXmlReplyError) << c.what;
  }
  // A DOCTYPE inside the data text is refused as well.
  EXPECT_THROW(parser.ParseDefinitionList(Envelope(
                   "<!DOCTYPE D [<!ENTITY x \"y\">]><D><F identifier=\"&x;\" caption=\"c\"/></D>")),
               EXmlReplyError);
  // An enormous attribute is only big.
  const UnicodeString big = Envelope("<I identifier=\"RPE\" instanceID=\"" + enormous + "\"/>");
  // The full 4 * 1024 * 1024 = 4194304 characters come back, so nothing is cut on the way.
  EXPECT_EQ(parser.ParseInstanceId(big, u"RPE").Length(), static_cast<int>(enormous.size()));
  // Bytes that are not UTF-8 in the language file decode to replacement marks.
  const VARD::CSTRMap texts = parser.ParseTranslationFile(UnicodeString(
      AnsiString("<L><MoFile Culture=\"de-DE\"><TRANSLATIONS><T Key=\"K\">a\xFC\xC3</T>"
                 "</TRANSLATIONS></MoFile></L>")));
  // 0xFC starts no valid UTF-8 sequence, and 0xC3 needs a continuation byte but "<" follows. Each
  // becomes one mark of its own, hence two question marks after the "a".
  EXPECT_EQ(texts.at("K"), AnsiString("a??"));
}

TEST_F(ReplyParserTest, AnEncodingDeclarationDoesNotChangeTheText) {
  // The text is already UTF-16; a declaration of another encoding is ignored.
  const UnicodeString reply(
      u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><reply><error>0</error>"
      u"<data>\u00E4\u20AC</data></reply>");
  // ISO-8859-1 has no euro sign, so the second character shows that the declared encoding was not
  // applied.
  EXPECT_EQ(parser.GetDataText(reply), UnicodeString(u"\u00E4\u20AC"));
}

// What one text declares does not change how the next one is read.
TEST_F(ReplyParserTest, EachReplyIsReadOnItsOwnTerms) {
  // The two probes change their verdict with the XML version: a literal U+0081 is allowed in 1.0
  // but not in 1.1, and the reference &#1; is allowed in 1.1 but not in 1.0. A version left over
  // from an earlier reply would therefore show in both.
  const UnicodeString good(AnsiString("<reply><error>0</error><data>a\x81</data></reply>"));
  const UnicodeString bad(u"<reply><error>0</error><data>&#1;</data></reply>");
  struct Earlier {
    const char* what;
    std::function<void()> read;
  } earlier[] = {
      {"nothing before", [] {}},
      {"a reply of version 1.1",
       [this] { parser.GetDataText(u"<?xml version=\"1.1\"?><reply><error>0</error></reply>"); }},
      {"an unterminated declaration in the data",
       [this] { parser.ParseDefinitionList(Envelope("<?xml version=\"1.1\"")); }},
  };
  for (const Earlier& e : earlier) {
    // Whether the earlier read succeeds does not matter, only what it might leave behind, so its
    // exception is dropped.
    try {
      e.read();
    } catch (const std::exception&) {
    }
    EXPECT_EQ(parser.GetDataText(good).ToUtf8(), UnicodeString(u"a\u0081").ToUtf8()) << e.what;
    // Read again so that the bad text also comes directly after the earlier one; the good reply in
    // between could have cleared whatever it left.
    try {
      e.read();
    } catch (const std::exception&) {
    }
    EXPECT_THROW(parser.GetDataText(bad), EXmlReplyError) << e.what;
  }
}

}  // namespace
