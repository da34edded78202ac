// The desktop's save dialog itself, in process: the real toolkit dialog is found among the
// application's windows and answered as a user would, by typing a name and pressing its buttons.
#include "platform/save_dialog.h"
#include "platform/toolkit_translations.h"

#include "test_env.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <memory>

namespace {

// One question asked and its answer, once there is one.
struct Asked
{
    bool done = false;
    std::optional<QString> path;
};

QCoro::Task<> ask(zyn::SaveDialog *dialog, QString suggested, QString confirm, std::shared_ptr<Asked> asked)
{
    asked->path = co_await dialog->askSavePath(std::move(suggested), std::move(confirm));
    asked->done = true;
}

QFileDialog *shownFileDialog()
{
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget *w : widgets)
        if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

QPushButton *button(QFileDialog *d, QDialogButtonBox::StandardButton which)
{
    auto *box = d->findChild<QDialogButtonBox *>();
    return box ? box->button(which) : nullptr;
}

// The names the dialog's file list shows.
QStringList listed(QListView *list)
{
    QStringList names;
    for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row)
        names << list->model()->index(row, 0, list->rootIndex()).data().toString();
    return names;
}

void writeUserDirs(const QString &home, const QString &downloadDir)
{
    QDir().mkpath(home + QStringLiteral("/.config"));
    QFile f(home + QStringLiteral("/.config/user-dirs.dirs"));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("XDG_DOWNLOAD_DIR=\"$HOME/" + downloadDir.toUtf8() + "\"\n");
}

} // namespace

class TestSaveDialog : public QObject
{
    Q_OBJECT

    QStringList m_translations;

private Q_SLOTS:
    void initTestCase()
    {
        m_translations = zyn::installToolkitTranslations(qApp);
        // Without Qt's Russian catalogue the dialog cannot be checked for its language.
        QVERIFY2(!m_translations.isEmpty(), "Qt's Russian translations are missing (qt6-translations-l10n)");
    }

    // A failed step leaves its dialog open; the next one must not find it.
    void cleanup()
    {
        while (QFileDialog *d = shownFileDialog())
            d->reject();
        QCoreApplication::processEvents();
    }

    void opensInTheDownloadFolder_data()
    {
        QTest::addColumn<QString>("userDirsDownload"); // XDG_DOWNLOAD_DIR under HOME; empty: not set
        QTest::addColumn<QString>("made"); // the folder made under HOME; empty: none
        QTest::addColumn<QString>("expected"); // the folder the dialog opens in, under HOME

        QTest::newRow("no download folder: home") << QString() << QString() << QString();
        QTest::newRow("~/Downloads") << QString() << QStringLiteral("Downloads") << QStringLiteral("Downloads");
        QTest::newRow("the desktop's own name for it")
            << QStringLiteral("Загрузки") << QStringLiteral("Загрузки") << QStringLiteral("Загрузки");
        QTest::newRow("named by the desktop but never made: home")
            << QStringLiteral("Загрузки") << QStringLiteral("Downloads") << QString();
    }

    // The chosen path arrives, in the folder the dialog opened in, under the name the user typed.
    void opensInTheDownloadFolder()
    {
        QFETCH(QString, userDirsDownload);
        QFETCH(QString, made);
        QFETCH(QString, expected);
        TempHome home;
        if (!userDirsDownload.isEmpty())
            writeUserDirs(home.path(), userDirsDownload);
        if (!made.isEmpty())
            QVERIFY(QDir(home.path()).mkpath(made));
        const QString folder = QDir(QDir(home.path()).filePath(expected)).absolutePath();
        QFile earlier(QDir(folder).filePath(QStringLiteral("earlier.mp4")));
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.close();

        zyn::DesktopSaveDialog saveDialog;
        auto asked = std::make_shared<Asked>();
        auto task = ask(&saveDialog, QStringLiteral("Фильм_S1_E3.mp4"), QStringLiteral("Скачать"), asked);

        QFileDialog *d = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((d = shownFileDialog()) != nullptr, 10000);
        QCOMPARE(QDir(d->directory()).absolutePath(), folder);
        QCOMPARE(d->acceptMode(), QFileDialog::AcceptSave);
        auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        QCOMPARE(name->text(), QStringLiteral("Фильм_S1_E3.mp4"));

        // A person types once the folder's listing is on show: typed earlier, Qt's dialog takes the
        // name for the folder itself.
        auto *list = d->findChild<QListView *>(QStringLiteral("listView"));
        QVERIFY(list && list->model());
        QTRY_VERIFY_WITH_TIMEOUT(listed(list).contains(QStringLiteral("earlier.mp4")), 10000);

        name->clear();
        QTest::keyClicks(name, QStringLiteral("other name.mp4"));
        QPushButton *accept = button(d, QDialogButtonBox::Save);
        QVERIFY(accept);
        QVERIFY(accept->isEnabled());
        QTest::mouseClick(accept, Qt::LeftButton);

        QTRY_VERIFY_WITH_TIMEOUT(asked->done, 10000);
        QCOMPARE(asked->path, std::optional<QString>(QDir(folder).filePath(QStringLiteral("other name.mp4"))));
        // The dialog does not outlive its answer.
        QTRY_VERIFY_WITH_TIMEOUT(shownFileDialog() == nullptr, 10000);
    }

    // Its own texts are Russian and the confirm button says what the caller asked for; cancelling,
    // by the button or by Escape, answers nothing.
    void cancellingAnswersNothing_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("the cancel button") << false;
        QTest::newRow("Escape") << true;
    }

    void cancellingAnswersNothing()
    {
        QFETCH(bool, byEscape);
        TempHome home;
        zyn::DesktopSaveDialog saveDialog;
        auto asked = std::make_shared<Asked>();
        auto task = ask(&saveDialog, QStringLiteral("a.mp4"), QStringLiteral("Скачать"), asked);

        QFileDialog *d = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((d = shownFileDialog()) != nullptr, 10000);
        QPushButton *accept = button(d, QDialogButtonBox::Save);
        QPushButton *cancel = button(d, QDialogButtonBox::Cancel);
        QVERIFY(accept && cancel);
        QCOMPARE(accept->text(), QStringLiteral("Скачать"));
        QCOMPARE(cancel->text(), QStringLiteral("Отмена"));

        if (byEscape)
            QTest::keyClick(d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")), Qt::Key_Escape);
        else
            QTest::mouseClick(cancel, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(asked->done, 10000);
        QCOMPARE(asked->path, std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(shownFileDialog() == nullptr, 10000);
    }

    // It stays above the application's window (not a widget, so not its parent) and holds the
    // application until it is answered; Enter in the name field answers it.
    void belongsToTheApplicationWindow()
    {
        TempHome home;
        QWindow window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        zyn::DesktopSaveDialog saveDialog([&window] { return &window; });
        auto asked = std::make_shared<Asked>();
        auto task = ask(&saveDialog, QStringLiteral("b.mp4"), QStringLiteral("Скачать"), asked);

        QFileDialog *d = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((d = shownFileDialog()) != nullptr, 10000);
        QVERIFY(d->windowHandle());
        QCOMPARE(d->windowHandle()->transientParent(), &window);
        QCOMPARE(d->windowModality(), Qt::ApplicationModal);
        QVERIFY(QGuiApplication::modalWindow() == d->windowHandle());

        QTest::keyClick(d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(asked->done, 10000);
        QCOMPARE(asked->path, std::optional<QString>(QDir(home.path()).filePath(QStringLiteral("b.mp4"))));
        QVERIFY(QGuiApplication::modalWindow() == nullptr);
    }
};

int main(int argc, char **argv)
{
    // As the application itself: the file dialog is a widget.
    QApplication app(argc, argv);
    TestSaveDialog test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_save_dialog.moc"
