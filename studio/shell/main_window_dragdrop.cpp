// The tree as a drag source and drop target, as in a file manager: entries dragged out become
// files, files dropped in are added to the open archive (one archive dropped alone opens), and
// "Add a file to this MAS file" with several files takes the same path.
#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTreeView>
#include <QUrl>
#include <map>
#include <set>

#include "archive/archive_editing.h"
#include "archive/entry_name_encoding.h"
#include "archive/file_error.h"
#include "archive/file_io.h"
#include "archive/zbuffer.h"
#include "studio/image/image_decoder.h"
#include "studio/image/picture_import.h"
#include "studio/open_archive/loaded_archive.h"
#include "studio/shell/added_files.h"
#include "studio/shell/archive_tree_model.h"
#include "studio/shell/background_work.h"
#include "studio/shell/entry_drag_data.h"
#include "studio/shell/image_file_conversion.h"
#include "studio/shell/main_window.h"
#include "studio/shell/process_scratch.h"
#include "studio/qt_common/native_path.h"
#include "studio/qt_common/scratch_directory.h"
#include "studio/qt_common/studio_application.h"
#include "studio/qt_common/studio_dialogs.h"

namespace kestrel::studio {

namespace {

// The local files a drop carries; empty when it carries anything else (a web link, entries of
// this very studio), which the tree then refuses. Entries dragged from another studio are files
// like any others.
QStringList DroppedFiles(const QMimeData* data) {
  if (!data || !data->hasUrls()) return {};
  const QString own = QString::fromLatin1(kEntryDragFormat);
  if (data->hasFormat(own) && data->data(own) == EntryDragData::ThisProcess()) return {};
  QStringList paths;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) return {};
    paths << url.toLocalFile();
  }
  return paths;
}

// Watches the tree's viewport: a press on an entry and a move past the drag distance start a drag
// of the selected entries; files from outside are taken as a copy, never a move, so that the file
// manager that sent them keeps its own.
class TreeDragAndDrop : public QObject {
 public:
  TreeDragAndDrop(QTreeView* tree, std::function<void()> startDrag, std::function<void(const QStringList&)> drop)
      : QObject(tree), tree_(tree), start_drag_(std::move(startDrag)), drop_(std::move(drop)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex node = tree_->indexAt(mouse->position().toPoint());
        // Captions and the root select as before; only entries and their detail lines drag.
        pressed_ = mouse->button() == Qt::LeftButton && node.data(ArchiveTreeModel::EntryIndexRole).toInt() > 0;
        press_position_ = mouse->position().toPoint();
        break;
      }
      case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!pressed_ || !(mouse->buttons() & Qt::LeftButton)) break;
        // Moves from a pressed entry belong to the drag: were the view to see them, it would select
        // the rows under the pointer instead, and a selection of several would shrink to one.
        if ((mouse->position().toPoint() - press_position_).manhattanLength() < QApplication::startDragDistance())
          return true;
        pressed_ = false;
        // The drag takes the button's release; the view keeps the selection it had at the press.
        start_drag_();
        return true;
      }
      case QEvent::MouseButtonRelease:
        pressed_ = false;
        break;
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // The list is read once a drag: from another program each reading is a round trip to it.
        if (event->type() == QEvent::DragEnter)
          taking_ = !DroppedFiles(drag->mimeData()).isEmpty() && (drag->possibleActions() & Qt::CopyAction);
        if (taking_) {
          drag->setDropAction(Qt::CopyAction);
          drag->accept();
        } else {
          drag->ignore();
        }
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList paths = DroppedFiles(drop->mimeData());
        if (paths.isEmpty() || !(drop->possibleActions() & Qt::CopyAction)) {
          drop->ignore();
          return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // The questions and the rewrite come after the drop is over, so that the file manager that
        // sent the files is not kept waiting behind a dialog.
        QMetaObject::invokeMethod(this, [this, paths] { drop_(paths); }, Qt::QueuedConnection);
        return true;
      }
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QTreeView* tree_;
  std::function<void()> start_drag_;
  std::function<void(const QStringList&)> drop_;
  bool pressed_ = false;
  QPoint press_position_;
  bool taking_ = false;  // the drag over the tree brings files it takes
};

QString Files(int count) { return count == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(count); }

bool IsArchiveName(const QString& path) { return path.endsWith(QStringLiteral(".mas"), Qt::CaseInsensitive); }

}  // namespace

void TFKestrel::CreateDragAndDrop() {
  // Drags are the filter's own; the view only learns that a press on a selected entry may start one,
  // so that it keeps a selection of several until the button comes up.
  MASTreeNT->setDragEnabled(true);
  MASTreeNT->setAcceptDrops(true);
  MASTreeNT->viewport()->setAcceptDrops(true);
  MASTreeNT->viewport()->installEventFilter(new TreeDragAndDrop(
      MASTreeNT,
      [this] {
        RunCommand(QStringLiteral("EntryDrag"), [this] {
          QMimeData* data = EntryDragDataFor(SelectedEntries());
          if (!data) return;
          auto* drag = new QDrag(MASTreeNT);
          drag->setMimeData(data);
          drag->exec(Qt::CopyAction);
        });
      },
      [this](const QStringList& paths) { RunCommand(QStringLiteral("FilesDropped"), [this, paths] { DropFiles(paths); }); }));
}

QMimeData* TFKestrel::EntryDragDataFor(const std::vector<int>& entries) {
  if (!state_.IsOpen()) return nullptr;
  std::vector<size_t> dragged;
  QStringList unsafe, twice;
  std::set<std::string> names;
  for (int index : entries) {
    if (index < 0 || index >= state_.FileCount()) continue;
    const std::string& name = state_.Table[static_cast<size_t>(index)].Name();
    const std::string fileName = EntryFileName(name);
    if (!IsSafeEntryFileName(fileName))
      unsafe << QString::fromStdString(PrintableEntryName(name));
    else if (!names.insert(fileName).second)
      twice << QString::fromStdString(fileName);
    else
      dragged.push_back(static_cast<size_t>(index));
  }
  QStringList notes;
  if (!unsafe.isEmpty()) notes << tr("not a safe file name: %1").arg(unsafe.join(QStringLiteral(", ")));
  if (!twice.isEmpty()) notes << tr("a name already dragged: %1").arg(twice.join(QStringLiteral(", ")));
  if (!notes.isEmpty()) StatusBar->showMessage(tr("Left out of the drag (%1)").arg(notes.join(QStringLiteral("; "))));
  if (dragged.empty()) return nullptr;

  // Each drag writes into a folder of its own. The earlier ones stay until the end: a file manager
  // may still be copying from them in the background.
  const QString folder = QDir(DraggedFilesFolder()).filePath(QString::number(++drag_count_));
  return new EntryDragData(LoadedFrom(state_), std::move(dragged), folder,
                           [this](const QString& problem) { StatusBar->showMessage(problem); });
}

QString TFKestrel::DraggedFilesFolder() const { return ProcessScratchFolder(scratch_directory_, QStringLiteral("dragged")); }

void TFKestrel::RemoveDraggedFiles() {
  const QString folder = DraggedFilesFolder();
  if (!QFileInfo::exists(folder)) return;
  ClearScratchDirectory(folder, QStringLiteral("*.*"), /*recurse=*/true);
  QDir().rmdir(folder);
}

void TFKestrel::DropFiles(const QStringList& paths) {
  if (paths.isEmpty()) return;
  const QString caption = QString::fromLatin1(kStudioName);
  if (paths.size() == 1 && IsArchiveName(paths[0]) && QFileInfo(paths[0]).isFile()) {
    OpenChosenArchive(paths[0]);
    return;
  }
  if (!state_.IsOpen()) {
    dialogs_.ShowMessage(MessageIcon::Information, caption,
                         tr("No archive is open. Drop a MAS file here to open it; files dropped on an open archive "
                            "are added to it."));
    return;
  }
  QStringList files, folders;
  for (const QString& path : paths) {
    if (QFileInfo(path).isDir())
      folders << QFileInfo(path).fileName();
    else
      files << path;
  }
  // Several files with an archive among them: adding an archive to an archive is hardly meant.
  for (const QString& path : files) {
    if (!IsArchiveName(path)) continue;
    dialogs_.ShowMessage(MessageIcon::Information, caption,
                         tr("%1 is an archive: drop it alone to open it. Nothing was added.").arg(QFileInfo(path).fileName()));
    return;
  }
  const QString foldersNote =
      folders.isEmpty() ? QString() : tr("folders left out: %1").arg(folders.join(QStringLiteral(", ")));
  if (files.isEmpty()) {
    dialogs_.ShowMessage(MessageIcon::Information, caption,
                         tr("Folders are not added: drop the files in them instead (%1).")
                             .arg(folders.join(QStringLiteral(", "))));
    return;
  }
  AddFiles(files, foldersNote);
}

bool TFKestrel::AddFiles(const QStringList& paths, const QString& note) {
  if (!state_.IsOpen() || paths.isEmpty()) return false;
  const QString caption = QString::fromLatin1(kStudioName);
  const QString archivePath = FromNative(state_.ArchivePath);  // as the status line names it
  const QString archiveName = QFileInfo(archivePath).fileName();
  std::vector<std::string> nativePaths;
  for (const QString& path : paths) nativePaths.push_back(NativePath(path));
  const QStringList buttons = {tr("Replace"), tr("Skip"), tr("Replace All"), tr("Cancel")};
  const AddedFilesPlan plan =
      PlanAddedFiles(state_.Table, nativePaths, [&](const std::string& entryName, const std::string& path) {
        const QString text = tr("%1 is already in %2. Replace it with %3?")
                                 .arg(QString::fromStdString(entryName), archiveName, FromNative(path));
        switch (dialogs_.Choose(caption, text, buttons)) {
          case 0: return NameTakenAnswer::Replace;
          case 1: return NameTakenAnswer::Skip;
          case 2: return NameTakenAnswer::ReplaceAll;
          default: return NameTakenAnswer::Cancel;
        }
      });
  if (plan.Cancelled) {
    StatusBar->showMessage(tr("Cancelled; nothing was added to %1").arg(archivePath));
    return false;
  }
  if (!plan.Refused.empty()) {
    QStringList lines;
    // One file refused is the whole command refused; among several, the others still go in.
    const QString outcome = paths.size() == 1 ? tr("; nothing was added") : tr("; it was left out");
    for (const std::string& refusal : plan.Refused) lines << QString::fromLocal8Bit(refusal) + outcome;
    dialogs_.ShowMessage(MessageIcon::Error, caption, lines.join(QStringLiteral("\r\n")));
  }

  // A picture replacing an image entry of another kind is converted as "Import image from file"
  // converts it, with its questions; a file of the entry's own kind goes in as it is.
  std::map<size_t, std::vector<uint8_t>> converted;
  std::vector<AddedFile> files;
  QStringList notices;
  int skipped = plan.Skipped;
  for (const AddedFile& file : plan.Files) {
    if (file.ReplacedEntry >= 0) {
      const TMAS_FileEntry& entry = state_.Table[static_cast<size_t>(file.ReplacedEntry)];
      const std::optional<ImageKind> entryKind = ImageKindOfEntryType(entry.FileType);
      if (entryKind && ImageKindOfName(FileNameOf(file.Path)) != entryKind && IsPictureFileName(FileNameOf(file.Path))) {
        const std::optional<ImageImport> import =
            PrepareImageImport(dialogs_, FromNative(file.Path), ReadWholeFile(file.Path), entry,
                               [&] { return ReadEntryData(file.ReplacedEntry); });
        if (!import || import->Unchanged) {
          ++skipped;
          continue;
        }
        if (!import->Notice.isEmpty()) notices << import->Notice;
        converted[files.size()] = import->Bytes;
      }
    }
    files.push_back(file);
  }
  const auto summary = [&](const QString& first) {
    QStringList parts{first};
    if (skipped > 0) parts << tr("%1 skipped").arg(skipped);
    if (!note.isEmpty()) parts << note;
    StatusBar->showMessage(parts.join(QStringLiteral("; ")));
  };
  if (files.empty()) {
    summary(tr("Nothing was added to %1").arg(archivePath));
    return false;
  }

  EncodedFiles encoded;
  try {
    RunInBackground(this, tr("Reading %1").arg(Files(static_cast<int>(files.size()))), static_cast<int>(files.size()),
                    [&](WorkProgress& progress) {
                      encoded = EncodeAddedFiles(
                          files,
                          [&](size_t i) {
                            const auto found = converted.find(i);
                            return found == converted.end() ? nullptr : &found->second;
                          },
                          [&] { return progress.CancelRequested.load(); }, [&] { ++progress.Done; });
                    });
  } catch (const EInOutError& e) {  // a file gone or unreadable since it was chosen; nothing was written
    dialogs_.ShowMessage(MessageIcon::Error, caption, QString::fromLocal8Bit(FileErrorReport(e)));
    return false;
  } catch (const EZLibError& e) {
    dialogs_.ShowMessage(MessageIcon::Error, caption, QString::fromLocal8Bit(e.what()));
    return false;
  }
  if (encoded.Cancelled) {
    StatusBar->showMessage(tr("Cancelled; nothing was added to %1").arg(archivePath));
    return false;
  }
  if (!RewriteEntries(encoded.Replacements, encoded.Appends)) return false;
  const int replaced = static_cast<int>(encoded.Replacements.size());
  QString added;
  // One file is named as the other edits name their entry; several are counted.
  if (files.size() > 1)
    added = tr("Added %1 to %2").arg(Files(static_cast<int>(files.size())), archivePath);
  else if (replaced == 0)
    added = tr("Added %1 to %2").arg(EntryCaption(state_.FileCount() - 1), archivePath);
  else
    added = tr("Replaced %1 in %2").arg(EntryCaption(files.front().ReplacedEntry), archivePath);
  if (replaced > 0 && files.size() > 1) added += tr(" (%1 replacing an entry of the same name)").arg(replaced);
  summary(added);
  if (!notices.isEmpty()) dialogs_.ShowMessage(MessageIcon::Information, caption, notices.join(QStringLiteral("\r\n")));
  return true;
}

}  // namespace kestrel::studio
