#include "studio/shell/file_watch.h"

#include <sys/stat.h>

#include <QApplication>
#include <QFileInfo>
#include <QFileSystemWatcher>

#include "studio/shell/background_work.h"

namespace kestrel::studio {

FileStamp StampOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return {};
  return {true, static_cast<int64_t>(info.st_size),
          static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
          static_cast<uint64_t>(info.st_ino)};
}

FileWatch::FileWatch(QObject* parent, int quietMs) : QObject(parent), watcher_(new QFileSystemWatcher(this)) {
  quiet_.setSingleShot(true);
  quiet_.setInterval(quietMs);
  connect(&quiet_, &QTimer::timeout, this, &FileWatch::Deliver);
  connect(watcher_, &QFileSystemWatcher::fileChanged, this, &FileWatch::Note);
  // A file renamed over, deleted or created shows as a change of its folder.
  connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this](const QString& folder) {
    for (const QString& path : paths_)
      if (QFileInfo(path).absolutePath() == folder) Note(path);
  });
}

void FileWatch::Add(const QString& path) {
  paths_.insert(path);
  const QString folder = QFileInfo(path).absolutePath();
  if (!watcher_->directories().contains(folder)) watcher_->addPath(folder);
  if (QFileInfo::exists(path) && !watcher_->files().contains(path)) watcher_->addPath(path);
}

void FileWatch::Remove(const QString& path) {
  paths_.remove(path);
  pending_.remove(path);
  if (watcher_->files().contains(path)) watcher_->removePath(path);
  const QString folder = QFileInfo(path).absolutePath();
  for (const QString& other : paths_)
    if (QFileInfo(other).absolutePath() == folder) return;
  if (watcher_->directories().contains(folder)) watcher_->removePath(folder);
}

void FileWatch::Clear() {
  for (const QString& path : QSet<QString>(paths_)) Remove(path);
  quiet_.stop();
}

void FileWatch::Resume() {
  if (paused_ > 0) --paused_;
  if (paused_ == 0 && !pending_.isEmpty()) quiet_.start();
}

void FileWatch::Note(const QString& path) {
  if (!paths_.contains(path)) return;
  pending_.insert(path);
  quiet_.start();  // restarted by each notice of the burst
}

void FileWatch::Deliver() {
  // A question asked now would stack on the dialog the user is in, or come in the middle of long
  // work that relies on the archive as it was; it waits until that is over.
  if (paused_ > 0 || QApplication::activeModalWidget() || BackgroundWorkRunning()) {
    quiet_.start();
    return;
  }
  const QSet<QString> due = std::exchange(pending_, {});
  for (const QString& path : due) {
    if (!paths_.contains(path)) continue;
    // A file written by rename is a new file: the watch on the old one has ended.
    if (QFileInfo::exists(path) && !watcher_->files().contains(path)) watcher_->addPath(path);
    emit Changed(path);
  }
}

}  // namespace kestrel::studio
