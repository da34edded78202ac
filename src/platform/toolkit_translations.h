#pragma once

#include <QStringList>

class QCoreApplication;

namespace zyn {

// The toolkit's own texts (the file dialog, standard buttons, its error texts) in Russian, whatever
// the desktop's language: the application speaks only Russian. Installed on `app`, which owns them.
// Returns the catalogues loaded (none when Qt's translations are not installed; the toolkit then
// stays English, which is logged).
QStringList installToolkitTranslations(QCoreApplication *app);

} // namespace zyn
