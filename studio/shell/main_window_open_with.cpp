// Editing an entry in another program, and noticing what other programs do to the files the
// studio holds: an edited copy saved there is offered back to the archive, and an archive written
// by another program is offered for reloading.
#include <QAction>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QProcess>
#include <QStatusBar>
#include <QTreeView>
#include <QUrl>
#include <array>
#include <stdexcept>
#include <utility>

#include "archive/entry_name_encoding.h"
#include "archive/file_error.h"
#include "archive/file_io.h"
#include "studio/image/image_decoder.h"
#include "studio/image/picture_import.h"
#include "studio/shell/archive_tree_model.h"
#include "studio/shell/edited_copies.h"
#include "studio/shell/file_watch.h"
#include "studio/shell/main_window.h"
#include "studio/shell/process_scratch.h"
#include "studio/qt_common/native_path.h"
#include "studio/qt_common/studio_application.h"
#include "studio/qt_common/studio_dialogs.h"

namespace kestrel::studio {

namespace {

// Return on an entry opens it as a double-click does; other keys browse the tree as ever.
class ReturnOpensEntry : public QObject {
 public:
  ReturnOpensEntry(QTreeView* tree, std::function<bool(const QModelIndex&)> open) : QObject(tree), open_(std::move(open)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
          (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
          open_(static_cast<QTreeView*>(parent())->currentIndex()))
        return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<bool(const QModelIndex&)> open_;
};

QString Caption() { return QString::fromLatin1(kStudioName); }

}  // namespace

bool LaunchInProgram(const QString& file, const QString& program) {
  if (program.isEmpty()) return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
  return QProcess::startDetached(program, {file});
}

void TFKestrel::CreateOpenWith() {
  OpenWith1 = NewAction("OpenWith1", tr("Open &With..."),
                        tr("Edit the entry in a program you choose; saving it there offers to update the archive"), false);
  Edit1->insertAction(N8, OpenWith1);
  connect(OpenWith1, &QAction::triggered, this, [this] { RunCommand(QStringLiteral("OpenWith1Click"), [this] { OpenWith1Click(); }); });

  edited_copies_ = new EditedCopies(ProcessScratchFolder(scratch_directory_, QStringLiteral("edited")), this);
  edited_copies_->OnSaved = [this](const EditedCopy& copy, const std::vector<uint8_t>& content) {
    RunCommand(QStringLiteral("edited copy saved"), [&] { EditedCopySaved(copy, content); });
  };
  archive_watch_ = new FileWatch(this);
  connect(archive_watch_, &FileWatch::Changed, this,
          [this](const QString& path) { RunCommand(QStringLiteral("archive changed on disk"), [&] { ArchiveChangedOnDisk(path); }); });
  // Every open, reload, close and failed open rebuilds or empties the tree.
  connect(tree_model_, &QAbstractItemModel::modelReset, this, &TFKestrel::FollowOpenArchive);

  // A double-click on a mesh or a caption opens or closes its lines, as it always has.
  MASTreeNT->setExpandsOnDoubleClick(false);
  connect(MASTreeNT, &QTreeView::doubleClicked, this, [this](const QModelIndex& node) {
    RunCommand(QStringLiteral("MASTreeNTDblClick"), [&] {
      if (!OpenNodeInDesktopProgram(node) && tree_model_->hasChildren(node))
        MASTreeNT->setExpanded(node, !MASTreeNT->isExpanded(node));
    });
  });
  MASTreeNT->installEventFilter(new ReturnOpensEntry(MASTreeNT, [this](const QModelIndex& node) {
    bool opened = false;
    RunCommand(QStringLiteral("MASTreeNTReturn"), [&] { opened = OpenNodeInDesktopProgram(node); });
    return opened;
  }));
  connect(MASTreeNT->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { OpenWith1->setEnabled(CurrentEntry() >= 0); });
}

QString TFKestrel::EntryCaption(int index) const {
  return QString::fromStdString(EntryNameToUtf8(state_.Table[static_cast<size_t>(index)].Name()));
}

int TFKestrel::CurrentEntry() const {
  if (!state_.IsOpen()) return -1;
  const int entry = MASTreeNT->currentIndex().data(ArchiveTreeModel::EntryIndexRole).toInt();
  return entry > 0 && entry <= state_.FileCount() ? entry - 1 : -1;
}

bool TFKestrel::OpenNodeInDesktopProgram(const QModelIndex& node) {
  const int entry = node.data(ArchiveTreeModel::EntryIndexRole).toInt() - 1;
  if (!state_.IsOpen() || entry < 0 || entry >= state_.FileCount() || node != tree_model_->EntryNode(entry)) return false;
  if (state_.Table[static_cast<size_t>(entry)].FileType == kMasTypeMTS) return false;
  OpenEntryInProgram(entry, QString());
  return true;
}

void TFKestrel::OpenWith1Click() {
  const int index = CurrentEntry();
  if (index < 0) return;
  const QString last = settings_store_.ReadOpenWithProgram();
  FileDialogRequest request;
  request.objectName = QStringLiteral("ODProgram");
  request.title = tr("Open With Program");
  request.filter = QStringLiteral("All Files|*");
  request.startDirectory = last.isEmpty() ? QStringLiteral("/usr/bin") : QFileInfo(last).absolutePath();
  request.proposedName = QFileInfo(last).fileName();
  const std::optional<QString> chosen = dialogs_.OpenFile(request);
  if (!chosen) return;
  const QFileInfo program(*chosen);
  if (!program.isFile() || !program.isExecutable()) {
    dialogs_.ShowMessage(MessageIcon::Error, Caption(), tr("%1 is not a program that can be started.").arg(*chosen));
    return;
  }
  settings_store_.WriteOpenWithProgram(program.absoluteFilePath());
  OpenEntryInProgram(index, program.absoluteFilePath());
}

bool TFKestrel::OpenEntryInProgram(int index, const QString& program) {
  if (!state_.IsOpen() || index < 0 || index >= state_.FileCount()) return false;
  const std::string entryName = state_.Table[static_cast<size_t>(index)].Name();
  const QString shown = QString::fromStdString(EntryNameToUtf8(entryName));
  const std::string fileName = EntryFileName(entryName);
  if (!IsSafeEntryFileName(fileName)) {
    dialogs_.ShowMessage(MessageIcon::Error, Caption(),
                         tr("%1 is no name a file can have, so it cannot be opened in another program.")
                             .arg(QString::fromStdString(PrintableEntryName(entryName))));
    return false;
  }
  const std::optional<std::vector<uint8_t>> bytes = ReadEntryData(index);
  if (!bytes) return false;
  QString copy;
  try {
    copy = edited_copies_->Place(state_.ArchivePath, entryName, static_cast<size_t>(index), fileName, *bytes);
  } catch (const EInOutError& e) {
    dialogs_.ShowMessage(MessageIcon::Error, Caption(), QString::fromLocal8Bit(FileErrorReport(e)));
    return false;
  }
  const auto launch = environment_.launchProgram ? environment_.launchProgram : LaunchInProgram;
  if (!launch(copy, program)) {
    dialogs_.ShowMessage(MessageIcon::Error, Caption(),
                         program.isEmpty() ? tr("No program of this desktop opens %1.").arg(shown)
                                           : tr("%1 could not be started.").arg(program));
    return false;
  }
  StatusBar->showMessage(program.isEmpty() ? tr("Opened %1 from %2").arg(shown, copy)
                                           : tr("Opened %1 in %2").arg(shown, QFileInfo(program).fileName()));
  return true;
}

void TFKestrel::EditedCopySaved(const EditedCopy& copy, const std::vector<uint8_t>& content) {
  // A copy belongs to the archive it came from, never to one opened since.
  if (!state_.IsOpen() || copy.Archive != state_.ArchivePath) return;
  const QString shown = QString::fromStdString(EntryNameToUtf8(copy.EntryName));
  if (!dialogs_.AskYesNo(Caption(), QStringLiteral("%1 has been modified. Update the archive?").arg(shown))) return;
  if (!state_.IsOpen() || copy.Archive != state_.ArchivePath) return;
  // The entry the copy was made from, unless edits since moved it; then the entry of its name.
  int index = -1;
  if (copy.Position < state_.Table.size() && state_.Table[copy.Position].Name() == copy.EntryName)
    index = static_cast<int>(copy.Position);
  for (int i = 0; i < state_.FileCount() && index < 0; ++i)
    if (state_.Table[static_cast<size_t>(i)].Name() == copy.EntryName) index = i;
  const QString archiveName = QFileInfo(FromNative(state_.ArchivePath)).fileName();
  if (index < 0) {
    dialogs_.ShowMessage(MessageIcon::Error, Caption(),
                         tr("%1 is no longer in %2; the archive was not changed.").arg(shown, archiveName));
    return;
  }
  std::vector<uint8_t> bytes = content;
  QStringList notes;
  if (const std::optional<ImageKind> kind = ImageKindOfEntryType(state_.Table[static_cast<size_t>(index)].FileType)) {
    // The picture is written as the entry is stored, whatever layout the editor saved it in.
    const std::optional<std::vector<uint8_t>> present = ReadEntryData(index);
    if (!present) return;
    const auto refuse = [&](const QString& why) {
      dialogs_.ShowMessage(MessageIcon::Error, Caption(), why + tr(" The archive was not changed."));
    };
    RgbaImage picture;
    try {
      picture = DecodePictureFile(FileNameOf(NativePath(copy.Path)), content.data(), content.size());
    } catch (const ImageDecodeError& e) {
      refuse(tr("The saved %1 cannot be read as a picture: %2.").arg(shown, QString::fromStdString(e.what())));
      return;
    }
    EncodedPicture encoded;
    try {
      encoded = EncodeLikeEntry(*kind, *present, picture);
    } catch (const ImageDecodeError& e) {
      refuse(tr("%1 cannot take the saved picture, as its present picture cannot be read: %2.")
                 .arg(shown, QString::fromStdString(e.what())));
      return;
    } catch (const std::runtime_error& e) {
      refuse(tr("The saved %1 cannot be written like the entry: %2.").arg(shown, QString::fromStdString(e.what())));
      return;
    }
    if (encoded.Unchanged) {
      StatusBar->showMessage(tr("%1 already holds these pixels; the archive was not changed").arg(shown));
      return;
    }
    bytes = std::move(encoded.Bytes);
    for (const std::string& warning : encoded.Warnings) notes << QString::fromStdString(warning);
  }
  if (!ReplaceEntry(index, bytes)) return;
  StatusBar->showMessage(tr("Replaced %1 from %2").arg(shown, copy.Path));
  if (!notes.isEmpty())
    dialogs_.ShowMessage(MessageIcon::Information, Caption(),
                         tr("%1 was updated: %2.").arg(shown, notes.join(QStringLiteral("; "))));
}

void TFKestrel::FollowOpenArchive() {
  if (!state_.IsOpen()) {
    archive_watch_->Clear();
    watched_archive_.clear();
    edited_copies_->Clear();
  } else if (state_.ArchivePath != watched_archive_) {
    archive_watch_->Clear();
    edited_copies_->Clear();
    watched_archive_ = state_.ArchivePath;
    archive_watch_->Add(FromNative(watched_archive_));
  }
  // What the file is now is what the table was read from; only a change after this is news.
  if (state_.IsOpen()) archive_stamp_ = StampOf(FromNative(state_.ArchivePath));
  archive_missing_ = false;
  OpenWith1->setEnabled(CurrentEntry() >= 0);
}

void TFKestrel::ArchiveChangedOnDisk(const QString& path) {
  if (!state_.IsOpen() || NativePath(path) != state_.ArchivePath) return;
  const FileStamp now = StampOf(path);
  const QString name = QFileInfo(path).fileName();
  if (!now.Exists) {
    // Said once; the stamp stays, so that the same file put back (a move and back) is no news.
    if (!archive_missing_) StatusBar->showMessage(tr("%1 is no longer on disk").arg(name));
    archive_missing_ = true;
    return;
  }
  if (std::exchange(archive_missing_, false)) StatusBar->clearMessage();
  if (now == archive_stamp_) return;
  archive_stamp_ = now;  // each change is told once
  if (!dialogs_.AskYesNo(Caption(), QStringLiteral("%1 has been changed by another program. Reload it?").arg(name))) {
    StatusBar->showMessage(tr("%1 differs from what is shown; edits wait for a reload (F5)").arg(name));
    return;
  }
  if (!state_.IsOpen() || NativePath(path) != state_.ArchivePath) return;
  // The groups the user had open stay open; the entries may be others now.
  const ArchiveTreeModel& model = *tree_model_;
  std::array<bool, ArchiveTreeModel::kGroupCount + 1> open{};
  for (int g = 0; g < ArchiveTreeModel::kGroupCount; ++g) open[static_cast<size_t>(g)] = MASTreeNT->isExpanded(model.GroupNode(g));
  open[ArchiveTreeModel::kGroupCount] = MASTreeNT->isExpanded(model.NumFilesNode());
  OpenArchive(path);
  if (!state_.IsOpen()) return;
  for (int g = 0; g < ArchiveTreeModel::kGroupCount; ++g) MASTreeNT->setExpanded(model.GroupNode(g), open[static_cast<size_t>(g)]);
  MASTreeNT->setExpanded(model.NumFilesNode(), open[ArchiveTreeModel::kGroupCount]);
  StatusBar->showMessage(tr("Reloaded %1").arg(path));
}

}  // namespace kestrel::studio
