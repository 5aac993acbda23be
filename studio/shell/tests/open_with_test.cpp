// Editing entries in other programs (the copy, the question when it is saved, what goes back into
// the archive), the archive changed on disk by another program, and what the older single-entry
// commands leave in the status line.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStatusBar>
#include <QThread>
#include <QTreeView>
#include <filesystem>
#include <functional>

#include "archive/testing/edited_entries.h"
#include "studio/image/image_decoder.h"
#include "studio/mesh/mts_dump.h"
#include "studio/mesh/tests/sample_meshes.h"
#include "studio/shell/background_work.h"
#include "studio/shell/file_watch.h"
#include "studio/shell/tests/image_preview_fixture.h"

namespace kestrel::studio::testing {
namespace {

using kestrel::testing::ReadFileBytes;
using kestrel::testing::WriteFileBytes;

// Turns the event loop until `done`, or for `ms` at most; the watches report after a quiet moment.
bool WaitUntil(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return done();
}
void Settle() { WaitUntil([] { return false; }, 900); }

struct Launch {
  QString file, program;
};

class OpenWithTest : public ImagePreviewTest {
 protected:
  // Like Open, with program starts recorded instead of made.
  TFKestrel& OpenRecording(const TestArchive& archive, const std::string& name = "IMAGES.MAS") {
    archive_ = WriteArchive(name, archive);
    StudioEnvironment environment = Environment(QString::fromStdString(archive_));
    environment.launchProgram = [this](const QString& file, const QString& program) {
      launches_.push_back({file, program});
      return launch_works_;
    };
    real_ = std::make_unique<TFKestrel>(dialogs_, std::move(environment));
    return *real_;
  }
  // Double-clicks entry `entry` and gives the copy handed to the program.
  QString DoubleClick(int entry) {
    Select(entry);
    launches_.clear();
    emit R().MASTreeNT->doubleClicked(R().TreeModel()->EntryNode(entry));
    return launches_.empty() ? QString() : launches_.back().file;
  }
  // What a program does when it saves: a new file renamed over the copy.
  static void SaveByRename(const QString& copy, const std::vector<uint8_t>& bytes) {
    const std::string temporary = copy.toStdString() + ".part";
    WriteFileBytes(temporary, bytes);
    std::filesystem::rename(temporary, copy.toStdString());
  }
  bool Asked() { return WaitUntil([this] { return !dialogs_.questions.empty(); }); }
  QString Scratch() const { return QString::fromStdString(Path("scratch")); }

  std::vector<Launch> launches_;
  bool launch_works_ = true;
};

TEST_F(OpenWithTest, DoubleClickOrReturnOpensACopyInTheDesktopProgramAndAMeshStillOpensItsLines) {
  OpenRecording(Images());
  const QString copy = DoubleClick(0);
  ASSERT_EQ(launches_.size(), 1u);
  EXPECT_TRUE(launches_[0].program.isEmpty()) << "the desktop's program for the type";
  EXPECT_EQ(QFileInfo(copy).fileName(), "WALL.BMP");
  EXPECT_TRUE(copy.startsWith(Scratch() + "/"));
  EXPECT_EQ(ReadFileBytes(copy.toStdString()), wall_);

  Select(1);
  launches_.clear();
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
  QApplication::sendEvent(R().MASTreeNT, &enter);
  ASSERT_EQ(launches_.size(), 1u);
  EXPECT_EQ(QFileInfo(launches_[0].file).fileName(), "GLASS.TGA");
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(R().MASTreeNT, &down);
  EXPECT_EQ(launches_.size(), 1u) << "other keys browse as ever";

  const QModelIndex mesh = R().TreeModel()->EntryNode(3);
  Select(3);
  const bool open = R().MASTreeNT->isExpanded(mesh);
  EXPECT_TRUE(DoubleClick(3).isEmpty());
  EXPECT_NE(R().MASTreeNT->isExpanded(mesh), open);

  launch_works_ = false;
  dialogs_.Clear();
  DoubleClick(2);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].text, "No program of this desktop opens SKY.JPG.");
}

TEST_F(OpenWithTest, OpenWithStartsTheChosenProgramAndRemembersIt) {
  OpenRecording(Images());
  const std::string program = Path("painter");
  WriteFileBytes(program, Bytes("#!/bin/sh\n"));
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  Select(1);
  dialogs_.fileAnswers = {QString::fromStdString(program)};
  R().OpenWith1->trigger();
  ASSERT_EQ(dialogs_.fileRequests.size(), 1u);
  EXPECT_EQ(dialogs_.fileRequests[0].objectName, "ODProgram");
  ASSERT_EQ(launches_.size(), 1u);
  EXPECT_EQ(launches_[0].program, QString::fromStdString(program));
  EXPECT_EQ(IniValue("OpenWithProgram"), QString::fromStdString(program));
  R().OpenWith1->trigger();  // cancelled
  ASSERT_EQ(dialogs_.fileRequests.size(), 2u);
  EXPECT_EQ(dialogs_.fileRequests[1].proposedName, "painter");
  EXPECT_EQ(dialogs_.fileRequests[1].startDirectory, QString::fromStdString(Path("")).chopped(1));

  dialogs_.fileAnswers = {QString::fromStdString(archive_)};  // no program
  R().OpenWith1->trigger();
  EXPECT_EQ(launches_.size(), 1u);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_TRUE(dialogs_.messages[0].text.endsWith("is not a program that can be started."));
}

TEST_F(OpenWithTest, ASavedCopyAsksOnceAndYesWritesItInTheEntrysOwnFormat) {
  OpenRecording(Images());
  const kestrel::testing::TestPicture painted = DrawPicture(3, 2, [](int x, int y) { return 0xFF102030u + x * 0x300000u + y * 0x40u; });
  struct Case {
    int entry;
    std::vector<uint8_t> saved;  // as the other program writes it
    std::vector<uint8_t> magic;  // the start the entry keeps
  };
  // The editor saves the 24-bit bitmap as 32 bits and the Targa file run-length coded.
  const std::vector<Case> cases = {
      {0, BmpBytes(painted, {.Bits = 32}), {'B', 'M'}},
      {1, TgaBytes(DrawPicture(4, 4, [](int x, int y) { return 0x80000000u | Colour(y, x); }), {.ImageType = 10, .Bits = 32}),
       {0, 0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const QString copy = DoubleClick(c.entry);
    dialogs_.Clear();
    dialogs_.yesNoAnswers = {true};
    SaveByRename(copy, c.saved);
    ASSERT_TRUE(Asked());
    Settle();
    ASSERT_EQ(dialogs_.questions.size(), 1u) << "a save is one question";
    const QString name = R().TreeModel()->EntryNode(c.entry).data().toString();
    EXPECT_EQ(dialogs_.questions[0].text, name + " has been modified. Update the archive?");
    EXPECT_TRUE(dialogs_.messages.empty());
    const std::vector<uint8_t> stored = *R().ReadEntryData(c.entry);
    EXPECT_TRUE(std::equal(c.magic.begin(), c.magic.end(), stored.begin()));
    const RgbaImage want = DecodeImage(*ImageKindOfName(copy.toStdString()), c.saved.data(), c.saved.size());
    const RgbaImage got = DecodeImage(*ImageKindOfName(copy.toStdString()), stored.data(), stored.size());
    EXPECT_EQ(got.Width, want.Width);
    if (c.entry == 0) {
      EXPECT_EQ(got.Pixels, want.Pixels);
      EXPECT_EQ(stored[28], 24) << "the bitmap keeps its depth";
    } else {
      EXPECT_EQ(stored[2], 2) << "the Targa file stays uncompressed";
    }
    EXPECT_EQ(R().statusBar()->currentMessage(), "Replaced " + name + " from " + copy);
  }
}

TEST_F(OpenWithTest, NoOrAnUnreadablePictureLeavesTheArchiveByteIdentical) {
  OpenRecording(Images());
  struct Case {
    int entry;
    bool answer;
    std::vector<uint8_t> saved;
    const char* message;  // the start of the message shown; "" for none
  };
  const std::vector<Case> cases = {
      {0, false, BmpBytes(DrawPicture(3, 2, [](int, int) { return 0xFF00FF00u; }), {}), ""},
      {0, true, Bytes("BM and then nothing a bitmap needs"), "The saved WALL.BMP cannot be read as a picture: "},
      {4, true, BmpBytes(DrawPicture(3, 2, [](int, int) { return 0xFF00FF00u; }), {}),
       "BROKEN.BMP cannot take the saved picture, as its present picture cannot be read: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const std::vector<uint8_t> before = ReadFileBytes(archive_);
    const QString copy = DoubleClick(c.entry);
    dialogs_.Clear();
    dialogs_.yesNoAnswers = {c.answer};
    SaveByRename(copy, c.saved);
    ASSERT_TRUE(Asked());
    Settle();
    EXPECT_EQ(ReadFileBytes(archive_), before);
    if (*c.message) {
      ASSERT_EQ(dialogs_.messages.size(), 1u);
      EXPECT_TRUE(dialogs_.messages[0].text.startsWith(c.message)) << dialogs_.messages[0].text.toStdString();
    } else {
      EXPECT_TRUE(dialogs_.messages.empty());
    }
    EXPECT_EQ(dialogs_.questions.size(), 1u);
  }
}

TEST_F(OpenWithTest, AnOtherEntryGoesBackByteForByteIntoTheEntryItCameFrom) {
  // Two entries of one name: the copy of the second goes back into the second.
  OpenRecording(ArchiveOf({TestEntry("RUN.ANM", Bytes("walk"), 31), TestEntry("RUN.ANM", Bytes("run"), 31)}), "ANIM.MAS");
  const QString copy = DoubleClick(1);
  ASSERT_FALSE(copy.isEmpty());
  dialogs_.yesNoAnswers = {true};
  WriteFileBytes(copy.toStdString(), Bytes("run faster"));  // written in place
  ASSERT_TRUE(Asked());
  EXPECT_EQ(*R().ReadEntryData(1), Bytes("run faster"));
  EXPECT_EQ(*R().ReadEntryData(0), Bytes("walk"));
}

TEST_F(OpenWithTest, CopiesGoWhenTheArchiveClosesOrAnotherOpensAndNeverReachAnotherArchive) {
  OpenRecording(Images());
  const std::string other = WriteArchive("OTHER.MAS", ArchiveOf({TestEntry("WALL.BMP", wall_, 18), TestEntry("X.BMP", wall_, 18)}));
  const std::vector<uint8_t> otherBefore = ReadFileBytes(other);

  // Saved, and another archive opened before the studio noticed.
  QString copy = DoubleClick(0);
  dialogs_.yesNoAnswers = {true};
  SaveByRename(copy, BmpBytes(DrawPicture(3, 2, [](int, int) { return 0xFFFF0000u; }), {}));
  R().OpenArchive(QString::fromStdString(other));
  Settle();
  EXPECT_TRUE(dialogs_.questions.empty());
  EXPECT_EQ(ReadFileBytes(other), otherBefore);
  EXPECT_FALSE(QFileInfo::exists(copy));

  copy = DoubleClick(0);
  ASSERT_TRUE(QFileInfo::exists(copy));
  R().Close1->trigger();
  EXPECT_FALSE(QFileInfo::exists(copy));
  EXPECT_FALSE(QDir(QFileInfo(copy).absolutePath()).exists());

  R().OpenArchive(QString::fromStdString(other));
  copy = DoubleClick(1);
  ASSERT_TRUE(QFileInfo::exists(copy));
  real_.reset();  // the studio ends
  EXPECT_FALSE(QDir(Scratch()).exists()) << "the scratch folder goes with its copies";
}

class ArchiveOnDiskTest : public OpenWithTest {
 protected:
  static TestArchive Two() { return ArchiveOf({TestEntry("A.ANM", Bytes("a"), 31), TestEntry("B.BMP", Bytes("b"), 18)}); }
  static TestArchive Three() {
    return ArchiveOf({TestEntry("A.ANM", Bytes("a"), 31), TestEntry("B.BMP", Bytes("b"), 18), TestEntry("C.ANM", Bytes("c"), 31)});
  }
};

TEST_F(ArchiveOnDiskTest, AnotherProgramsWriteAsksOnceAndYesReloadsKeepingOpenGroups) {
  OpenRecording(Two(), "TRACK.MAS");
  R().MASTreeNT->expand(R().TreeModel()->GroupNode(1));
  dialogs_.yesNoAnswers = {true};
  Three().WriteTo(archive_);
  ASSERT_TRUE(Asked());
  Settle();
  ASSERT_EQ(dialogs_.questions.size(), 1u);
  EXPECT_EQ(dialogs_.questions[0].text, "TRACK.MAS has been changed by another program. Reload it?");
  EXPECT_EQ(R().State().FileCount(), 3);
  EXPECT_TRUE(R().MASTreeNT->isExpanded(R().TreeModel()->GroupNode(1)));
  EXPECT_FALSE(R().MASTreeNT->isExpanded(R().TreeModel()->GroupNode(0)));
}

TEST_F(ArchiveOnDiskTest, TheStudiosOwnEditsAskNothing) {
  OpenRecording(Two(), "TRACK.MAS");
  Select(0);
  WriteFileBytes(Path("new.anm"), Bytes("new"));
  dialogs_.fileAnswers = {QPath("new.anm")};
  R().Importnonimagefile1->trigger();
  dialogs_.yesNoAnswers = {true};
  Select(1);
  R().RemoveselecteditemfromthisMASfile1->trigger();
  ASSERT_EQ(R().State().FileCount(), 1);
  Settle();
  EXPECT_EQ(dialogs_.questions.size(), 1u) << "only the removal's own question";
}

TEST_F(ArchiveOnDiskTest, NoticesWaitWhileTheStudioWritesOrLongWorkRunsAndComeOnceAfter) {
  const QString path = QPath("WATCHED.MAS");
  WriteFileBytes(path.toStdString(), Bytes("one"));
  FileWatch watch(nullptr, 50);
  watch.Add(path);
  int changes = 0;
  QObject::connect(&watch, &FileWatch::Changed, [&changes](const QString&) { ++changes; });
  {
    const WatchPause studioWrites(&watch);
    WriteFileBytes(path.toStdString(), Bytes("two"));
    Settle();
    EXPECT_EQ(changes, 0);
  }
  EXPECT_TRUE(WaitUntil([&changes] { return changes > 0; }));
  // Work on a worker turns the event loop before its progress dialog shows; what it relies on must
  // not be reopened or questioned meanwhile.
  RunInBackground(nullptr, QStringLiteral("Working"), 1, [&path](WorkProgress&) {
    WriteFileBytes(path.toStdString(), Bytes("three"));
    QThread::msleep(400);
  });
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(WaitUntil([&changes] { return changes > 1; }));
  Settle();
  EXPECT_EQ(changes, 2);
}

TEST_F(ArchiveOnDiskTest, NoKeepsTheTableAndEditsStayRefusedAndADeletedArchiveIsSaid) {
  OpenRecording(Two(), "TRACK.MAS");
  dialogs_.yesNoAnswers = {false};
  Three().WriteTo(archive_);
  ASSERT_TRUE(Asked());
  Settle();
  EXPECT_EQ(R().State().FileCount(), 2);
  const std::vector<uint8_t> written = ReadFileBytes(archive_);
  EXPECT_FALSE(R().ReplaceEntry(0, Bytes("stale")));
  EXPECT_EQ(ReadFileBytes(archive_), written) << "an edit from a stale table";
  EXPECT_EQ(dialogs_.questions.size(), 1u);

  // Moved away and back as it was: said, and no news once it is back.
  std::filesystem::rename(archive_, archive_ + ".away");
  EXPECT_TRUE(WaitUntil([this] { return R().statusBar()->currentMessage() == "TRACK.MAS is no longer on disk"; }));
  std::filesystem::rename(archive_ + ".away", archive_);
  EXPECT_TRUE(WaitUntil([this] { return R().statusBar()->currentMessage().isEmpty(); }));
  Settle();
  EXPECT_EQ(dialogs_.questions.size(), 1u);
}

class StatusLineTest : public OpenWithTest {};

TEST_F(StatusLineTest, EachSingleEntryCommandSaysWhatItWroteWhere) {
  WriteIni("IsDeveloper=1\n");
  open_gl_available_ = false;
  const std::vector<uint8_t> mesh = kestrel::testing::RichMesh().Bytes(kestrel::testing::MeshLayout::MTS410);
  OpenRecording(ArchiveOf({TestEntry("CAR.MTS", mesh, 17), TestEntry("WALL.BMP", wall_, 18),
                           TestEntry("WALK.ANM", Bytes("walk"), 31)}),
                "TRACK.MAS");
  WriteFileBytes(Path("other.bmp"), BmpBytes(DrawPicture(3, 2, Colour), {.Bits = 32}));
  WriteFileBytes(Path("other.anm"), Bytes("other"));
  WriteFileBytes(Path("extra.anm"), Bytes("extra"));
  WriteFileBytes(Path("disk.mts"), mesh);
  const QString dump = QString::fromStdString(MTSDumpPath(Path("disk.mts")));
  struct Case {
    int entry;
    QAction* command;
    std::string answer;  // the file chosen
    QString status;
  };
  TFKestrel& w = R();
  const QString mas = QString::fromStdString(archive_);
  const std::vector<Case> cases = {
      {2, w.Exportnonimagefile1, "walk.anm", "Exported WALK.ANM to " + QPath("walk.anm")},
      {2, w.Importnonimagefile1, "other.anm", "Replaced WALK.ANM from " + QPath("other.anm")},
      {1, w.Exportimagetofile1, "wall.png", "Exported WALL.BMP to " + QPath("wall.png")},
      {1, w.Importimagefromfile1, "other.bmp", "Replaced WALL.BMP from " + QPath("other.bmp")},
      {0, w.ExportglTFFile1, "car.glb", "Exported CAR.MTS to " + QPath("car.glb")},
      {0, w.ExportSingleVRMLFile1, "car.wrl", "Exported CAR.MTS to " + QPath("car.wrl")},
      {0, w.RollallMTSObjectsinoneVRMLFile1, "all.wrl", "Exported the meshes of TRACK.MAS to " + QPath("all.wrl")},
      {0, w.ToolButton6, "disk.mts", "Dumped disk.mts to " + dump},
      {0, w.AddafiletothisMASfile1, "extra.anm", "Added EXTRA.ANM to " + mas},
      {2, w.RemoveselecteditemfromthisMASfile1, "", "Removed WALK.ANM from TRACK.MAS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command->objectName().toStdString());
    Select(c.entry);
    w.statusBar()->clearMessage();
    dialogs_.Clear();
    if (!c.answer.empty()) dialogs_.fileAnswers = {QPath(c.answer)};
    dialogs_.yesNoAnswers = {true};
    ASSERT_TRUE(c.command->isEnabled());
    c.command->trigger();
    for (const ShownMessage& m : dialogs_.messages) EXPECT_NE(m.icon, MessageIcon::Error) << m.text.toStdString();
    EXPECT_TRUE(dialogs_.applicationErrors.empty());
    EXPECT_EQ(w.statusBar()->currentMessage(), c.status);
  }
}

}  // namespace
}  // namespace kestrel::studio::testing
