#include "studio/shell/entry_drag_data.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <exception>
#include <string>

#include "archive/archive_editing.h"
#include "archive/entry_name_encoding.h"
#include "archive/file_error.h"
#include "archive/file_io.h"
#include "studio/qt_common/native_path.h"

namespace kestrel::studio {

namespace {
QString UriList() { return QStringLiteral("text/uri-list"); }
}  // namespace

EntryDragData::EntryDragData(LoadedArchive archive, std::vector<size_t> entries, QString folder,
                             std::function<void(const QString&)> report)
    : archive_(std::move(archive)), entries_(std::move(entries)), folder_(std::move(folder)), report_(std::move(report)) {}

QByteArray EntryDragData::ThisProcess() { return QByteArray::number(QCoreApplication::applicationPid()); }

QStringList EntryDragData::formats() const { return {UriList(), QString::fromLatin1(kEntryDragFormat)}; }

bool EntryDragData::hasFormat(const QString& mimeType) const { return formats().contains(mimeType); }

QVariant EntryDragData::retrieveData(const QString& mimeType, QMetaType type) const {
  if (mimeType == QLatin1String(kEntryDragFormat)) return ThisProcess();
  if (mimeType != UriList()) return QMimeData::retrieveData(mimeType, type);
  WriteEntries();
  // A list of URLs; Qt turns it into the CRLF-separated bytes a target asks for.
  QVariantList list;
  for (const QUrl& url : urls_) list << url;
  return list;
}

void EntryDragData::WriteEntries() const {
  if (written_) return;
  written_ = true;
  const auto fail = [this](const QString& text) {
    if (report_) report_(text);
  };
  // The drop may come long after the drag began, and the archive may have been rewritten since:
  // the loaded offsets would then read other bytes.
  try {
    if (!IsUnchangedOnDisk(archive_)) {
      fail(QStringLiteral("%1 changed since the drag began; nothing was dropped. Drag the entries again.")
               .arg(FromNative(archive_.Path)));
      return;
    }
  } catch (const EInOutError& e) {
    fail(QString::fromLocal8Bit(FileErrorText(e.Kind()) + ": " + e.Path()));
    return;
  }
  if (!QDir().mkpath(folder_)) {
    fail(QStringLiteral("The folder %1 could not be made; nothing was dropped.").arg(folder_));
    return;
  }
  const std::string folder = NativePath(folder_);
  EngineHooks hooks;
  bool reported = false;
  hooks.Report = [&](const std::string& message) {
    reported = true;
    fail(QString::fromLocal8Bit(message));
  };
  for (size_t index : entries_) {
    reported = false;
    const std::string fileName = EntryFileName(archive_.Table[index].Name());
    const std::string path = JoinPath(folder, fileName);
    // The folder is this drag's own and nothing else writes there: each file is written in place,
    // without the flushes that guard a user's files, and the drop is handed only whole files.
    try {
      ExtractEntryIntoScratch(archive_, index, archive_.Table[index].Name(), folder, hooks);
    } catch (const EInOutError& e) {
      // Called from the drop's event handling: nothing may be thrown through it.
      fail(QString::fromLocal8Bit(FileErrorText(e.Kind()) + ": " + (e.Path().empty() ? fileName : e.Path())));
      reported = true;
    } catch (const std::exception& e) {
      fail(QString::fromLocal8Bit(e.what()));
      reported = true;
    }
    if (reported)
      QFile::remove(FromNative(path));
    else
      urls_ << QUrl::fromLocalFile(FromNative(path));
  }
}

}  // namespace kestrel::studio
