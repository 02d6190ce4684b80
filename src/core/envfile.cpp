/*
 * Keeps an override path for the environment file. With none set, filePath() asks
 * installation::environmentFile(), which may create the user's file; file() opens whichever path
 * is current.
 */
#include "core/envfile.h"

#include "core/installation.h"

namespace env {

namespace {
QString g_filePath;
}  // namespace

QString filePath() { return g_filePath.isEmpty() ? installation::environmentFile() : g_filePath; }

void setFilePath(const QString &path) { g_filePath = path; }

ProfileFile file() { return ProfileFile(filePath(), true); }

}  // namespace env
