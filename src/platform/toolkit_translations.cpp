#include "platform/toolkit_translations.h"

#include "core/logging.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace zyn {

QStringList installToolkitTranslations(QCoreApplication *app)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    QStringList loaded;
    const auto load = [&](const QString &name) {
        auto *translator = new QTranslator(app);
        if (!translator->load(name, folder) || !QCoreApplication::installTranslator(translator)) {
            delete translator;
            return false;
        }
        loaded.append(name);
        return true;
    };
    // "qt_ru" gathers the base module's catalogue with others; some systems ship the base one alone.
    if (!load(QStringLiteral("qt_ru")))
        load(QStringLiteral("qtbase_ru"));
    // The Quick controls' and dialogs' own texts.
    load(QStringLiteral("qtdeclarative_ru"));
    if (loaded.isEmpty())
        qCWarning(lcApp).noquote() << "Translations: Qt's Russian texts were not found in " + folder
                + "; the toolkit's own dialogs stay in English (Debian: qt6-translations-l10n)";
    return loaded;
}

} // namespace zyn
