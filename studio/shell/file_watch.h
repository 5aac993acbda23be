// Notices when files the studio handed out or holds open are written by another program.
//
// Editors often save by writing a new file and renaming it over the old one, which ends a watch on
// the old file: the folder is watched too, and a file that reappears is watched again. A burst of
// notices (a save is several writes) becomes one, once the file has been quiet for a moment.
#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <cstdint>

class QFileSystemWatcher;

namespace kestrel::studio {

// What tells one state of a file from the next without reading it.
struct FileStamp {
  bool Exists = false;
  int64_t Size = 0;
  int64_t ModifiedNs = 0;
  uint64_t Inode = 0;
  bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const QString& path);

class FileWatch : public QObject {
  Q_OBJECT
 public:
  explicit FileWatch(QObject* parent = nullptr, int quietMs = 250);
  void Add(const QString& path);
  void Remove(const QString& path);
  void Clear();
  // While paused (the studio writes the files itself, or a modal dialog is up), notices wait.
  void Pause() { ++paused_; }
  void Resume();

 signals:
  // The file at `path` may have changed, appeared or gone; the receiver decides by its stamp.
  void Changed(const QString& path);

 private:
  void Note(const QString& path);
  void Deliver();

  QFileSystemWatcher* watcher_;
  QSet<QString> paths_;
  QSet<QString> pending_;
  QTimer quiet_;
  int paused_ = 0;
};

// Keeps a FileWatch paused for its lifetime; a null watch is allowed.
class WatchPause {
 public:
  explicit WatchPause(FileWatch* watch) : watch_(watch) {
    if (watch_) watch_->Pause();
  }
  ~WatchPause() {
    if (watch_) watch_->Resume();
  }
  WatchPause(const WatchPause&) = delete;
  WatchPause& operator=(const WatchPause&) = delete;

 private:
  FileWatch* watch_;
};

}  // namespace kestrel::studio
