#pragma once
// The workstation's environment file (kankyo_meisi.ini): the installation's
// unless set (tests and meisi-cli --ini point elsewhere).
#include "core/profile.h"

#include <QString>

namespace env {

QString filePath();
void setFilePath(const QString &path);
// It holds the connection password: written for its owner's eyes only.
ProfileFile file();

}  // namespace env
