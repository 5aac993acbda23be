// Folders beneath the scratch directory that belong to one running studio.
//
// Every studio a user starts shares the scratch directory, so what one of them hands to other
// programs (copies being edited, dragged entries) lives in a folder named after its process: no
// studio writes over or clears another's files.
#pragma once

#include <QString>
#include <QStringList>

namespace kestrel::studio {

// SCRATCH/KIND-PID for this process.
QString ProcessScratchFolder(const QString& scratch, const QString& kind);

// Removes the KIND-PID folders whose process no longer runs (a studio that crashed or was killed).
void RemoveAbandonedScratchFolders(const QString& scratch, const QStringList& kinds);

}  // namespace kestrel::studio
