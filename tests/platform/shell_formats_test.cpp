// The desktop's text formats on plain bytes: desktop-entry groups, the Exec key and the
// clipboard's file lists.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/shell_formats.h"

namespace velmora {
namespace {

TEST(DesktopGroup, OnlyTheAskedGroupsUnlocalisedKeysAreRead) {
  // The Comment line is its 8-character prefix plus kMaxDesktopLine characters, which puts it over
  // the length limit. The last header has text after its bracket, so it does not reopen the group
  // and Type stays out.
  const std::string text =
      "# a comment\n"
      "[Desktop Action New]\nExec=other\n"
      "[Desktop Entry]\r\n"
      "  Name = Paint  \r\n"
      "Name[de]=Malen\n"
      "Name=second Name is ignored\n"
      "#Exec=commented\n"
      "Exec=paint %f\n"
      "=no key\n"
      "Broken line\n"
      "Comment=" + std::string(kMaxDesktopLine, 'x') + "\n"
      "MimeType=image/png;image/jpeg;\n"
      "[Desktop Entry] trailing\nType=ignored\n";
  // The first Name wins and loses its surrounding blanks. The localised, commented, keyless and
  // over-long lines leave no entry.
  const std::map<std::string, std::string> expected = {
      {"Name", "Paint"}, {"Exec", "paint %f"}, {"MimeType", "image/png;image/jpeg;"}};
  EXPECT_EQ(ParseDesktopGroup(text, "Desktop Entry"), expected);
  // A group ends at the next header, so each Exec stays with its own group even though both stand
  // in one text.
  EXPECT_EQ(ParseDesktopGroup(text, "Desktop Action New"), (std::map<std::string, std::string>{{"Exec", "other"}}));
  EXPECT_TRUE(ParseDesktopGroup(text, "MIME Cache").empty());
}

TEST(DesktopGroup, StringEscapesAndListsAreUndone) {
  // Known escapes become their characters. An unknown one such as \q, or a lone backslash at the
  // end, is kept as written.
  struct Case {
    const char* value;
    const char* unescaped;
  } cases[] = {
      {R"(a\sb)", "a b"}, {R"(x\ny\tz\r)", "x\ny\tz\r"}, {R"(back\\slash)", R"(back\slash)"},
      {R"(other \q)", R"(other \q)"}, {"trailing \\", "trailing \\"},
  };
  for (const Case& c : cases) EXPECT_EQ(UnescapeDesktopString(c.value), c.unescaped) << c.value;
  // Empty items are dropped, both between two semicolons and after the closing one.
  EXPECT_EQ(SplitDesktopList("a.desktop;;b.desktop;"), (std::vector<std::string>{"a.desktop", "b.desktop"}));
  EXPECT_TRUE(SplitDesktopList("").empty());
}

TEST(DesktopExec, QuotedArgumentsComeBackAsTheyWere) {
  // The arguments cover what quoting must protect: shell-special characters, an empty argument
  // that must still count as a token, and a literal %f that must not come back as a field code.
  for (const char* arg : {"plain", "with space", R"(q"uo`te$s\)", "", "%f in text", "tab\there"}) {
    const auto tokens = SplitExec("prog " + QuoteExecArgument(arg));
    ASSERT_TRUE(tokens.has_value()) << arg;
    ASSERT_EQ(tokens->size(), 2u) << arg;
    EXPECT_EQ((*tokens)[1].text, arg);
  }
  // %F, %U or no field code at all means many files can be passed. A single-file code decides
  // against it even inside an option or beside %F.
  struct Case {
    const char* exec;
    bool many;
  } cases[] = {{"a %F", true}, {"a %U", true}, {"a", true}, {"a %f", false}, {"a --x=%u", false}, {"a %f %F", false}};
  for (const Case& c : cases) EXPECT_EQ(ExecTakesManyFiles(*SplitExec(c.exec)), c.many) << c.exec;
}

TEST(FileUris, LocalFilesAreReadAndEverythingElseIsLeftOut) {
  // An empty optional means the URI names no usable local file: another host or scheme, a relative
  // or missing path, a query or fragment, or an encoded NUL, which a path cannot contain. A
  // malformed percent sequence is kept literally instead.
  struct Case {
    const char* uri;
    std::optional<std::string> path;
  } cases[] = {
      {"file:///pics/a%20b.png", "/pics/a b.png"},
      {"FILE:///pics/x.png", "/pics/x.png"},
      {"file://localhost/srv/x.png", "/srv/x.png"},
      {"file:///pics/%C3%BC.jpg", "/pics/\xC3\xBC.jpg"},
      {"file:///raw space/ü.png", "/raw space/ü.png"},  // written unencoded by some programs
      {"file:///pct/100%.png", "/pct/100%.png"},       // a '%' without two hex digits
      {"file:///pct/%2x.png", "/pct/%2x.png"},
      {"file:///%25literal", "/%literal"},
      {"file://otherhost/x.png", std::nullopt},
      {"http://example.org/a.png", std::nullopt},
      {"file:relative.png", std::nullopt},
      {"file://", std::nullopt},
      {"file:///a%00b.png", std::nullopt},
      {"file:///a.png?query", std::nullopt},
      {"file:///a.png#part", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(LocalPathOfUri(c.uri), c.path) << c.uri;
  // Encoding works on UTF-8 bytes, so ü becomes %C3%BC. Slashes and the marks in (x);=@:~ stay
  // readable, while #, ?, % and the quote are encoded because they would change how the URI is
  // read.
  EXPECT_EQ(FileUriOf("/a b/ü/#?%\"/(x);=@:~.png"), "file:///a%20b/%C3%BC/%23%3F%25%22/(x);=@:~.png");
}

TEST(FileLists, TheGnomeListAndTheUriListCarryTheirFiles) {
  // The first line gives the operation and the rest are URIs. The blank line and the http entry
  // are skipped without losing the file after them.
  const TFileListText cut = ParseGnomeCopiedFiles("cut\nfile:///a%20b.png\n\nhttp://x/y.png\nfile:///c.png");
  EXPECT_TRUE(cut.cut);
  EXPECT_EQ(cut.paths, (std::vector<std::string>{"/a b.png", "/c.png"}));
  const TFileListText copy = ParseGnomeCopiedFiles("copy\r\nfile:///a.png\r\n");
  EXPECT_FALSE(copy.cut);
  EXPECT_EQ(copy.paths, (std::vector<std::string>{"/a.png"}));
  // Entries are separated by LF with none after the last, unlike the URI list below, which ends
  // each entry with CRLF.
  EXPECT_EQ(GnomeCopiedFilesText({"/a b.png", "/c.png"}, true), "cut\nfile:///a%20b.png\nfile:///c.png");
  // Splitting does not judge the scheme, so the http entry stays. Comments, blank lines and
  // surrounding blanks go.
  EXPECT_EQ(UriListEntries("# comment\r\nfile:///a.png\r\n\r\n  file:///b.png  \nhttp://x/\n"),
            (std::vector<std::string>{"file:///a.png", "file:///b.png", "http://x/"}));
  EXPECT_EQ(UriListText({"/a.png", "/b c.png"}), "file:///a.png\r\nfile:///b%20c.png\r\n");
}

}  // namespace
}  // namespace velmora
