#include "studio/shell/process_scratch.h"

#include <signal.h>

#include <QCoreApplication>
#include <QDir>
#include <cerrno>

namespace kestrel::studio {

QString ProcessScratchFolder(const QString& scratch, const QString& kind) {
  return QDir(scratch).filePath(kind + QLatin1Char('-') + QString::number(QCoreApplication::applicationPid()));
}

void RemoveAbandonedScratchFolders(const QString& scratch, const QStringList& kinds) {
  const QDir folder(scratch);
  if (!folder.exists()) return;
  for (const QString& kind : kinds) {
    for (const QString& name : folder.entryList({kind + QStringLiteral("-*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
      bool number = false;
      const qint64 pid = name.mid(kind.size() + 1).toLongLong(&number);
      if (!number || pid <= 0) continue;
      // Only a process that is certainly gone gives up its folder; one of another user answers EPERM.
      if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
      QDir(folder.filePath(name)).removeRecursively();
    }
  }
}

}  // namespace kestrel::studio
