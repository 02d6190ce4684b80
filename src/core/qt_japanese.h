#pragma once
// Qt's own texts (file dialogs, message box buttons, the print dialog) in
// Japanese, whatever the system's locale: the whole program is Japanese.
#include <QString>

// Loads qtbase_ja (Debian: qt6-translations-l10n) into the application and
// returns the file it loaded, or an empty string when none was found (Qt's
// texts then stay English). Call before the first window is made.
QString installQtJapanese();
