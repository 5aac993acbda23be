// Entries dragged out of the tree as files: a file manager or desktop that takes the drop asks for
// `text/uri-list`, and only then are the entries written into a private folder for it to copy.
// A drag that ends nowhere writes nothing.
#pragma once

#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <vector>

#include "archive/archive_reader.h"

namespace kestrel::studio {

// Marks the studio's own drags, so that entries dropped back on the tree are not added again.
inline constexpr char kEntryDragFormat[] = "application/x-kestrel-entries";

class EntryDragData : public QMimeData {
  Q_OBJECT
 public:
  // `entries` are table positions whose file names (EntryFileName) are safe and distinct; they are
  // written into `folder`, created on demand. `report` hears of an entry that could not be written
  // (the drop then holds the others).
  EntryDragData(LoadedArchive archive, std::vector<size_t> entries, QString folder,
                std::function<void(const QString&)> report);

  QStringList formats() const override;
  bool hasFormat(const QString& mimeType) const override;
  // Whether the entries were written out; nothing is before the first request for the list.
  bool Written() const { return written_; }
  // What kEntryDragFormat holds: the process the drag comes from, so that a studio refuses its own
  // entries but takes another one's as files.
  static QByteArray ThisProcess();

 protected:
  QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

 private:
  void WriteEntries() const;

  LoadedArchive archive_;
  std::vector<size_t> entries_;
  QString folder_;
  std::function<void(const QString&)> report_;
  mutable bool written_ = false;
  mutable QList<QUrl> urls_;
};

}  // namespace kestrel::studio
