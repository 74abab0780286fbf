#include "services/system/wide_name.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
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

// The reparse data of a link as the system lays it out: tag, data length, two free bytes,
// then the offsets and lengths (in bytes) of the substitute and print names, a link's flags,
// and the names, substitute first.
std::string ReparseData(uint32_t tag, const std::u16string& substitute, const std::u16string& print,
                        uint32_t flags = 0) {
  auto append = [](std::string* data, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) data->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  std::string names;
  for (char16_t c : substitute + print) append(&names, c, 2);
  std::string fields;
  append(&fields, 0, 2);
  append(&fields, static_cast<uint32_t>(substitute.size() * 2), 2);
  append(&fields, static_cast<uint32_t>(substitute.size() * 2), 2);
  append(&fields, static_cast<uint32_t>(print.size() * 2), 2);
  if (tag == 0xA000000C) append(&fields, flags, 4);
  std::string data;
  append(&data, tag, 4);
  append(&data, static_cast<uint32_t>(fields.size() + names.size()), 2);
  append(&data, 0, 2);
  return data + fields + names;
}

TEST(WideNameTest, LinkTextOfReparseData) {
  constexpr uint32_t kSymlink = 0xA000000C;
  constexpr uint32_t kJunction = 0xA0000003;
  struct Case {
    std::string data;
    const char* text;
  };
  const Case cases[] = {
      {ReparseData(kSymlink, u"\\??\\C:\\WORK\\a.bi", u"C:\\WORK\\a.bi"), "C:\\WORK\\a.bi"},
      // The print name is the one the link was made with.
      {ReparseData(kSymlink, u"\\??\\C:\\WORK\\A.BI", u"C:\\Work\\a.bi"), "C:\\Work\\a.bi"},
      // Without a print name, the substitute name as a path is written.
      {ReparseData(kSymlink, u"\\??\\C:\\WORK\\a.bi", u""), "C:\\WORK\\a.bi"},
      {ReparseData(kSymlink, u"\\??\\UNC\\server\\share\\a.bi", u""), "\\\\server\\share\\a.bi"},
      // A relative link's text as it was made, leading nowhere too.
      {ReparseData(kSymlink, u"..\\up\\gone.bi", u"..\\up\\gone.bi", 1), "..\\up\\gone.bi"},
      {ReparseData(kSymlink, u"gone.bi", u"", 1), "gone.bi"},
      {ReparseData(kJunction, u"\\??\\D:\\LIB", u"D:\\LIB"), "D:\\LIB"},
      {ReparseData(kSymlink, u"\\??\\C:\\J\u00F6rg", u"C:\\J\u00F6rg"), "C:\\J\xC3\xB6rg"},
  };
  for (const Case& c : cases) {
    std::string text = "unset";
    EXPECT_TRUE(LinkTextOfReparseData(c.data, &text)) << c.text;
    EXPECT_EQ(c.text, text);
  }
}

TEST(WideNameTest, ReparseDataOfNoLinkHasNoText) {
  std::string link = ReparseData(0xA000000C, u"\\??\\C:\\a", u"C:\\a");
  std::string names_past_the_data = link;
  names_past_the_data[14] = 40;  // the print name's length
  std::string odd_offset = link;
  odd_offset[12] = 1;  // the print name's offset
  std::string short_length = link;
  short_length[4] = 4;  // fewer bytes than the link's own fields
  const std::string cases[] = {
      // Another kind of reparse point (a deduplicated file), with names as a link has them.
      ReparseData(0x80000013, u"\\??\\C:\\a", u"C:\\a"),
      // No name at all.
      ReparseData(0xA000000C, u"", u""),
      ReparseData(0xA000000C, u"\\??\\", u""),
      link.substr(0, 6),
      link.substr(0, link.size() - 2),
      names_past_the_data,
      odd_offset,
      short_length,
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::string text = "unset";
    EXPECT_FALSE(LinkTextOfReparseData(cases[i], &text)) << i;
    EXPECT_EQ("unset", text) << i;
  }
}

}  // namespace
}  // namespace incjoin
