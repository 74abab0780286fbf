#include "services/system/wide_name.h"

#include <gtest/gtest.h>

#include <string>

namespace incjoin {
namespace {

TEST(WideNameTest, ComponentsAsUtf8OrCodePage437) {
  struct Case {
    const char* bytes;
    std::u16string wide;
  };
  const Case cases[] = {
      {"C:\\WORK\\foo.bi", u"C:\\WORK\\foo.bi"},
      {"a/b\\c", u"a/b\\c"},
      {"J\xC3\xB6rg", u"J\u00F6rg"},
      {"\xE2\x82\xAC.bi", u"\u20AC.bi"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      // Not UTF-8: every byte of the name is its code page 437 glyph.
      {"M\x9AHLE.BI", u"M\u00DCHLE.BI"},
      {"\x8E\xE1", u"\u00C4\u00DF"},
      {"\xC3", u"\u251C"},
      {"\xC3\xB6\x9A", u"\u251C\u2562\u00DC"},
      {"\xC0\xAF", u"\u2514\u00BB"},
      {"\xED\xA0\x80", u"\u03C6\u00E1\u00C7"},
      {"\xF4\x90\x80\x80", u"\u2320\u00C9\u00C7\u00C7"},
      {"\xF8\x88\x80\x80\x80", u"\u00B0\u00EA\u00C7\u00C7\u00C7"},
      // Each component decides for itself: a current directory in UTF-8, names in 437.
      {"C:\\J\xC3\xB6rg\\M\x9A"
       "LL\\\xC3\xB6",
       u"C:\\J\u00F6rg\\M\u00DCLL\\\u00F6"},
      // Bytes below 0x80 are ASCII, control bytes and DEL too (never their glyphs).
      {"\x01\x7F", u"\u0001\u007F"},
      // Code page 437 bytes that form valid UTF-8 are read as UTF-8.
      {"\xC3\xA9", u"\u00E9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.wide, WideName(c.bytes)) << c.bytes;
  }
}

TEST(WideNameTest, EmptyComponentsAndSeparatorsStay) {
  EXPECT_EQ(u"", WideName(""));
  EXPECT_EQ(u"\\\\server\\share\\", WideName("\\\\server\\share\\"));
  EXPECT_EQ((std::u16string{u'\0', u'\u00C7'}), WideName(std::string("\0\x80", 2)));
}

TEST(WideNameTest, ReportedNamesBecomeUtf8) {
  struct Case {
    std::u16string wide;
    std::string bytes;
  };
  const Case cases[] = {
      {u"C:\\WORK", "C:\\WORK"},
      {u"J\u00F6rg", "J\xC3\xB6rg"},
      {u"\u20AC", "\xE2\x82\xAC"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {u"\u07FF\u0800\uFFFF", "\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
      // Unpaired surrogates, high or low, at the end or before another character.
      {{u'a', char16_t(0xD83D)}, "a\xEF\xBF\xBD"},
      {{char16_t(0xDE00), u'b'},
       "\xEF\xBF\xBD"
       "b"},
      {std::u16string(2, char16_t(0xD83D)), "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.bytes, NameBytes(c.wide)) << c.bytes;
  }
}

TEST(WideNameTest, Utf8NamesRoundTrip) {
  for (const char* bytes : {"plain.bi", "J\xC3\xB6rg\\\xE2\x82\xAC", "\xF0\x9F\x98\x80/x",
                            "\xF4\x8F\xBF\xBF", "\xC2\x80"}) {
    EXPECT_EQ(bytes, NameBytes(WideName(bytes)));
  }
  // A code page 437 name comes back as the UTF-8 of its glyphs.
  EXPECT_EQ(
      "M\xC3\x9C"
      "HLE.BI",
      NameBytes(WideName("M\x9AHLE.BI")));
}

TEST(WideNameTest, Utf8Validity) {
  EXPECT_TRUE(IsValidUtf8(""));
  EXPECT_TRUE(IsValidUtf8("\xEF\xBB\xBF"));
  EXPECT_TRUE(IsValidUtf8("\xED\x9F\xBF"));
  EXPECT_FALSE(IsValidUtf8("\xED\xBF\xBF"));
  EXPECT_FALSE(IsValidUtf8("\xE0\x9F\xBF"));
  EXPECT_FALSE(IsValidUtf8("\xF0\x8F\xBF\xBF"));
  EXPECT_FALSE(IsValidUtf8("\xC1\xBF"));
  EXPECT_FALSE(IsValidUtf8("\x80"));
  EXPECT_FALSE(IsValidUtf8("\xE2\x82"));
  EXPECT_FALSE(IsValidUtf8("\xE2\x82\x41"));
}

}  // namespace
}  // namespace incjoin
