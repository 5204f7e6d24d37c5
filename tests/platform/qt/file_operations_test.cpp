/*
 * Runs the desktop-entry, file clipboard, file name and safe copy or move functions against real
 * files in temporary folders and compares what is left on disk. The small helpers write and read
 * files, list folders and turn a whole tree into comparable text. Copy tests take a snapshot
 * first, force a failure through a size limit, a permission, a cancel or a special file, and then
 * require the same snapshot again. Some tests change state of the whole process, such as
 * environment variables or the file size limit, and put it back before they end.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <csignal>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>
#include <sys/stat.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

#include "platform/qt/desktop_apps.h"
#include "platform/qt/file_operations.h"
#include "support/test_support.h"

namespace velmora {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Creates missing parent folders first, since opening a stream does not. An existing file is
// overwritten, and the temporary stream closes at the end of its statement, so the bytes can be
// read back right after the call.
void WriteText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so comparing with non-empty text also
// proves that the file exists.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Hidden files are included so that a leftover temporary file with a leading dot would show up.
// Folders are not listed; AllEntries below covers those.
QStringList Entries(const std::filesystem::path& folder) {
  return QDir(Q(folder.string())).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(DesktopExec, FieldCodesAndQuotingBecomeArguments) {
  TDesktopApp app;
  app.name = "Paint";
  app.icon = "paint";
  app.file = "/apps/paint.desktop";
  const QStringList two = {"/p/a b.png", "/p/c.png"};
  // Each row is an Exec line, the files to open and the expected arguments. A path with a blank
  // stays one argument, %F and %U give one argument per file, %i gives two, and codes such as %d
  // vanish without leaving an empty argument.
  struct Case {
    const char* exec;
    QStringList files;
    QStringList args;
  } cases[] = {
      {"paint %f", {"/p/a b.png"}, {"paint", "/p/a b.png"}},
      {"paint %F", two, {"paint", "/p/a b.png", "/p/c.png"}},
      {"paint --open %U", two, {"paint", "--open", "/p/a b.png", "/p/c.png"}},
      {"\"/opt/my paint/bin\" %f", {"/x.png"}, {"/opt/my paint/bin", "/x.png"}},
      {R"(paint "say \"hi\" \$HOME \\ \`x\`" %f)", {"/x.png"}, {"paint", R"(say "hi" $HOME \ `x`)", "/x.png"}},
      {"paint %i --title=%c %k 100%%", {}, {"paint", "--icon", "paint", "--title=Paint", "/apps/paint.desktop", "100%"}},
      {"paint %d %D %n %N %v %m %f", {"/x.png"}, {"paint", "/x.png"}},
      {"paint", {"/x.png"}, {"paint", "/x.png"}},  // no field code: the file goes last
      {"paint %f", {}, {"paint"}},
      {"paint;rm -rf ~ %f", {"/x.png"}, {"paint;rm", "-rf", "~", "/x.png"}},  // no shell: just words
  };
  for (const Case& c : cases) {
    app.exec = c.exec;
    const auto args = ExpandExec(app, c.files);
    ASSERT_TRUE(args.has_value()) << c.exec;
    EXPECT_EQ(*args, c.args) << c.exec;
  }
  // An unclosed quote or a line without any word yields no value at all, instead of a partly
  // parsed command.
  for (const char* broken : {"paint \"unclosed %f", "", "   "}) {
    app.exec = broken;
    EXPECT_FALSE(ExpandExec(app, {"/x.png"}).has_value()) << broken;
  }
}

TEST(DesktopApps, TheMimeDatabaseOrdersApplicationsAndOursComesFirst) {
  test::TempDir home;
  const std::string apps = home.File("data/applications");
  const std::string sysApps = home.File("sys/applications");
  // The extra text lands after the Exec line, so it can add keys to the same group or open a
  // further group, as the Cached entry does.
  auto entry = [](const std::string& name, const std::string& extra) {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + name + " %f\n" + extra;
  };
  WriteText(apps + "/velmora.desktop", entry("Velmora", "MimeType=image/png;\n"));
  WriteText(apps + "/added.desktop", entry("Added", ""));
  WriteText(apps + "/hidden.desktop", entry("Hidden", "MimeType=image/png;\nNoDisplay=true\n"));
  WriteText(apps + "/removed.desktop", entry("Removed", "MimeType=image/png;\n"));
  WriteText(apps + "/kde/viewer.desktop", entry("Sub", ""));  // id kde-viewer.desktop
  WriteText(apps + "/mimeinfo.cache", "[MIME Cache]\nimage/png=cached.desktop;kde-viewer.desktop;\n");
  WriteText(sysApps + "/cached.desktop", entry("Cached", "[Desktop Action New]\nExec=other\n"));
  WriteText(sysApps + "/named.desktop", entry("Named", "MimeType=image/jpeg;image/png;\n"));
  WriteText(sysApps + "/jpeg.desktop", entry("Jpeg", "MimeType=image/jpeg;\n"));
  // The user's list adds and removes applications for a type. Here added.desktop gains image/png
  // without declaring it, removed.desktop loses it despite declaring it, and missing.desktop has
  // no entry file and must be passed over.
  WriteText(home.File("config/mimeapps.list"),
            "[Added Associations]\nimage/png=added.desktop;missing.desktop;\n"
            "[Removed Associations]\nimage/png=removed.desktop;\n");
  ::setenv("XDG_CONFIG_HOME", home.File("config").c_str(), 1);
  ::setenv("XDG_CONFIG_DIRS", home.File("noconfig").c_str(), 1);
  // The expected order is our own entry, the added association, the cache's two entries in cache
  // order, then Named, which is found through its own MimeType line. Hidden drops out through
  // NoDisplay and Jpeg through its type.
  const QStringList folders = {Q(apps), Q(sysApps)};
  QStringList names;
  for (const TDesktopApp& a : ApplicationsFor("image/png", folders, "velmora.desktop")) names << a.name;
  EXPECT_EQ(names, QStringList({"Velmora", "Added", "Cached", "Sub", "Named"}));
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("XDG_CONFIG_DIRS");
  // The [Desktop Entry] group alone is read: the action's Exec does not replace the entry's.
  const auto cached = ReadDesktopApp(Q(sysApps + "/cached.desktop"), "cached.desktop");
  ASSERT_TRUE(cached.has_value());
  EXPECT_EQ(cached->exec, "Cached %f");
  // Without a type to match, the removed association no longer matters, so Removed is listed while
  // the NoDisplay entry stays out. The result is ordered by name, not by folder.
  QStringList all;
  for (const TDesktopApp& a : AllApplications(folders)) all << a.name;
  EXPECT_EQ(all, QStringList({"Added", "Cached", "Jpeg", "Named", "Removed", "Sub", "Velmora"}));
}

TEST(FileClipboard, CopiedAndCutFilesTravelAsFileManagersWriteThem) {
  const QStringList paths = {"/pics/a b.png", "/pics/ü.jpg"};
  for (bool cut : {false, true}) {
    // The caller owns the returned object, so the smart pointer frees it in each round.
    std::unique_ptr<QMimeData> data(FileClipboardData(paths, cut));
    EXPECT_EQ(data->urls(), QList<QUrl>({QUrl::fromLocalFile(paths[0]), QUrl::fromLocalFile(paths[1])}));
    // The first line carries the cut or copy word, which a plain list of addresses cannot express.
    // Blanks and non-ASCII letters are percent-encoded as UTF-8, so ü becomes %C3%BC, and no line
    // break follows the last entry.
    EXPECT_EQ(data->data("x-special/gnome-copied-files"),
              QByteArray(cut ? "cut" : "copy") + "\nfile:///pics/a%20b.png\nfile:///pics/%C3%BC.jpg");
    const auto back = ClipboardFiles(data.get());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->paths, paths);
    EXPECT_EQ(back->cut, cut);
  }
  // Another program's plain uri-list is a copy; its remote entries are left out.
  QMimeData other;
  other.setData("text/uri-list", "file:///x/one%20two.png\r\nhttp://example.org/a.png\r\n");
  const auto theirs = ClipboardFiles(&other);
  ASSERT_TRUE(theirs.has_value());
  EXPECT_EQ(theirs->paths, QStringList({"/x/one two.png"}));
  EXPECT_FALSE(theirs->cut);
  // When nothing local remains after remote entries are dropped, the result is no value, not an
  // empty list.
  QMimeData remote;
  remote.setUrls({QUrl("https://example.org/a.png")});
  EXPECT_FALSE(ClipboardFiles(&remote).has_value());
  // Plain text that looks like a path does not count as a copied file.
  QMimeData text;
  text.setText("/x/a.png");
  EXPECT_FALSE(ClipboardFiles(&text).has_value());
}

// Our lists and Qt's (which file managers built on it write) read each other, for names
// with the characters URIs treat specially.
TEST(FileClipboard, OurUrisAndQtsNameTheSameFiles) {
  // Unescaped, # would start a fragment, ? a query and % an escape, so each of these names would
  // come back cut short or changed.
  const QStringList paths = {"/p/a#b?.png", "/p/100% sure.png", "/p/it's \"q\".png", "/p/ü ß/[x]{y}.png", "/p/+&=;,.png"};
  std::unique_ptr<QMimeData> ours(FileClipboardData(paths, false));
  QList<QUrl> expected;
  for (const QString& p : paths) expected << QUrl::fromLocalFile(p);
  // The sizes must match before the loop indexes both lists. Paths are compared after decoding,
  // because two encoders may escape different characters and still name the same file.
  ASSERT_EQ(ours->urls().size(), expected.size());
  for (qsizetype i = 0; i < expected.size(); ++i)
    EXPECT_EQ(ours->urls()[i].toLocalFile(), paths[i]) << ours->urls()[i].toEncoded().toStdString();
  QMimeData theirs;
  theirs.setUrls(expected);
  const auto back = ClipboardFiles(&theirs);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->paths, paths);
}

TEST(FileNames, KeepBothFindsTheFirstFreeNumberAndKeepsTheExtension) {
  test::TempDir dir;
  for (const char* f : {"a.bmp", "a (2).bmp", ".hidden", "noext"}) WriteText(dir.File(f), "x");
  // With a.bmp and a (2).bmp taken, the count goes on to 3. The leading dot of .hidden does not
  // start an extension, so the number goes at the end, and a name that is free comes back
  // unchanged.
  struct Case {
    const char* name;
    const char* free;
  } cases[] = {{"a.bmp", "a (3).bmp"}, {".hidden", ".hidden (2)"}, {"noext", "noext (2)"}, {"new.png", "new.png"}};
  for (const Case& c : cases) EXPECT_EQ(FreeNameIn(Q(dir.Path().string()), c.name), c.free) << c.name;
  for (const char* bad : {"", " ", ".", "..", "a/b"}) EXPECT_FALSE(IsValidFileName(bad)) << bad;
  for (const char* good : {"a.png", ".a", "a b", "…"}) EXPECT_TRUE(IsValidFileName(QString::fromUtf8(good))) << good;
}

// The file size limit makes writes fail part-way, for root too.
class FileSizeLimit {
 public:
  // Lowers the limit for the whole process, so an object should live just around the call under
  // test.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // By default this signal ends the process when a write crosses the limit. Ignored, it lets the
    // write fail with an error that the copy code can report.
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit is lowered. The hard one keeps its value, which lets the destructor
    // raise the soft limit again without special rights.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit saved_{};
  void (*oldHandler_)(int) = nullptr;
};

TEST(SafeCopy, AFailedWriteLeavesTheTargetAsItWasAndNoPartialFile) {
  test::TempDir dir;
  // 3 MiB against the 1 MiB limit below makes the copy fail after it has begun writing, not at the
  // start.
  const std::string big(3 << 20, 'p');
  WriteText(dir.File("src/big.png"), big);
  WriteText(dir.File("dst/big.png"), "old");
  const QStringList before = Entries(dir.Path() / "dst");
  // Declared outside the block so that the result survives while the limit is lifted before the
  // checks run.
  TFileError error;
  {
    FileSizeLimit limit(1 << 20);
    error = CopyFileSafely(Q(dir.File("src/big.png")), Q(dir.File("dst/big.png")));
  }
  EXPECT_FALSE(error.ok());
  // The write side failed, so the error names the target and not the source.
  EXPECT_EQ(error.file, Q(dir.File("dst/big.png")));
  EXPECT_FALSE(error.reason.isEmpty());
  EXPECT_EQ(ReadText(dir.File("dst/big.png")), "old");
  EXPECT_EQ(Entries(dir.Path() / "dst"), before);
  // Without the limit the same copy replaces the target whole and keeps the source.
  EXPECT_TRUE(CopyFileSafely(Q(dir.File("src/big.png")), Q(dir.File("dst/big.png"))).ok());
  EXPECT_EQ(ReadText(dir.File("dst/big.png")), big);
  EXPECT_EQ(ReadText(dir.File("src/big.png")), big);
  EXPECT_EQ(Entries(dir.Path() / "dst"), before);
}

TEST(SafeCopy, TheCopyKeepsTheModificationTimeAndPermissionsOfAReadOnlySource) {
  test::TempDir dir;
  WriteText(dir.File("src/old.png"), "abc");
  // A date far in the past cannot be mistaken for the time at which the copy was made.
  const QDateTime past = QDateTime::fromSecsSinceEpoch(1000000000);
  {
    // The block closes the file before its permissions change. Setting the time has to come first,
    // because opening for writing would fail for an ordinary user once the file is read-only.
    QFile f(Q(dir.File("src/old.png")));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(past, QFileDevice::FileModificationTime));
  }
  QFile::setPermissions(Q(dir.File("src/old.png")), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
  std::filesystem::create_directory(dir.Path() / "dst");
  ASSERT_TRUE(CopyFileSafely(Q(dir.File("src/old.png")), Q(dir.File("dst/old.png"))).ok());
  EXPECT_EQ(QFileInfo(Q(dir.File("dst/old.png"))).lastModified(), past);
  // Owner, group and other bits (the "user" bits repeat the owner's for the current user).
  EXPECT_EQ(QFile::permissions(Q(dir.File("dst/old.png"))) & 0x7077, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
}

TEST(SafeCopy, AnUnwritableFolderIsReportedWithTheReason) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  test::TempDir dir;
  WriteText(dir.File("src/a.png"), "abc");
  std::filesystem::create_directory(dir.Path() / "ro");
  // Read and execute without write still lets the folder be listed and entered, but no new name
  // can be created in it.
  std::filesystem::permissions(dir.Path() / "ro", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const TFileError error = CopyFileSafely(Q(dir.File("src/a.png")), Q(dir.File("ro/a.png")));
  std::filesystem::permissions(dir.Path() / "ro", std::filesystem::perms::owner_all);
  EXPECT_FALSE(error.ok());
  EXPECT_EQ(error.file, Q(dir.File("ro/a.png")));
  EXPECT_TRUE(Entries(dir.Path() / "ro").isEmpty());
}

TEST(SafeMove, AMoveRenamesAndReplacesTheTarget) {
  test::TempDir dir;
  WriteText(dir.File("a.png"), "new");
  WriteText(dir.File("b.png"), "old");
  EXPECT_TRUE(MoveFileSafely(Q(dir.File("a.png")), Q(dir.File("b.png"))).ok());
  EXPECT_FALSE(std::filesystem::exists(dir.File("a.png")));
  EXPECT_EQ(ReadText(dir.File("b.png")), "new");
  // The first move already took a.png away, so this one has no source, and the error names the
  // source instead of the target.
  const TFileError missing = MoveFileSafely(Q(dir.File("a.png")), Q(dir.File("c.png")));
  EXPECT_EQ(missing.file, Q(dir.File("a.png")));
  EXPECT_FALSE(missing.reason.isEmpty());
}

// --- folders ---------------------------------------------------------------------------

namespace fs = std::filesystem;

// Every entry below `root`, sorted: folders with their permission bits, files with their
// bytes, links with their text, so two trees compare as a whole.
std::vector<std::string> Describe(const fs::path& root) {
  std::vector<std::string> lines;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = fs::relative(it->path(), root).string();
    // Looks at the link itself, not its target, so a broken link is described like any other. The
    // iterator does not enter linked folders by default.
    const fs::file_status st = fs::symlink_status(it->path());
    char mode[8];
    // The mask leaves at most four octal digits, such as 0755, which fit the buffer with their
    // closing null.
    std::snprintf(mode, sizeof mode, "%04o", unsigned(st.permissions() & fs::perms::mask));
    if (fs::is_symlink(st)) lines.push_back("l " + name + " -> " + fs::read_symlink(it->path()).string());
    else if (fs::is_directory(st)) lines.push_back("d " + name + " " + mode);
    else lines.push_back("f " + name + " " + mode + " " + ReadText(it->path().string()));
  }
  // Directory order is unspecified, so two equal trees could otherwise give different lists.
  std::sort(lines.begin(), lines.end());
  return lines;
}

// A small album: nested folders, a read-only one, a hidden file, links to a file, to a
// folder and to nothing.
void MakeAlbum(const fs::path& album) {
  WriteText((album / "a.png").string(), "aaa");
  WriteText((album / ".hidden").string(), "h");
  WriteText((album / "sub/deeper/b.png").string(), "bbbb");
  WriteText((album / "locked/c.png").string(), "cc");
  fs::create_symlink("a.png", album / "link-to-file");
  fs::create_symlink("sub", album / "link-to-folder");
  fs::create_symlink("/nowhere/at/all", album / "broken-link");
  // Must come after c.png is written, since the folder then refuses new entries to an ordinary
  // user.
  fs::permissions(album / "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read);
}

QStringList AllEntries(const fs::path& folder) {
  // The System flag makes Qt list broken links and special files too, so such leftovers cannot
  // hide from the checks.
  return QDir(Q(folder.string())).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Folders of ours that were made read-only in a test: writable again before removal.
void Unlock(const fs::path& root) {
  // Errors end the walk quietly instead of throwing, as this is cleanup. A folder is visited
  // before it is entered, so its rights are widened in time to open it. Linked folders are skipped
  // because changing their permissions would reach the target.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_directory() && !it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
}

TEST(SafeTree, AFolderIsCopiedWholeWithItsLinksAsLinksAndItsPermissions) {
  test::TempDir dir;
  MakeAlbum(dir.Path() / "album");
  // An age of 400 days sets this time clearly apart from that of a fresh folder. It is read back
  // on the next line because the file system may store it with less precision.
  fs::last_write_time(dir.Path() / "album/sub", fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
  const auto subTime = fs::last_write_time(dir.Path() / "album/sub");
  fs::create_directory(dir.Path() / "dst");
  const TFileError error = CopyTreeSafely(Q(dir.File("album")), Q(dir.File("dst/album")));
  EXPECT_TRUE(error.ok()) << error.Text().toStdString();
  EXPECT_EQ(Describe(dir.Path() / "dst/album"), Describe(dir.Path() / "album"));
  EXPECT_EQ(fs::last_write_time(dir.Path() / "dst/album/sub"), subTime);
  EXPECT_EQ(AllEntries(dir.Path() / "dst"), QStringList({"album"}));  // no temporary folder left
  EXPECT_EQ(TreeBytes(Q(dir.File("album"))), 3 + 1 + 4 + 2);     // links are not followed
  // A link given itself is made again as a link.
  EXPECT_TRUE(CopyTreeSafely(Q(dir.File("album/link-to-folder")), Q(dir.File("dst/l"))).ok());
  EXPECT_EQ(fs::read_symlink(dir.Path() / "dst/l"), "sub");
  // A name near the file system's longest still has room for the temporary folder's marks.
  const std::string longName(250, 'n');
  WriteText(dir.File(longName + "/x.png"), "x");
  const TFileError longCopy = CopyTreeSafely(Q(dir.File(longName)), Q(dir.File("dst/" + longName)));
  EXPECT_TRUE(longCopy.ok()) << longCopy.Text().toStdString();
  EXPECT_EQ(ReadText(dir.File("dst/" + longName + "/x.png")), "x");
  Unlock(dir.Path());
}

TEST(SafeTree, AFailedOrCancelledCopyLeavesNothingAndTheOldFolderAsItWas) {
  test::TempDir dir;
  WriteText(dir.File("album/one.png"), "1");
  WriteText(dir.File("album/z/large.png"), std::string(3 << 20, 'L'));
  WriteText(dir.File("dst/album/old.png"), "old");
  // Covers the whole destination, so both a damaged old folder and a leftover beside it would show
  // as a difference.
  const std::vector<std::string> old = Describe(dir.Path() / "dst");
  struct Case {
    const char* what;
    bool limit;
    bool cancel;
  } cases[] = {{"write fails", true, false}, {"cancelled", false, true}};
  for (const Case& c : cases) {
    TFileError error;
    // Returning false asks the copy to stop. That happens once 1 MiB is reported, well before the
    // 3 MiB file is complete.
    const TCopyProgress cancelling = [](qint64 done) { return done < (1 << 20); };
    {
      // Holds a limit in the first case only, and leaving the block lifts it before the results
      // are examined.
      std::optional<FileSizeLimit> limit;
      if (c.limit) limit.emplace(1 << 20);
      error = CopyTreeSafely(Q(dir.File("album")), Q(dir.File("dst/album")), c.cancel ? cancelling : TCopyProgress());
    }
    EXPECT_FALSE(error.ok()) << c.what;
    if (c.cancel) EXPECT_EQ(error.reason, "cancelled");
    else EXPECT_TRUE(error.file.contains("large.png")) << error.Text().toStdString();
    EXPECT_EQ(Describe(dir.Path() / "dst"), old) << c.what;
    EXPECT_EQ(AllEntries(dir.Path() / "dst"), QStringList({"album"})) << c.what;
  }
  // Replacing works once nothing is in the way: the old folder goes only then.
  EXPECT_TRUE(CopyTreeSafely(Q(dir.File("album")), Q(dir.File("dst/album"))).ok());
  EXPECT_EQ(Describe(dir.Path() / "dst/album"), Describe(dir.Path() / "album"));
  EXPECT_EQ(AllEntries(dir.Path() / "dst"), QStringList({"album"}));
}

TEST(SafeTree, SpecialFilesAndTooDeepFoldersStopTheCopyWithTheReason) {
  test::TempDir dir;
  WriteText(dir.File("piped/a.png"), "a");
  ASSERT_EQ(::mkfifo(dir.File("piped/fifo").c_str(), 0600), 0);
  fs::path deep = dir.Path() / "deep";
  // The loop runs kMaxFolderDepth + 1 times, which puts the innermost folder past the limit by
  // that many levels below the top one.
  for (int i = 0; i <= kMaxFolderDepth; ++i) deep /= "d";
  fs::create_directories(deep);
  fs::create_directory(dir.Path() / "dst");
  struct Case {
    const char* folder;
    // Just a word that the message must contain, so its wording can change around it.
    const char* reason;
  } cases[] = {{"piped", "pipe"}, {"deep", "deep"}};
  for (const Case& c : cases) {
    const TFileError error = CopyTreeSafely(Q(dir.File(c.folder)), Q(dir.File(std::string("dst/") + c.folder)));
    EXPECT_FALSE(error.ok()) << c.folder;
    EXPECT_TRUE(error.reason.contains(c.reason)) << error.Text().toStdString();
    EXPECT_TRUE(AllEntries(dir.Path() / "dst").isEmpty()) << c.folder;
  }
}

TEST(SafeTree, AMoveRenamesOrCopiesAcrossFileSystemsAndRemovesTheSource) {
  test::TempDir dir;
  MakeAlbum(dir.Path() / "album");
  // Taken before the move, because afterwards the source is no longer there to compare with.
  const std::vector<std::string> album = Describe(dir.Path() / "album");
  WriteText(dir.File("dst/album/old.png"), "old");
  EXPECT_TRUE(MoveTreeSafely(Q(dir.File("album")), Q(dir.File("dst/album"))).ok());
  EXPECT_FALSE(fs::exists(dir.Path() / "album"));
  EXPECT_EQ(Describe(dir.Path() / "dst/album"), album);
  EXPECT_EQ(AllEntries(dir.Path() / "dst"), QStringList({"album"}));
  // Another file system: copied whole, then the source removed.
  char shm[] = "/dev/shm/velmora-tree-XXXXXX";
  if (!::mkdtemp(shm)) GTEST_SKIP() << "no second file system at /dev/shm";
  // Removing entries needs write permission on their folder. Unlock adds owner rights, then the
  // next line sets locked to exactly 0700 and so drops its group read bit. The snapshot has to
  // follow both changes to match what arrives.
  Unlock(dir.Path() / "dst/album");
  fs::permissions(dir.Path() / "dst/album/locked", fs::perms::owner_all);  // removable at the source
  const std::vector<std::string> moved = Describe(dir.Path() / "dst/album");
  const fs::path other = fs::path(shm) / "album";
  const TFileError error = MoveTreeSafely(Q(dir.File("dst/album")), Q(other.string()));
  EXPECT_TRUE(error.ok()) << error.Text().toStdString();
  EXPECT_FALSE(fs::exists(dir.Path() / "dst/album"));
  EXPECT_EQ(Describe(other), moved);
  EXPECT_EQ(AllEntries(shm), QStringList({"album"}));
  // This folder lies outside the temporary directory object and must be removed by hand. The
  // checks above do not return early on failure, so this line is still reached.
  fs::remove_all(shm);
}

TEST(SafeTree, AFolderIsInsideItselfAndItsDescendantsOnly) {
  test::TempDir dir;
  fs::create_directories(dir.Path() / "a/b/c");
  fs::create_directories(dir.Path() / "ab");
  fs::create_symlink(dir.Path() / "a/b", dir.Path() / "to-b");
  // The pair ab and a rules out a plain text prefix comparison. The link to-b must be resolved on
  // either side: as the folder it lies inside a, and as the tree it contains a/b. A parent does
  // not count as inside its child.
  struct Case {
    const char* folder;
    const char* tree;
    bool inside;
  } cases[] = {{"a", "a", true},   {"a/b", "a", true},  {"a/b/c", "a", true}, {"to-b", "a", true},
               {"ab", "a", false}, {"a", "a/b", false}, {".", "a", false},    {"a/b", "to-b", true}};
  for (const Case& c : cases)
    EXPECT_EQ(IsSameOrInside(Q(dir.File(c.folder)), Q(dir.File(c.tree))), c.inside) << c.folder << " in " << c.tree;
}

}  // namespace
}  // namespace velmora
