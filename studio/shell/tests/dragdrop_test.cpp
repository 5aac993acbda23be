// Drag and drop on the archive tree, and "Add a file to this MAS file" with several files: the drop
// events a file manager sends, the questions about names already taken, and entries dragged out.
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTreeView>
#include <QUrl>
#include <filesystem>
#include <memory>

#include "archive/archive_editing.h"
#include "archive/testing/edited_entries.h"
#include "studio/image/image_decoder.h"
#include "studio/image/testing/image_writers.h"
#include "studio/shell/entry_drag_data.h"
#include "studio/shell/process_scratch.h"
#include "studio/shell/tests/studio_fixture.h"

namespace kestrel::studio::testing {
namespace {

using kestrel::testing::Encoded;
using kestrel::testing::Entry;
using kestrel::testing::NamesIn;
using kestrel::testing::NoiseBytes;
using kestrel::testing::ReadFileBytes;
using kestrel::testing::WriteFileBytes;

class DragDropTest : public StudioTest {
 protected:
  // Table order: CAR.MTS, SKY.BMP, WALK.ANM.
  static TestArchive Track() {
    return ArchiveOf({Entry("CAR.MTS", Bytes(std::string(400, 'm')), 17, 11), Entry("SKY.BMP", NoiseBytes(300, 1), 18, 12),
                      Entry("WALK.ANM", Bytes("walk"), 31, 13)});
  }
  RecordingWindow& StartWith(const TestArchive& archive) {
    return Start(QString::fromStdString(WriteArchive("TRACK.MAS", archive)));
  }
  std::vector<uint8_t> ArchiveBytes() { return ReadFileBytes(Path("TRACK.MAS")); }
  // Where this process's drags write, beneath the test's scratch folder.
  std::string DraggedFolder() {
    return ProcessScratchFolder(QString::fromStdString(Path("scratch")), QStringLiteral("dragged")).toStdString();
  }
  QString File(const std::string& name, const std::string& text) {
    WriteFileBytes(Path(name), Bytes(text));
    return QPath(name);
  }
  // What a file manager puts on a drag of files: their URLs, percent-encoded, one a line.
  static std::unique_ptr<QMimeData> FileManagerData(const QStringList& paths) {
    QByteArray list;
    for (const QString& path : paths) list += QUrl::fromLocalFile(path).toEncoded() + "\r\n";
    auto data = std::make_unique<QMimeData>();
    data->setData(QStringLiteral("text/uri-list"), list);
    return data;
  }
  // Enter, move and drop on the tree, offering copy or move as file managers do. Whether the drop
  // was taken; a taken one must be a copy, or the file manager would delete its files.
  bool Drop(const QMimeData& data) {
    QWidget* viewport = W().MASTreeNT->viewport();
    const QPoint at = viewport->rect().center();
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    EXPECT_EQ(enter.isAccepted(), move.isAccepted());
    QDropEvent drop(QPointF(at), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    EXPECT_EQ(enter.isAccepted(), drop.isAccepted());
    if (drop.isAccepted()) {
      EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    }
    QCoreApplication::sendPostedEvents();  // the drop is handled once the drag is over
    return drop.isAccepted();
  }
  QString Status() { return W().StatusBar->currentMessage(); }
};

TEST_F(DragDropTest, FilesDroppedOnTheTreeAreAddedInOneRewriteAndOtherDragsAreRefused) {
  RecordingWindow& w = StartWith(Track());
  std::filesystem::create_directory(Path("in"));
  const QString notes = File("in/my notes.txt", "notes");
  const QString sky = File("in/sky2.bmp", "sky two");
  ASSERT_TRUE(Drop(*FileManagerData({notes, sky})));

  TestArchive expected = Track();
  expected.Entries.push_back(Encoded("MY NOTES.TXT", Bytes("notes"), 31, 0));
  expected.Entries.push_back(Encoded("SKY2.BMP", Bytes("sky two"), 18, 0));
  EXPECT_EQ(ArchiveBytes(), expected.Build());
  EXPECT_EQ(Status(), "Added 2 files to " + QPath("TRACK.MAS"));
  EXPECT_EQ(w.State().SelectedEntry, 5);  // the last new entry
  EXPECT_TRUE(dialogs_.questions.empty());

  // What the tree does not take: links that are no local files, text, the studio's own entries.
  auto web = std::make_unique<QMimeData>();
  web->setUrls({QUrl(QStringLiteral("https://example.org/a.bmp"))});
  auto text = std::make_unique<QMimeData>();
  text->setText(notes);
  std::unique_ptr<QMimeData> own(w.EntryDragDataFor({0}));
  for (const QMimeData* data : {web.get(), text.get(), own.get()}) EXPECT_FALSE(Drop(*data)) << data->formats().join(' ').toStdString();
  EXPECT_EQ(ArchiveBytes(), expected.Build());
  EXPECT_FALSE(std::filesystem::exists(DraggedFolder()));  // the refusal wrote no entry out

  // Entries dragged from another studio are files like any others.
  std::unique_ptr<QMimeData> other = FileManagerData({File("other.anm", "other")});
  other->setData(QString::fromLatin1(kEntryDragFormat), EntryDragData::ThisProcess() + "0");
  EXPECT_TRUE(Drop(*other));
  EXPECT_EQ(w.State().Table.back().Name(), "OTHER.ANM");
}

TEST_F(DragDropTest, ADroppedArchiveOpensAndWhatCannotBeAddedIsExplained) {
  Track().WriteTo(Path("OTHER.MAS"));
  std::filesystem::create_directory(Path("folder"));
  const QString file = File("x.anm", "x");
  struct Case {
    const char* name;
    bool archiveOpen;
    QStringList dropped;
    const char* opened;   // the archive open afterwards
    const char* message;  // the start of the message shown, or "" for none
    const char* status;   // the status line afterwards, or "" when not looked at
  } cases[] = {
      {"archive, none open", false, {QPath("OTHER.MAS")}, "OTHER.MAS", "", "Opened OTHER_PATH"},
      {"archive over another", true, {QPath("OTHER.MAS")}, "OTHER.MAS", "", ""},
      {"archive that is not one", true, {File("BAD.MAS", "CUBEMAS4.01" + std::string(300, '\0'))}, "", "This is not a valid CUBEMAS 4.10 MAS file.", ""},
      {"files, none open", false, {file}, "", "No archive is open.", ""},
      {"archive among files", true, {file, QPath("OTHER.MAS")}, "TRACK.MAS", "OTHER.MAS is an archive", ""},
      {"folder alone", true, {QPath("folder")}, "TRACK.MAS", "Folders are not added", ""},
      {"folder and file", true, {QPath("folder"), file}, "TRACK.MAS", "",
       "Added X.ANM to TRACK_PATH; folders left out: folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteArchive("TRACK.MAS", Track());
    RecordingWindow& w = Start(c.archiveOpen ? QPath("TRACK.MAS") : QString());
    dialogs_.Clear();
    EXPECT_TRUE(Drop(*FileManagerData(c.dropped)));
    EXPECT_EQ(w.State().ArchivePath, *c.opened ? Path(c.opened) : std::string());
    if (*c.message) {
      ASSERT_EQ(dialogs_.messages.size(), 1u);
      EXPECT_TRUE(dialogs_.messages[0].text.startsWith(QString::fromUtf8(c.message))) << dialogs_.messages[0].text.toStdString();
      EXPECT_EQ(ArchiveBytes(), Track().Build());
    } else {
      EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messages[0].text.toStdString();
    }
    if (*c.status) {
      EXPECT_EQ(Status(), QString::fromUtf8(c.status).replace("OTHER_PATH", QPath("OTHER.MAS")).replace("TRACK_PATH", QPath("TRACK.MAS")));
    }
    End();
  }
}

TEST_F(DragDropTest, NamesAlreadyInTheArchiveAskReplaceSkipReplaceAllOrCancel) {
  // Three files through "Add a file to this MAS file": two take the names of SKY.BMP and
  // WALK.ANM, one is new. Replaced entries keep their places; Cancel writes nothing.
  const QString sky = File("sky.bmp", "new sky");
  const QString walk = File("walk.anm", "new walk");
  const QString fresh = File("new.txt", "new");
  struct Case {
    const char* name;
    std::deque<int> answers;  // Replace, Skip, Replace All, Cancel; none left closes the box
    int asked;
    bool skyReplaced, walkReplaced, written;
    const char* status;
  } cases[] = {
      {"replace, skip", {0, 1}, 2, true, false, true, "Added 2 files to TRACK.MAS (1 replacing an entry of the same name); 1 skipped"},
      {"replace all", {2}, 1, true, true, true, "Added 3 files to TRACK.MAS (2 replacing an entry of the same name)"},
      {"skip both", {1, 1}, 2, false, false, true, "Added NEW.TXT to TRACK.MAS; 2 skipped"},
      {"cancel at the second", {0, 3}, 2, false, false, false, "Cancelled; nothing was added to TRACK.MAS"},
      {"box closed", {}, 1, false, false, false, "Cancelled; nothing was added to TRACK.MAS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingWindow& w = StartWith(Track());
    dialogs_.Clear();
    dialogs_.choiceButtons.clear();
    dialogs_.filesAnswers = {{sky, walk, fresh}};
    dialogs_.choiceAnswers = c.answers;
    w.AddafiletothisMASfile1->trigger();

    ASSERT_EQ(dialogs_.questions.size(), static_cast<size_t>(c.asked));
    EXPECT_EQ(dialogs_.questions[0].text, QStringLiteral("SKY.BMP is already in TRACK.MAS. Replace it with %1?").arg(sky));
    EXPECT_EQ(dialogs_.choiceButtons[0], (QStringList{"Replace", "Skip", "Replace All", "Cancel"}));
    TestArchive expected = Track();
    if (c.written) {
      if (c.skyReplaced) expected.Entries[1] = Encoded("SKY.BMP", Bytes("new sky"), 18, 12);
      if (c.walkReplaced) expected.Entries[2] = Encoded("WALK.ANM", Bytes("new walk"), 31, 13);
      expected.Entries.push_back(Encoded("NEW.TXT", Bytes("new"), 31, 0));
    }
    EXPECT_EQ(ArchiveBytes(), expected.Build());
    EXPECT_EQ(Status(), QString::fromUtf8(c.status).replace("TRACK.MAS", QPath("TRACK.MAS")));
    EXPECT_TRUE(dialogs_.messages.empty());
    End();
  }
}

TEST_F(DragDropTest, TwoFilesOfOneNameAskAndAReadOnlyArchiveOrAGoneFileIsSaidOnce) {
  // Two folders' readme.txt in one drop: the second is asked about, and Replace keeps it alone.
  StartWith(Track());
  std::filesystem::create_directory(Path("a"));
  std::filesystem::create_directory(Path("b"));
  dialogs_.choiceAnswers = {0};
  ASSERT_TRUE(Drop(*FileManagerData({File("a/readme.txt", "first"), File("b/README.TXT", "second")})));
  ASSERT_EQ(dialogs_.questions.size(), 1u);
  TestArchive expected = Track();
  expected.Entries.push_back(Encoded("README.TXT", Bytes("second"), 31, 0));
  EXPECT_EQ(ArchiveBytes(), expected.Build());
  End();

  read_only_ = true;
  WriteIni("ShowReadOnlyNotification=0\n");
  StartWith(Track());
  dialogs_.Clear();
  ASSERT_TRUE(Drop(*FileManagerData({File("x.anm", "x")})));
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].icon, MessageIcon::Error);
  EXPECT_EQ(dialogs_.messages[0].text, QStringLiteral("File access denied: %1 is read-only.").arg(QPath("TRACK.MAS")));
  EXPECT_EQ(ArchiveBytes(), Track().Build());
  End();

  // A file gone between the drop and its reading is named in the edit's own message, once.
  read_only_ = false;
  StartWith(Track());
  dialogs_.Clear();
  ASSERT_TRUE(Drop(*FileManagerData({File("here.anm", "here"), QPath("gone.anm")})));
  EXPECT_TRUE(dialogs_.applicationErrors.empty());
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].icon, MessageIcon::Error);
  EXPECT_TRUE(dialogs_.messages[0].text.contains(QPath("gone.anm"))) << dialogs_.messages[0].text.toStdString();
  EXPECT_EQ(ArchiveBytes(), Track().Build());
}

TEST_F(DragDropTest, APictureReplacingAnImageEntryOfAnotherKindIsWrittenLikeTheEntry) {
  // PIC.TGA holds a bitmap (type 18): a Targa file of that name comes in as a bitmap, as "Import
  // image from file" would write it; the file before it in the drop is added as it is.
  using kestrel::testing::DrawPicture;
  TestArchive archive = Track();
  archive.Entries.push_back(Entry("PIC.TGA", kestrel::testing::SolidBmp(0xFFFF0000u, 4, 4), 18, 14));
  StartWith(archive);
  WriteFileBytes(Path("pic.tga"), kestrel::testing::TgaBytes(DrawPicture(4, 4, [](int, int) { return 0xFF00FF00u; }), {}));
  dialogs_.choiceAnswers = {0};
  ASSERT_TRUE(Drop(*FileManagerData({File("first.txt", "first"), QPath("pic.tga")})));

  const LoadedArchive after = ReadArchiveTable(Path("TRACK.MAS"));
  ASSERT_EQ(after.Table.size(), 5u);
  EXPECT_EQ(after.Table[3].Name(), "PIC.TGA");
  EXPECT_EQ(after.Table[4].Name(), "FIRST.TXT");
  const std::vector<uint8_t> stored = DecodeEntryBytes(after.Table[3], ReadStoredBytes(after, 3));
  const RgbaImage picture = DecodeImage(ImageKind::Bmp, stored.data(), stored.size());
  ASSERT_EQ(picture.Pixels.size(), 4u * 4u * 4u);
  EXPECT_EQ(picture.Pixels[0], 0);
  EXPECT_EQ(picture.Pixels[1], 255);  // green, as the dropped picture
  EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messages[0].text.toStdString();
}

TEST_F(DragDropTest, EachStudioKeepsItsHandedOutFilesApartAndAStartClearsThoseOfEndedOnes) {
  // Every studio of a user shares the scratch folder: another one still running (pid 1 here) keeps
  // its files; one that no longer runs has left its behind.
  for (const char* folder : {"scratch/edited-1/1", "scratch/dragged-999999999/1", "scratch/edited-999999999/2"})
    std::filesystem::create_directories(Path(folder));
  RecordingWindow& w = StartWith(Track());
  EXPECT_TRUE(std::filesystem::exists(Path("scratch/edited-1/1")));
  EXPECT_FALSE(std::filesystem::exists(Path("scratch/dragged-999999999")));
  EXPECT_FALSE(std::filesystem::exists(Path("scratch/edited-999999999")));
  std::unique_ptr<QMimeData> data(w.EntryDragDataFor({0}));
  ASSERT_EQ(data->urls().size(), 1);
  EXPECT_TRUE(data->urls()[0].toLocalFile().startsWith(QString::fromStdString(DraggedFolder() + "/")));
  End();
  EXPECT_TRUE(std::filesystem::exists(Path("scratch/edited-1/1")));  // not this studio's to remove
  EXPECT_FALSE(std::filesystem::exists(DraggedFolder()));
}

TEST_F(DragDropTest, DraggedEntriesAreWrittenOnlyWhenTheDropAsksForThem) {
  TestArchive archive = Track();
  archive.Entries.push_back(Entry("..", Bytes("dots"), 31, 15));           // no safe file name
  archive.Entries.push_back(Entry("walk.anm", Bytes("other walk"), 31, 16));  // WALK.ANM's file again
  RecordingWindow& w = StartWith(archive);
  std::unique_ptr<QMimeData> data(w.EntryDragDataFor({0, 2, 3, 4}));
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(Status().contains("not a safe file name: ..")) << Status().toStdString();
  EXPECT_TRUE(Status().contains("a name already dragged: WALK.ANM")) << Status().toStdString();
  EXPECT_TRUE(data->hasUrls());
  EXPECT_FALSE(std::filesystem::exists(DraggedFolder()));

  const QList<QUrl> urls = data->urls();  // what a drop target asks for
  ASSERT_EQ(urls.size(), 2);
  const std::string folder = DraggedFolder() + "/1";
  EXPECT_EQ(urls[0], QUrl::fromLocalFile(QString::fromStdString(folder + "/CAR.MTS")));
  EXPECT_EQ(urls[1], QUrl::fromLocalFile(QString::fromStdString(folder + "/WALK.ANM")));
  EXPECT_EQ(ReadFileBytes(folder + "/CAR.MTS"), Bytes(std::string(400, 'm')));
  EXPECT_EQ(ReadFileBytes(folder + "/WALK.ANM"), Bytes("walk"));
  EXPECT_EQ(data->data(QStringLiteral("text/uri-list")),
            urls[0].toEncoded() + "\r\n" + urls[1].toEncoded() + "\r\n");  // written once, asked twice

  // Pressing on one of several selected entries and moving less than a drag's distance keeps them
  // all selected, so that the drag that follows carries them all.
  w.show();
  w.MASTreeNT->expandAll();
  QItemSelection both;
  for (int entry : {0, 2}) both.select(w.TreeModel()->EntryNode(entry), w.TreeModel()->EntryNode(entry));
  w.MASTreeNT->selectionModel()->select(both, QItemSelectionModel::ClearAndSelect);
  const QPointF at = w.MASTreeNT->visualRect(w.TreeModel()->EntryNode(2)).center();
  QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w.MASTreeNT->viewport(), &press);
  QMouseEvent move(QEvent::MouseMove, at + QPointF(2, 1), at + QPointF(2, 1), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w.MASTreeNT->viewport(), &move);
  EXPECT_EQ(w.SelectedEntries(), (std::vector<int>{0, 2}));

  // A caption alone drags nothing. The next drag leaves the last one's files, which a file manager
  // may still be copying; the end removes them all.
  EXPECT_EQ(w.EntryDragDataFor({}), nullptr);
  std::unique_ptr<QMimeData> next(w.EntryDragDataFor({1}));
  EXPECT_EQ(next->urls().size(), 1);
  EXPECT_TRUE(std::filesystem::exists(folder + "/CAR.MTS"));

  // A drop that comes after the archive was rewritten writes nothing rather than other bytes.
  std::unique_ptr<QMimeData> stale(w.EntryDragDataFor({0}));
  TestArchive rewritten = archive;
  rewritten.Entries[0] = Entry("CAR.MTS", Bytes(std::string(400, 'x')), 17, 1);
  WriteArchive("TRACK.MAS", rewritten);
  EXPECT_TRUE(stale->urls().isEmpty());
  EXPECT_TRUE(Status().contains("changed since the drag began")) << Status().toStdString();
  End();
  EXPECT_FALSE(std::filesystem::exists(Path("scratch")));
}

}  // namespace
}  // namespace kestrel::studio::testing
