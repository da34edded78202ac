// The frame's QML, real and offscreen: grid layout, wide mode, tab-row wheel, card keys, poster
// badges, the dialogs' answers, the drawer's destinations, and screenshots of the frame.
#include "app_fixture.h"

#include "navigation/app_router.h"
#include "theme/theme.h"
#include "ui/components/dialog_host.h"
#include "ui/components/title_list_model.h"
#include "ui/svg_image_provider.h"

#include <QAccessible>
#include <QGlyphRun>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QQmlNetworkAccessManagerFactory>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QWheelEvent>
#include <QtQml/qqmlextensionplugin.h>

#include <functional>

// The macro references the statically linked QML module, so its plugin is registered when the
// program starts. The snippets in the tests can then use its types without a plugin file to load
// at run time.
Q_IMPORT_QML_PLUGIN(ZynPlugin)

using namespace zyn;

namespace {

// Serves both as the fixture's FAQ address and as the value drawerNavigates compares with what the
// launcher was asked to open, so the two stay equal.
const QString kHelpPage = QStringLiteral("https:/"
                                         "/help.test/faq.html");
// A loopback address: posterWithoutAddressRequestsNothing only needs the request to be made, and
// it is recorded before an answer could come, so whether the load succeeds does not matter.
const QByteArray kUnreachablePoster = "http:/"
                                      "/127.0.0.1:9/poster.jpg";

// Records every request the QML image loader makes.
class RecordingNam : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;
    // Static because the engine makes the managers through the factory and the test holds no
    // pointer to them. The list outlives them and is shared between instances, so a test has to
    // clear it before it counts.
    static inline QList<QUrl> requests;

protected:
    // Notes the address first and then hands the request to the base class unchanged, so loading
    // goes on as it would without the recorder.
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override
    {
        requests.append(request.url());
        return QNetworkAccessManager::createRequest(op, request, data);
    }
};

// The engine asks this factory for its network managers. It keeps no state of its own; what the
// managers see ends up in RecordingNam::requests.
class RecordingNamFactory : public QQmlNetworkAccessManagerFactory
{
public:
    // The new manager is given the parent passed in, which then owns and deletes it.
    QNetworkAccessManager *create(QObject *parent) override { return new RecordingNam(parent); }
};

// How many receivers, QML handlers included, a signal of an object has.
struct SignalPeek : QObject
{
    // Takes the signal in the string form of the SIGNAL() macro, which receivers() expects. The
    // number alone says little, since a window has receivers of its own; drawerNavigates compares
    // it with the count of an untouched window.
    static int count(const QObject *object, const char *signal)
    {
        // A member pointer named through this class reaches the protected member of any QObject.
        return (object->*(&SignalPeek::receivers))(signal);
    }
};

// Turns the wheel once over the middle of an item. The angle is in eighths of a degree, so 120 is
// one notch of an ordinary mouse wheel, positive away from the user.
void wheel(QQuickWindow *window, QQuickItem *over, QPoint angleDelta)
{
    // The event goes to the window and not to the item, so the item's centre has to be in scene
    // coordinates; the window then finds what lies under that point.
    const QPointF pos = over->mapToScene(QPointF(over->width() / 2, over->height() / 2));
    // The pixel delta is left empty and there is no scroll phase, as with a plain mouse wheel, so
    // a handler has only the angle to go by.
    QWheelEvent event(pos, window->mapToGlobal(pos.toPoint()), QPoint(), angleDelta, Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    // sendEvent delivers before it returns, without the event queue, so callers can compare the
    // scroll position on the next line.
    QCoreApplication::sendEvent(window, &event);
}

// The root view over the application state alone, with the help page of the drawer's entry.
struct FrameUi : AppFixture
{
    FrameUi()
        : AppFixture({.service = false, .faqPageUrl = kHelpPage})
    {
        // Turns an error text kept by the fixture into a failure of the running test, with that
        // text as its message.
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
};

// Gives the drawer of the screen on show now, or null while there is no screen or its drawer has
// not been built. Look it up again after navigation and do not keep the pointer: a replaced stack
// destroys the drawer along with its page.
QObject *pageDrawer(const AppFixture &ui)
{
    QQuickItem *page = ui.screen();
    // Searched among the object children and returned as a plain QObject, so callers reach
    // position, visible and contentItem through the property system.
    return page ? page->findChild<QObject *>(QStringLiteral("drawer")) : nullptr;
}

// The gallery of the shared controls for the screenshots.
const QByteArray kGallery = R"(
Rectangle {
    anchors.fill: parent
    color: ZYNTheme.background
    Column {
        x: 16; y: 16; width: parent.width - 32; spacing: 16
        Row {
            spacing: 12
            AppLogo { logoHeight: 36 }
            AppLogo { logoHeight: 36; premium: true }
            AppButtonPrimary { label: "Войти" }
            AppButtonSecondary { AppText { text: "Фильтр" } }
            AppTextButton { label: "Понятно" }
            AppIconButton { iconName: "search"; tooltip: "Поиск" }
        }
        AppTabRow {
            width: parent.width
            height: 40
            AppTab { label: "Все"; selected: true }
            AppTab { label: "Фильмы" }
            AppTab { label: "Сериалы" }
            AppTab { label: "Мультфильмы" }
            AppTab { label: "Аниме"; enabledFlag: false }
        }
        AppWideButton { title: "Сервер ТВ: 35" }
        AppGrid {
            width: parent.width
            height: 520
            itemCount: 40
            itemDelegate: AppMovieCard {
                title: ["Дюна: Часть вторая", "Очень длинное название сериала, которое не помещается в одну строку", "Oppenheimer", "Аватар"][cardIndex % 4]
                genres: "фантастика, боевик, драма, приключения"
                year: cardIndex % 3 === 0 ? "2024" : undefined
                rating: ["8.4", "null", "7.1", ""][cardIndex % 4]
                collapseQuality: cardIndex % 2 === 0 ? "1080p" : undefined
                season: cardIndex % 4 === 1 ? "2 сезон" : undefined
                series: cardIndex % 4 === 1 ? "8 серия" : undefined
            }
        }
    }
}
)";

} // namespace

// Qt Test runs the private slots one by one, and a slot ending in _data supplies the rows for the
// slot of the same name. A test that needs a scene builds its own FrameUi, so QML state does not
// leak from row to row. It then either shows a snippet with show(), reading results from
// properties of the snippet's root, or starts the whole application with run() and works through
// its router and dialog host.
class TestFrameUi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The graphics API has to be chosen before the first window sets up its scene graph, and
    // initTestCase runs before the other tests. The software renderer needs no GPU, and the poster
    // test reads pixels back from what it draws.
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    // The bundled pictures are drawn at the asked size with their proportions (the logo is 16:9);
    // an id outside the bundled assets or without a file gives no picture.
    void svgPictures_data()
    {
        // An expected size of 0 by 0 stands for "no picture": the test then wants a null image and
        // not merely an empty one.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("box of the logo's shape") << "branding/logo.svg" << QSize(160, 90) << QSize(160, 90);
        // The height is the limit here: 72 * 16 / 9 = 128, which is less than the 400 offered, so
        // the picture is narrower than the box and not stretched to it.
        QTest::newRow("wider box: fits its height") << "branding/logo.svg" << QSize(400, 72) << QSize(128, 72);
        // A zero side means that side is free and follows from the other: 36 * 16 / 9 = 64. The
        // next row does the same from the width, 320 * 9 / 16 = 180.
        QTest::newRow("height only") << "branding/logo_premium.svg" << QSize(0, 36) << QSize(64, 36);
        QTest::newRow("width only") << "branding/logo.svg" << QSize(320, 0) << QSize(320, 180);
        // A default QSize is invalid, with both sides at -1, which differs from the zero sides
        // above; it stands for a caller that asked for no size.
        QTest::newRow("nothing asked: its own size") << "branding/logo.svg" << QSize() << QSize(160, 90);
        QTest::newRow("missing file") << "branding/none.svg" << QSize(160, 90) << QSize(0, 0);
        QTest::newRow("not a picture") << "fonts/Poppins-Regular.ttf" << QSize(160, 90) << QSize(0, 0);
        // The id starts in a permitted folder and then climbs out with "..", so checking only the
        // beginning of the path would let it through.
        QTest::newRow("leaves the assets") << "branding/../../Zyn/qmldir" << QSize(160, 90) << QSize(0, 0);
        QTest::newRow("absolute") << "/etc/passwd" << QSize(160, 90) << QSize(0, 0);
    }
    void svgPictures()
    {
        QFETCH(QString, id);
        QFETCH(QSize, requested);
        QFETCH(QSize, expected);
        // The provider is called directly, without an engine or a window, so a wrong size here
        // comes from the provider and not from an Image item.
        SvgImageProvider provider;
        QSize size;
        const QImage image = provider.requestImage(id, &size, requested);
        QCOMPARE(image.size(), expected);
        // isEmpty() is true for the 0 by 0 rows, so one comparison covers both cases: a picture
        // must not be null, and a refused id must be.
        QCOMPARE(image.isNull(), expected.isEmpty());
        // The size reported through the out parameter is checked only where a picture is expected;
        // for refused ids the test makes no demand on it.
        if (!expected.isEmpty()) {
            QCOMPARE(size, expected);
            // Drawn: the accent-red play mark is there.
            bool red = false;
            // Looks for one pixel in the left third and stops at the first hit. High red with low
            // green rules out white, which is high in both. Without this search, a blank image of
            // the right size would pass the checks above.
            for (int y = 0; y < image.height() && !red; ++y)
                for (int x = 0; x < image.width() / 3 && !red; ++x)
                    red = image.pixelColor(x, y).red() > 200 && image.pixelColor(x, y).green() < 100;
            QVERIFY(red);
        }
    }

    void gridColumnRule_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<qreal>("cellWidth");
        QTest::newRow("100 wide: one column of 100") << 100.0 << 1 << 100.0;
        // Neighbouring cards are 16 apart: two cards of 144 and one gap make 304, so the row is
        // filled to the edge.
        QTest::newRow("304 wide: two columns of 144") << 304.0 << 2 << 144.0;
        // The cap decides here: 100 columns have 99 gaps of 16, which leaves 20000 - 1584 = 18416,
        // or 184.16 for a card.
        QTest::newRow("20000 wide: at most 100 columns") << 20000.0 << 100 << (20000.0 - 99 * 16) / 100;
    }
    void gridColumnRule()
    {
        QFETCH(qreal, width);
        QFETCH(int, columns);
        QFETCH(qreal, cellWidth);
        FrameUi ui;
        // The card heights repeat as 40, 50, 60 by index, so the tallest card of the first row
        // depends on the number of columns. 250 cards are enough to start a second row even at 100
        // columns.
        QQuickItem *grid = ui.show("AppGrid { width: " + QByteArray::number(width)
            + "; height: 400; itemCount: 250;"
              " itemDelegate: Rectangle { property int cardIndex; objectName: 'card' + cardIndex;"
              " height: 40 + (cardIndex % 3) * 10 } }");
        QVERIFY(grid);
        QCOMPARE(grid->property("columns").toInt(), columns);
        auto *first = findNamed(grid, QStringLiteral("card0"));
        QVERIFY(first);
        QCOMPARE(first->width(), cellWidth);
        QCOMPARE(first->mapToItem(grid, {0, 0}), QPointF(0, 0));
        if (columns > 1) {
            auto *second = findNamed(grid, QStringLiteral("card1"));
            QVERIFY(second);
            // The second card starts one cell and one gap in: 144 + 16 = 160 for the 304 wide
            // grid.
            QCOMPARE(second->mapToItem(grid, {0, 0}).x(), cellWidth + 16);
            auto *last = findNamed(grid, QStringLiteral("card%1").arg(columns - 1));
            QVERIFY(last);
            // The last column has to end exactly at the grid's right edge. The small tolerance
            // absorbs the rounding that adds up over as many as 100 fractional cell widths.
            QVERIFY(qAbs(last->mapToItem(grid, {0, 0}).x() + last->width() - width) < 0.01);
        }
        // The second row starts 20 below the tallest card of the first.
        auto *nextRow = findNamed(grid, QStringLiteral("card%1").arg(columns));
        QVERIFY(nextRow);
        // One column holds only the 40 high card, two hold 40 and 50, three or more reach 60. The
        // second row therefore starts at 60, 70 or 80.
        const qreal tallest = columns >= 3 ? 60 : (columns == 2 ? 50 : 40);
        QCOMPARE(nextRow->mapToItem(grid, {0, 0}), QPointF(0, tallest + 20));
    }

    void gridBuildsOnlyWhatIsNearTheViewport()
    {
        FrameUi ui;
        // The cards share one objectName, so counting the items of that name gives the number that
        // exist at the moment.
        QQuickItem *grid = ui.show("AppGrid { width: 800; height: 600; itemCount: 5000;"
                                   " itemDelegate: Item { property int cardIndex; objectName: 'card'; height: 300 } }");
        QVERIFY(grid);
        const auto built = [&] { return findAllNamed(grid, QStringLiteral("card")).size(); };
        const qsizetype atStart = built();
        // A row takes 300 plus a gap of 20, so the 600 high view touches two rows. The limit of 60
        // leaves room for rows built ahead but is far below 5000; the lower bound keeps an empty
        // grid from passing.
        QVERIFY2(atStart > 0 && atStart < 60, qPrintable(QString::number(atStart)));
        grid->setProperty("contentY", 300000);
        QTRY_VERIFY(grid->property("contentY").toReal() > 200000);
        // Counted again after the jump: cards left behind at the top must not pile up next to the
        // new ones.
        QVERIFY(built() < 60);
        // Titles appended while scrolled keep the place.
        const qreal y = grid->property("contentY").toReal();
        grid->setProperty("itemCount", 6000);
        // Compared at once and without polling, so even a short jump of the view caused by the new
        // count would fail the test.
        QCOMPARE(grid->property("contentY").toReal(), y);
    }

    // Cards bound to a title model follow their own row: a page appended builds the new cards and
    // leaves the others alone, a new list rebinds all, rows reused while scrolling show their new
    // titles, and a value the service left out reaches the card as undefined.
    void gridCardsFollowTheirOwnTitle()
    {
        // Makes n records with the ids from, from + 1 and so on, the number repeated in the title.
        // A card's expected title can therefore be worked out from its index alone.
        const auto page = [](int from, int n) {
            QList<MovieDto> out;
            for (int i = from; i < from + n; ++i) {
                MovieDto m;
                m.id = QString::number(i);
                m.title = QStringLiteral("Фильм %1").arg(i);
                m.genres = QString(""); // empty, not absent
                // Only even ids get a year, padded to two digits, so id 4 gives "2004". Odd ids
                // leave the field unset, and one page covers both a present and an absent value.
                if (i % 2 == 0)
                    m.year = QStringLiteral("20%1").arg(i % 100, 2, 10, QLatin1Char('0'));
                out.append(m);
            }
            return out;
        };
        // Declared before the fixture so that it is destroyed after it: the grid holds a bare
        // pointer to this model while the scene is alive.
        TitleListModel titles;
        titles.reset(page(0, 10));
        FrameUi ui;
        // The counter is a plain JavaScript object inside a var property. Raising n emits no
        // change signal, so the title binding can count its own runs without triggering itself
        // again. The root's opened property carries the tapped record back to the test.
        QQuickItem *root = ui.show(R"(
            Item {
                property alias grid: grid
                property var opened
                width: 620; height: 600
                AppGrid {
                    id: grid
                    objectName: "grid"; anchors.fill: parent
                    itemDelegate: AppMovieCard {
                        required property var model
                        // How often this card took a title: once, unless its own row changed.
                        readonly property var counter: ({ n: 0 })
                        function bindings() { return counter.n }
                        objectName: "card" + cardIndex
                        title: { counter.n++; return model.title ?? "" }
                        genres: model.genres ?? "-"
                        year: model.year
                        onTapped: opened = model.movie
                    }
                }
            })",
            {640, 600});
        QVERIFY(root);
        auto *grid = findNamed(root, QStringLiteral("grid"));
        // The model is handed over from outside as an object pointer, and itemCount must then
        // follow it; the snippet sets no count itself.
        grid->setProperty("itemModel", QVariant::fromValue<QObject *>(&titles));
        QTRY_COMPARE(grid->property("itemCount").toInt(), 10);
        const auto card = [&](int i) { return findNamed(grid, QStringLiteral("card%1").arg(i)); };
        QTRY_VERIFY(card(9));
        QCOMPARE(card(9)->property("title").toString(), QStringLiteral("Фильм 9"));
        QCOMPARE(card(0)->property("genres").toString(), QString()); // empty stays empty
        QCOMPARE(card(0)->property("year").toString(), QStringLiteral("2000"));
        // An undefined value can arrive in C++ as a null or as an invalid variant, so both are
        // accepted; an empty string is neither and would fail.
        QVERIFY(card(1)->property("year").isNull() || !card(1)->property("year").isValid()); // absent
        // The QML function declares no return type, so its result comes back as a QVariant and has
        // to be received as one before the conversion.
        const auto bindings = [](QQuickItem *item) {
            QVariant n;
            QMetaObject::invokeMethod(item, "bindings", Q_RETURN_ARG(QVariant, n));
            return n.toInt();
        };
        // A QPointer turns null when its card is deleted. Comparing these two after the append
        // tells the same card kept alive from an equal one built anew. Card 9 matters most, as its
        // row is the one that changes.
        QPointer<QQuickItem> first = card(0), lastOfPartialRow = card(9);
        QCOMPARE(bindings(first), 1);

        // A page appended: 4 columns, so the third row (8, 9) fills up and more rows come.
        titles.append(page(10, 10));
        // Card 11 is the last in the third row of 8 to 11, so once it exists the partly filled row
        // has been completed.
        QTRY_VERIFY(card(11));
        QCOMPARE(card(10)->property("title").toString(), QStringLiteral("Фильм 10"));
        QCOMPARE(card(11)->property("title").toString(), QStringLiteral("Фильм 11"));
        QVERIFY(first && lastOfPartialRow);
        QCOMPARE(card(0), first.data());
        QCOMPARE(card(9), lastOfPartialRow.data());
        // Covers the ten old cards and the two that joined their row. An old card that had been
        // bound again would show 2 here even if its title came out the same.
        for (int i = 0; i < 12; ++i)
            QCOMPARE(bindings(card(i)), 1);

        // A new list: every card shows its new title.
        titles.reset(page(100, 3));
        QTRY_COMPARE(grid->property("itemCount").toInt(), 3);
        // The new list is shorter, so cards from index 3 on have to disappear and not stay behind
        // with titles of the old list.
        QTRY_VERIFY(!card(3));
        QTRY_COMPARE(card(2)->property("title").toString(), QStringLiteral("Фильм 102"));
        QCOMPARE(card(0)->property("title").toString(), QStringLiteral("Фильм 100"));

        // A tap hands over the whole record.
        QMetaObject::invokeMethod(card(1), "activate");
        QCOMPARE(root->property("opened").value<MovieDto>().id, QStringLiteral("101"));

        // Scrolled far down, the reused rows' cards show the titles at their places.
        titles.reset(page(0, 2000));
        QTRY_COMPARE(grid->property("itemCount").toInt(), 2000);
        grid->setProperty("contentY", 40000);
        QTRY_VERIFY(grid->property("contentY").toReal() > 30000);
        // The position is already right, but cards may still be taking over their new rows; the
        // short wait lets that settle before titles are compared.
        QTest::qWait(50);
        QList<QQuickItem *> items;
        // Collects the item and its descendants through the visual tree. It is a std::function
        // because the lambda calls itself, which a lambda held in an auto variable cannot do by
        // name.
        const std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            items.append(item);
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(grid);
        // Anchored at both ends, so only names such as "card12" count and not other items whose
        // names merely contain the word.
        const QRegularExpression cardName(QStringLiteral("^card\\d+$"));
        int checked = 0;
        for (QQuickItem *item : std::as_const(items)) {
            // Hidden cards are passed over: only those on view have to agree with their place.
            if (!cardName.match(item->objectName()).hasMatch() || !item->isVisible())
                continue;
            // The list starts at id 0, so the card at index i must show the title numbered i. A
            // reused card that kept its former title would differ.
            QCOMPARE(item->property("title").toString(),
                QStringLiteral("Фильм %1").arg(item->property("cardIndex").toInt()));
            ++checked;
        }
        // Makes sure the loop compared something: more than 8 cards is more than two full rows of
        // four.
        QVERIFY(checked > 8);
    }

    void gridMovesFocusWithArrowsAndTab()
    {
        FrameUi ui;
        // Ten cards in four columns give the rows 0 to 3, 4 to 7 and 8 to 9, so the last row is
        // short. The button in front gives the focus a place outside the grid to come from.
        QQuickItem *root = ui.show(R"(
            Column {
                property int opened: -1
                width: 620; height: 600
                AppButtonPrimary { objectName: "before"; label: "x" }
                AppGrid {
                    objectName: "grid"; width: 620; height: 500; itemCount: 10
                    itemDelegate: AppMovieCard { title: "T" + cardIndex; onTapped: opened = cardIndex }
                }
            })",
            {640, 600});
        QVERIFY(root);
        auto *grid = findNamed(root, QStringLiteral("grid"));
        QCOMPARE(grid->property("columns").toInt(), 4);
        findNamed(root, QStringLiteral("before"))->forceActiveFocus();
        QTest::keyClick(ui.window(), Qt::Key_Tab);
        // Tab from the button before the grid enters it at the first card.
        QTRY_COMPARE(grid->property("currentCard").toInt(), 0);
        // Traced from card 0: Right 1, Down 5, Down 9, Down again stays at 9 because there is no
        // row below, Up 5, Left 4. Tab and Backtab then step by one in reading order, to 5 and
        // back to 4.
        for (auto [key, expected] : {std::pair {Qt::Key_Right, 1}, {Qt::Key_Down, 5}, {Qt::Key_Down, 9},
                 {Qt::Key_Down, 9}, {Qt::Key_Up, 5}, {Qt::Key_Left, 4}, {Qt::Key_Tab, 5}, {Qt::Key_Backtab, 4}}) {
            QTest::keyClick(ui.window(), key);
            QCOMPARE(grid->property("currentCard").toInt(), expected);
            // The grid's own idea of the current card and the item that really receives the keys
            // are separate, so both are compared after each key.
            QVERIFY(ui.window()->activeFocusItem()->property("cardIndex").toInt() == expected);
        }
        // The walk ended on card 4, so Space must open that card and no other.
        QTest::keyClick(ui.window(), Qt::Key_Space);
        QCOMPARE(root->property("opened").toInt(), 4);
    }

    void wideModeStartsAt720()
    {
        FrameUi ui;
        // Compiled in the application's own engine, so the probe asks the same theme object as the
        // frame's screens.
        QQmlComponent c(ui.app->engine());
        // 719.9 checks that the width is compared as a fraction: rounded to 720 it would wrongly
        // count as wide.
        c.setData("import QtQuick\nimport Zyn\nQtObject { property bool at720: ZYNTheme.isWideMode(720);"
                  " property bool at7199: ZYNTheme.isWideMode(719.9) }",
            QUrl(QStringLiteral("qrc:/test/Probe.qml")));
        // create() hands the object to the caller, and with no parent set the unique_ptr is what
        // deletes it. On a compile error it is null, and the next line reports why.
        std::unique_ptr<QObject> values(c.create());
        QVERIFY2(values, qPrintable(c.errorString()));
        QCOMPARE(values->property("at720").toBool(), true);
        QCOMPARE(values->property("at7199").toBool(), false);

        // The scaffold's margins follow the window: 32 by 16 when wide, 12 by 8 when not.
        for (auto [width, margin] : {std::pair {720, 32}, {719, 12}}) {
            QQuickItem *scaffold = ui.show("AppScaffold { anchors.fill: parent;"
                                           " Item { objectName: 'body'; anchors.fill: parent } }",
                {width, 500});
            QVERIFY(scaffold);
            auto *body = findNamed(scaffold, QStringLiteral("body"));
            // Polled, since the layout may follow the new window width a little later. The
            // vertical margin is then read directly and has to belong to the same mode: 16 goes
            // with 32, and 8 with 12.
            QTRY_COMPARE(body->mapToScene({0, 0}).x(), qreal(margin));
            QCOMPARE(body->mapToScene({0, 0}).y(), qreal(margin == 32 ? 16 : 8));
        }
    }

    void wheelOnTabRowScrollsSidewaysWithinItsEnds()
    {
        FrameUi ui;
        // Ten tabs of 100 in a row of 300 leave plenty to scroll, so the small steps below cannot
        // run into the end by accident.
        QQuickItem *row = ui.show("AppTabRow { width: 300; height: 40;"
                                  " Repeater { model: 10; AppTab { width: 100; label: 'Tab ' + index } } }",
            {400, 100});
        QVERIFY(row);
        // The largest allowed contentX is what sticks out beyond the 300 visible. The gaps between
        // tabs count towards contentWidth, so the end is computed from it and not written as a
        // number.
        const qreal max = row->property("contentWidth").toReal() - 300;
        QVERIFY(max > 600);
        wheel(ui.window(), row, {0, 120}); // up at the start: stays put
        QCOMPARE(row->property("contentX").toReal(), 0.0);
        wheel(ui.window(), row, {0, -120}); // a vertical notch moves it sideways at once
        // The row moves by half the angle: 120 gives 60. Comparing without a wait also shows that
        // the step is not animated.
        QCOMPARE(row->property("contentX").toReal(), 60.0);
        wheel(ui.window(), row, {-240, 120}); // the horizontal turn wins
        // The 240 sideways adds 120 to the 60 from before. Had the vertical part counted as well,
        // it would have taken 60 off again.
        QCOMPARE(row->property("contentX").toReal(), 180.0);
        wheel(ui.window(), row, {0, -12000}); // clamped at the end
        // Half of 12000 would be 6000, far past the end, so the position has to stop at the
        // maximum; one more notch there changes nothing.
        QCOMPARE(row->property("contentX").toReal(), max);
        wheel(ui.window(), row, {0, -120});
        QCOMPARE(row->property("contentX").toReal(), max);
    }

    void cardOpensWithActivationKeysOnly()
    {
        FrameUi ui;
        // The surrounding scope counts the keys that reach it. A key the card accepts stops there,
        // so passedOn shows which ones the card left alone.
        QQuickItem *root = ui.show(R"(
            FocusScope {
                property int opened: 0
                property int passedOn: 0
                width: 400; height: 500
                Keys.onPressed: (event) => { passedOn++ }
                Column {
                    AppButtonPrimary { objectName: "before"; label: "x" }
                    AppMovieCard { objectName: "card"; width: 144; title: "Дюна"; onTapped: opened++ }
                }
            })");
        QVERIFY(root);
        auto *card = findNamed(root, QStringLiteral("card"));
        findNamed(root, QStringLiteral("before"))->forceActiveFocus();
        QTest::keyClick(ui.window(), Qt::Key_Tab);
        QVERIFY(card->hasActiveFocus());
        // The veil is expected here because the focus came by Tab, that is, from the keyboard.
        QVERIFY(findNamed(card, QStringLiteral("focusVeil"))->isVisible());

        QTest::keyClick(ui.window(), Qt::Key_A);
        QCOMPARE(root->property("opened").toInt(), 0);
        QCOMPARE(root->property("passedOn").toInt(), 1); // left to the surrounding view

        QTest::keyClick(ui.window(), Qt::Key_Space);
        QCOMPARE(root->property("opened").toInt(), 1);
        QTest::keyClick(ui.window(), Qt::Key_Return);
        // The Enter key of the number pad has its own key code and sends the keypad modifier, so
        // it is tried apart from Return.
        QTest::keyClick(ui.window(), Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(ui.window(), Qt::Key_Select);
        QCOMPARE(root->property("opened").toInt(), 4);
        // Still 1: the four keys that opened the card were consumed by it and did not travel on to
        // the scope.
        QCOMPARE(root->property("passedOn").toInt(), 1);

        // A click on the poster focuses the card and opens it.
        findNamed(root, QStringLiteral("before"))->forceActiveFocus();
        // The card is 144 wide and its poster 216 high, so the point at 72, 100 lies in the middle
        // of the picture and above the text.
        QTest::mouseClick(ui.window(), Qt::LeftButton, Qt::NoModifier, card->mapToScene({72, 100}).toPoint());
        QCOMPARE(root->property("opened").toInt(), 5);
        QVERIFY(card->hasActiveFocus());
    }

    // A wide button is active unless its flag says otherwise: inactive it is disabled, drawn at half
    // opacity and emits nothing. Enter clicks a focused one; a long press is not a click.
    void wideButtonIsActiveUnlessTurnedOff()
    {
        FrameUi ui;
        // The first button has no handler on purpose: it must still count as active, since only
        // the flag decides. The others share one counter, so an unwanted emission from a disabled
        // one would show in the total.
        QQuickItem *root = ui.show(R"(
            Column {
                property int taps: 0
                property int holds: 0
                width: 400
                AppWideButton { objectName: "noHandler"; title: "A" }
                AppWideButton { objectName: "withHandler"; title: "B"; onClicked: taps++; onLongPressed: holds++ }
                AppWideButton { objectName: "disabled"; title: "C"; enabledFlag: false; onClicked: taps++ }
                TextItemButton { objectName: "textItem"; text: "D"; onClicked: taps++ }
                TextItemButton { objectName: "textItemOff"; text: "E"; itemEnabled: false; onClicked: taps++ }
            })");
        QVERIFY(root);
        for (auto [name, active] : {std::pair {"noHandler", true}, {"withHandler", true}, {"disabled", false},
                 {"textItem", true}, {"textItemOff", false}}) {
            auto *button = findNamed(root, QString::fromLatin1(name));
            QCOMPARE(button->isEnabled(), active);
            QCOMPARE(button->opacity(), active ? 1.0 : 0.5);
            ui.click(button);
        }
        // Five clicks, two counted: withHandler and textItem. The button without a handler has
        // nothing to count, and the two switched off stay silent.
        QCOMPARE(root->property("taps").toInt(), 2);

        auto *button = findNamed(root, QStringLiteral("withHandler"));
        button->forceActiveFocus();
        // Return and Space each count as one click, which takes the total from 2 to 4.
        QTest::keyClick(ui.window(), Qt::Key_Return);
        QTest::keyClick(ui.window(), Qt::Key_Space);
        QCOMPARE(root->property("taps").toInt(), 4);

        // The press is held without a release until the button reports a long press. The release
        // that follows must not add a click, so taps stays at 4.
        QTest::mousePress(ui.window(), Qt::LeftButton, Qt::NoModifier, centerOf(button));
        QTRY_COMPARE(root->property("holds").toInt(), 1);
        QTest::mouseRelease(ui.window(), Qt::LeftButton, Qt::NoModifier, centerOf(button));
        QCOMPARE(root->property("taps").toInt(), 4);
    }

    // A disabled tab is dimmed with no fill of its own, so it reads as out of reach beside the
    // enabled ones (full label, their own fill), and neither a click nor a key activates it.
    void tabsShowWhetherTheyCanBeChosen_data()
    {
        // Each row names one tab of the shared snippet together with the state and fill it must
        // have; selected and disabled are also tried together, where disabled has to win.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QColor>("fill");
        QTest::newRow("enabled") << "plain" << true << Theme::background();
        QTest::newRow("selected") << "selected" << true << Theme::surfaceHighest();
        QTest::newRow("disabled") << "off" << false << QColor(Qt::transparent);
        QTest::newRow("disabled, selected") << "offSelected" << false << QColor(Qt::transparent);
    }
    void tabsShowWhetherTheyCanBeChosen()
    {
        QFETCH(QString, name);
        QFETCH(bool, active);
        QFETCH(QColor, fill);
        FrameUi ui;
        // Each tab adds its own name to the list, so the result shows which tab reacted and how
        // often, and a neighbour reacting by mistake would show up too.
        QQuickItem *root = ui.show(R"(
            Rectangle {
                property var taps: []
                color: ZYNTheme.background
                width: 600; height: 100
                AppTabRow {
                    width: parent.width; height: 40
                    AppTab { objectName: "plain"; label: "Фильмы"; onClicked: taps = taps.concat([objectName]) }
                    AppTab { objectName: "selected"; label: "Все"; selected: true; onClicked: taps = taps.concat([objectName]) }
                    AppTab { objectName: "off"; label: "Аниме"; enabledFlag: false; onClicked: taps = taps.concat([objectName]) }
                    AppTab { objectName: "offSelected"; label: "Торрент"; enabledFlag: false; selected: true; onClicked: taps = taps.concat([objectName]) }
                }
            })");
        QVERIFY(root);
        auto *tab = findNamed(root, name);
        QVERIFY(tab);
        // The fill belongs to the control's background item and not to the tab itself, so its
        // colour is read from there.
        auto *tabFill = tab->property("background").value<QQuickItem *>();
        QVERIFY(tabFill);
        QCOMPARE(tab->opacity(), active ? 1.0 : 0.5);
        QCOMPARE(tabFill->property("color").value<QColor>(), fill);
        QCOMPARE(tab->isEnabled(), active);

        ui.click(tab);
        tab->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(ui.window(), Qt::Key_Return);
        QTest::keyClick(ui.window(), Qt::Key_Space);
        // One entry for the click, one for Return and one for Space; a disabled tab must leave the
        // list empty after the same three attempts.
        const QStringList expected = active ? QStringList {name, name, name} : QStringList {};
        QCOMPARE(root->property("taps").toStringList(), expected);
        // Assistive technology has to find a button with the visible label in the disabled rows as
        // well.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(tab);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Button);
        QCOMPARE(accessible->text(QAccessible::Name), tab->property("label").toString());
    }

    // An icon button's tooltip shows while the pointer rests on it, and a press puts it away until
    // the pointer leaves: left standing over a button the user just clicked (the dialog it opened
    // has closed), it swallowed the next click on that button.
    void iconButtonTooltipStaysAwayAfterAClick()
    {
        FrameUi ui;
        // The attached ToolTip is reached through the templates import, and its visibility is
        // mirrored in tipShown so that the test can read it from the root.
        QQuickItem *root = ui.show(R"(
            import QtQuick.Templates as T
            Item {
                property int taps: 0
                property bool tipShown: button.T.ToolTip.visible
                width: 400; height: 300
                AppIconButton { id: button; objectName: "button"; x: 200; y: 100; iconName: "search"; tooltip: "Поиск"; onClicked: taps++ }
            })");
        QVERIFY(root);
        auto *button = findNamed(root, QStringLiteral("button"));
        QTest::mouseMove(ui.window(), centerOf(button));
        // Polled because the tooltip has a delay here; tooltipsFollowOneRule covers the case
        // without one.
        QTRY_VERIFY(root->property("tipShown").toBool());
        ui.click(button);
        QCOMPARE(root->property("taps").toInt(), 1);
        QTRY_VERIFY(!root->property("tipShown").toBool());
        // The pointer has not moved since the first click, which is the situation described above:
        // the second click has to reach the button and raise taps to 2.
        ui.click(button);
        QCOMPARE(root->property("taps").toInt(), 2);
        // Back after the pointer has left, as ever.
        QTest::mouseMove(ui.window(), QPoint(20, 20));
        // The button must notice that the pointer has left before it returns; otherwise the way
        // back would not count as a new visit and the tooltip would rightly stay away.
        QTRY_VERIFY(!button->property("hovered").toBool());
        QTest::mouseMove(ui.window(), centerOf(button));
        QTRY_VERIFY(root->property("tipShown").toBool());
    }

    // Every control with a tooltip follows one rule: a press puts it away until the pointer leaves
    // (left standing over the button just clicked, it swallowed the next click); a dialog that
    // opens puts away the one on show, and none comes up for a control under it while it is open,
    // nor for one in a dialog under another; the controls in the top dialog keep theirs, and the
    // ones under it get theirs back once it has closed. The tooltips' delay is taken out, so that
    // whether one shows is known as soon as the pointer has moved.
    void tooltipsFollowOneRule_data()
    {
        // The control column is QML source that is pasted into the scene. A control that is not
        // pressable skips the steps that need a click but follows the same rule for dialogs.
        QTest::addColumn<QByteArray>("control");
        QTest::addColumn<bool>("pressable");
        QTest::newRow("icon button") << QByteArray(R"(AppIconButton { iconName: "search"; tooltip: "Поиск" })") << true;
        QTest::newRow("TV round button") << QByteArray(R"(TvRoundButton { codepoint: 0xe037; tooltip: "Пуск" })")
                                         << true;
        QTest::newRow("download button") << QByteArray(R"(DownloadStateButton {})") << true;
        QTest::newRow("TV badge") << QByteArray(R"(TvBadgeIcon { iconName: "star"; tooltip: "Архив" })") << false;
    }
    void tooltipsFollowOneRule()
    {
        QFETCH(QByteArray, control);
        QFETCH(bool, pressable);
        FrameUi ui;
        // The control under test becomes the only child of holder, where the scene finds it
        // without needing a name. The four flags mirror the tooltips of the two controls on the
        // page and of one control in each dialog.
        QQuickItem *root = ui.show(R"(
            import QtQuick.Templates as T
            Rectangle {
                property Item under: holder.children[0]
                property bool underTip: under.T.ToolTip.visible
                property bool otherTip: other.T.ToolTip.visible
                property bool lowerTip: lower.T.ToolTip.visible
                property bool upperTip: upper.T.ToolTip.visible
                color: ZYNTheme.background
                width: 800; height: 600
                Item { id: holder; x: 20; y: 20; width: 48; height: 48; )"
                + control + R"( }
                AppIconButton { id: other; objectName: "other"; x: 20; y: 500; iconName: "menu"; tooltip: "Меню" }
                AppDialogFrame {
                    id: lowerDialog
                    objectName: "lowerDialog"
                    width: 600
                    contentItem: Item {
                        implicitHeight: 300
                        AppIconButton { id: lower; objectName: "lower"; iconName: "close"; tooltip: "Закрыть" }
                    }
                }
                AppDialogFrame {
                    id: upperDialog
                    objectName: "upperDialog"
                    width: 200
                    contentItem: Item {
                        implicitHeight: 60
                        AppIconButton { id: upper; objectName: "upper"; iconName: "close"; tooltip: "Закрыть" }
                    }
                }
                Component.onCompleted: {
                    for (const item of [under, other, lower, upper])
                        item.T.ToolTip.delay = 0
                }
            })",
            {800, 600});
        QVERIFY(root);
        auto *under = root->property("under").value<QQuickItem *>();
        auto *other = findNamed(root, QStringLiteral("other"));
        QVERIFY(under && other);
        const auto tip = [&](const char *which) { return root->property(which).toBool(); };
        // Through a bare spot first: the one shared tooltip, handed straight from one control to
        // the next, is closed again by the first one's leaving.
        const auto hover = [&](QQuickItem *item, QPoint offset = {}) {
            // The far corner is free of controls. Waiting there until both page tooltips are gone
            // makes the next move a fresh visit to the control.
            QTest::mouseMove(ui.window(), QPoint(790, 590));
            QTRY_VERIFY(!tip("underTip") && !tip("otherTip"));
            QTest::mouseMove(ui.window(), centerOf(item) + offset);
        };
        // Popups report opened only once their opening transition has finished, so the checks that
        // follow do not run halfway through it.
        const auto openDialog = [&](const char *name) {
            auto *dialog = root->findChild<QObject *>(QString::fromLatin1(name));
            QVERIFY(QMetaObject::invokeMethod(dialog, "open"));
            QTRY_VERIFY(dialog->property("opened").toBool());
        };
        // Waits on visible, not on opened: it turns false only after the closing transition, when
        // the dialog no longer covers the page.
        const auto closeDialog = [&](const char *name) {
            auto *dialog = root->findChild<QObject *>(QString::fromLatin1(name));
            QVERIFY(QMetaObject::invokeMethod(dialog, "close"));
            QTRY_VERIFY(!dialog->property("visible").toBool());
        };

        hover(under);
        // No polling is needed, since the delay was set to 0 when the scene was completed.
        QVERIFY(tip("underTip"));
        if (pressable) {
            ui.click(under);
            QTRY_VERIFY(!tip("underTip"));
            // A small move within the same control is not a leave, so the tooltip has to stay
            // away; only the full trip through the bare spot below brings it back.
            QTest::mouseMove(ui.window(), centerOf(under) + QPoint(2, 2));
            QVERIFY(!tip("underTip"));
            hover(under);
            QTRY_VERIFY(tip("underTip"));
        }

        // The tooltip is up at this moment, from the last hover on the control, so the next check
        // shows that opening a dialog takes down one already on show.
        openDialog("lowerDialog");
        QTRY_VERIFY(!tip("underTip"));
        ui.screenshot(QStringLiteral("tooltip_dialog_%1.png")
                          .arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_')));
        // The second control has not been pressed at all, so its silence can only come from the
        // open dialog and not from the rule about presses.
        for (QQuickItem *item : {other, under}) {
            hover(item, {1, 1});
            QVERIFY(!tip("underTip"));
            QVERIFY(!tip("otherTip"));
        }
        closeDialog("lowerDialog");
        hover(under);
        QVERIFY(tip("underTip"));

        // Dialog over dialog: only the top one's controls have theirs.
        openDialog("lowerDialog");
        // The order of opening sets the order of stacking: the dialog opened last is on top, and
        // its control is the one that keeps its tooltip.
        openDialog("upperDialog");
        QTRY_VERIFY(!tip("underTip"));
        // The contents of an open popup live in the window's overlay and not under the snippet's
        // root, so these two are searched from the window's content item.
        hover(findNamed(ui.window()->contentItem(), QStringLiteral("lower")));
        QVERIFY(!tip("lowerTip"));
        hover(findNamed(ui.window()->contentItem(), QStringLiteral("upper")));
        QVERIFY(tip("upperTip"));
    }

    void posterBadges_data()
    {
        QTest::addColumn<QByteArray>("props");
        QTest::addColumn<bool>("rating");
        QTest::addColumn<bool>("quality");
        QTest::addColumn<int>("seasonY"); // -1: no season badge
        QTest::addColumn<QString>("seasonText");
        // The text "null" counts as no rating, while an empty text in the next row still draws the
        // circle. The two look alike but must not be treated the same.
        QTest::newRow("rating null") << QByteArray("rating: 'null'") << false << false << -1 << "";
        QTest::newRow("empty rating draws an empty circle") << QByteArray("rating: ''") << true << false << -1 << "";
        QTest::newRow("no rating") << QByteArray("") << false << false << -1 << "";
        // A season badge needs both values, so a season alone shows nothing.
        QTest::newRow("season without episode")
            << QByteArray("rating: '7.5'; season: '3'") << true << false << -1 << "";
        QTest::newRow("season alone at the top")
            << QByteArray("season: '3'; episode: '9'") << false << false << 12 << "3 / 9";
        // With a quality badge in the same corner, the season badge moves down from 12 to 58.
        QTest::newRow("season under quality")
            << QByteArray("quality: '4K'; season: '2'; episode: '1'") << false << true << 58 << "2 / 1";
    }
    void posterBadges()
    {
        QFETCH(QByteArray, props);
        QFETCH(bool, rating);
        QFETCH(bool, quality);
        QFETCH(int, seasonY);
        QFETCH(QString, seasonText);
        FrameUi ui;
        QQuickItem *poster = ui.show("MoviePoster { width: 200; " + props + " }");
        QVERIFY(poster);
        // The poster is given only a width and derives its height from the proportion 2:3, so 200
        // gives 300.
        QCOMPARE(poster->height(), 300.0);
        auto *ratingBadge = findNamed(poster, QStringLiteral("ratingBadge"));
        auto *qualityBadge = findNamed(poster, QStringLiteral("qualityBadge"));
        auto *seasonBadge = findNamed(poster, QStringLiteral("seasonBadge"));
        // The badges are looked up whether or not they are on show, so the rows without one check
        // visibility and not existence.
        QCOMPARE(ratingBadge->isVisible(), rating);
        QCOMPARE(qualityBadge->isVisible(), quality);
        QCOMPARE(seasonBadge->isVisible(), seasonY >= 0);
        if (rating)
            QCOMPARE(ratingBadge->position(), QPointF(12, 12));
        if (quality) {
            QCOMPARE(qualityBadge->y(), 12.0);
            // The badge is as wide as its text, so its right edge is what is checked: 12 in from
            // the side of the 200 wide poster, at 188.
            QCOMPARE(qualityBadge->x() + qualityBadge->width(), 200.0 - 12);
        }
        if (seasonY >= 0) {
            QCOMPARE(seasonBadge->y(), qreal(seasonY));
            QCOMPARE(seasonBadge->x() + seasonBadge->width(), 200.0 - 12);
            QCOMPARE(seasonBadge->property("text").toString(), seasonText);
        }
    }

    // A poster's rounded corners show the surface under it, whatever its colour (a list row, a
    // dialog), and the picture, or the box without one, reaches the edges between them.
    void posterCornersShowTheSurfaceUnderIt_data()
    {
        QTest::addColumn<QColor>("surface");
        QTest::addColumn<bool>("picture");
        QTest::newRow("red, picture") << QColor(Qt::red) << true;
        QTest::newRow("white, picture") << QColor(Qt::white) << true;
        QTest::newRow("highest surface, picture") << Theme::surfaceHighest() << true;
        QTest::newRow("red, not a picture") << QColor(Qt::red) << false;
    }
    void posterCornersShowTheSurfaceUnderIt()
    {
        QFETCH(QColor, surface);
        QFETCH(bool, picture);
        const QColor blue(0, 0, 255);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("poster.png"));
        if (picture) {
            // Wider than 2:3, so the picture is cropped to the box.
            QImage image(500, 450, QImage::Format_RGB32);
            // Scaled to the 216 high box the picture would be 240 wide, so 48 is cut away on
            // either side and the blue has to reach the edges.
            image.fill(blue);
            QVERIFY(image.save(file));
        } else {
            // The file exists and has a picture's name, but its content cannot be decoded, so
            // loading ends in an error and not in a missing file.
            QFile text(file);
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("not a picture");
        }
        FrameUi ui;
        // The window has the size of the rectangle, so positions in the grabbed image are the same
        // as in the scene. The file name goes in as an encoded address, so that special characters
        // in the temporary path do no harm.
        QQuickItem *root = ui.show("Rectangle { width: 200; height: 260; color: '" + surface.name().toLatin1()
                + "'\n MoviePoster { x: 20; y: 20; width: 144; posterUrl: '" + QUrl::fromLocalFile(file).toEncoded()
                + "' } }",
            {200, 260});
        QVERIFY(root);
        QQuickItem *image = findNamed(root, QStringLiteral("posterImage"));
        QTRY_COMPARE(image->property("status").toInt(), picture ? 1 : 3); // Image.Ready : Image.Error
        // The status changes before the frame showing the result is drawn; the wait gives the
        // window time to draw it.
        QTest::qWait(50);
        const QImage shot = ui.window()->grabWindow();
        ui.screenshot(QStringLiteral("poster_corners_%1.png")
                          .arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_').remove(',')));
        // Without a usable picture the box itself is what must be seen inside the rounded outline.
        const QColor inside = picture ? blue : Theme::surface();
        // The poster covers x 20..163, y 20..235.
        for (QPoint corner : {QPoint(20, 20), QPoint(21, 21), QPoint(163, 20), QPoint(20, 235), QPoint(163, 235)})
            QCOMPARE(shot.pixelColor(corner), surface);
        // The middles of the four sides and the centre: 92 is 20 + 72, 128 is 20 + 108, and 163
        // and 235 are the last pixels of a 144 by 216 box starting at 20.
        for (QPoint edge : {QPoint(92, 20), QPoint(20, 128), QPoint(163, 128), QPoint(92, 235), QPoint(92, 128)})
            QCOMPARE(shot.pixelColor(edge), inside);
    }

    void posterWithoutAddressRequestsNothing()
    {
        // Declared before the fixture so that it outlives the engine, which uses the factory but
        // does not own it.
        RecordingNamFactory factory;
        RecordingNam::requests.clear();
        FrameUi ui;
        // Set before the first picture is shown, so the manager the image loader uses is one made
        // by this factory.
        ui.app->engine()->setNetworkAccessManagerFactory(&factory);
        QQuickItem *poster = ui.show("MoviePoster { width: 144; posterUrl: '' }");
        QVERIFY(poster);
        // Gives an unwanted request time to appear; checked straight away, the empty list would
        // prove little.
        QTest::qWait(50);
        QVERIFY(RecordingNam::requests.isEmpty());
        QCOMPARE(findNamed(poster, QStringLiteral("posterImage"))->property("status").toInt(), 0); // Image.Null
        // The same poster with an address does ask for it.
        poster->setProperty("posterUrl", QString::fromLatin1(kUnreachablePoster));
        // The counterpart to the empty list: it shows that the recorder really sits in the
        // loader's path, so the silence above was not a missing connection.
        QTRY_COMPARE(RecordingNam::requests.size(), 1);
        QCOMPARE(RecordingNam::requests.first(), QUrl(QString::fromLatin1(kUnreachablePoster)));
    }

    void dialogsAnswerWhatTheUserChose()
    {
        FrameUi ui;
        QQuickWindow *w = ui.run({1000, 700});
        QVERIFY(w);
        DialogHost *dialogs = ui.app->dialogs();

        // Polls until the named button exists, is visible and has been given a width, then waits
        // for the dialog to come to rest so that a click meets it in place. It looks the button up
        // afresh on each poll, since dialogs come and go. When time runs out it returns the last
        // result, which may be null.
        const auto waitForButton = [&](const QString &name) -> QQuickItem * {
            QQuickItem *button = nullptr;
            static_cast<void>(QTest::qWaitFor([&] {
                button = findNamed(w, name);
                return button && button->isVisible() && button->width() > 0;
            }));
            QTest::qWait(250); // the opening transition
            return button;
        };

        // The pattern for the dialogs here: ask first and keep the pending answer, act as the
        // user, and only then wait for it. Waiting before the click would leave nobody to answer.
        // The login dialog has three outcomes: true for signing in, false for the cancel button,
        // and no value when it is dismissed.
        auto login = dialogs->showSuggestLoginDialog();
        ui.click(waitForButton(QStringLiteral("loginButton")));
        QCOMPARE(zyn::waitFor(std::move(login)), std::optional<bool>(true));

        auto cancel = dialogs->showSuggestLoginDialog(QStringLiteral("ТВ-каналы"));
        // The button is awaited before the text is read, so the dialog is known to be built by
        // then.
        auto *cancelButton = waitForButton(QStringLiteral("cancelButton"));
        QCOMPARE(findNamed(w, QStringLiteral("suggestText"))->property("text").toString(),
            QStringLiteral("Чтобы использовать ТВ-каналы, необходимо войти в свой аккаунт"));
        ui.click(cancelButton);
        QCOMPARE(zyn::waitFor(std::move(cancel)), std::optional<bool>(false));

        auto dismissed = dialogs->showSuggestLoginDialog();
        waitForButton(QStringLiteral("loginButton"));
        // A point in the window's corner, outside the dialog, which counts as dismissing it and
        // must not be mistaken for the cancel button.
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QCOMPARE(zyn::waitFor(std::move(dismissed)), std::nullopt);

        // The callback holds a reference to this counter, so it has to live until the dialog is
        // answered. Skipping must both call it, exactly once, and answer false.
        int skipped = 0;
        auto skip = dialogs->showUpdateDialog(QStringLiteral("Исправления"), [&] { ++skipped; });
        ui.click(waitForButton(QStringLiteral("skipButton")));
        QCOMPARE(zyn::waitFor(std::move(skip)), std::optional<bool>(false));
        QCOMPARE(skipped, 1);

        // With neither a change log nor a skip callback the dialog offers only the installation;
        // the other two items still exist but must be hidden.
        auto install = dialogs->showUpdateDialog(std::nullopt);
        auto *installButton = waitForButton(QStringLiteral("installButton"));
        QVERIFY(!findNamed(w, QStringLiteral("skipButton"))->isVisible());
        QVERIFY(!findNamed(w, QStringLiteral("changelogText"))->isVisible());
        ui.click(installButton);
        QCOMPARE(zyn::waitFor(std::move(install)), std::optional<bool>(true));

        auto message = dialogs->showAppMessageDialog(QStringLiteral("Нет сети"));
        ui.click(waitForButton(QStringLiteral("okButton")));
        // There is no answer to compare: the wait ends only when the dialog has been answered, and
        // that is the whole check.
        zyn::waitFor(std::move(message));

        // The loading box ignores taps outside; its caller closes it.
        const int loading = dialogs->showAppLoadingDialog();
        QTest::qWait(300);
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QTest::qWait(100);
        // The list holds exactly this one id, which shows both that the tap left the box alone and
        // that the dialogs before it have gone.
        QCOMPARE(dialogs->openDialogs(), QList<int> {loading});
        dialogs->closeDialog(loading);
        QTRY_VERIFY(dialogs->openDialogs().isEmpty());
    }

    // The message dialog's one button is its answer: Enter and Return take it, as Escape dismisses.
    void messageDialogClosesWithItsKeys_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::newRow("Return") << Qt::Key_Return;
        QTest::newRow("Enter") << Qt::Key_Enter;
        QTest::newRow("Escape") << Qt::Key_Escape;
    }
    void messageDialogClosesWithItsKeys()
    {
        QFETCH(Qt::Key, key);
        FrameUi ui;
        QQuickWindow *w = ui.run({1000, 700});
        QVERIFY(w);
        DialogHost *dialogs = ui.app->dialogs();
        auto message = dialogs->showAppMessageDialog(QStringLiteral("Нет сети"));
        // The button is looked up again on each poll, and the first lookup guards the second
        // against null while the dialog is still being built.
        QTRY_VERIFY(findNamed(w, QStringLiteral("okButton")) && findNamed(w, QStringLiteral("okButton"))->isVisible());
        // Confirms that the dialog is registered as open, so the empty list after the key is the
        // key's doing.
        QVERIFY(!dialogs->openDialogs().isEmpty());
        ui.press(key);
        QTRY_VERIFY(dialogs->openDialogs().isEmpty());
        zyn::waitFor(std::move(message));
    }

    // Icon buttons show the focus ring the other controls show, once the keyboard brings the focus.
    void iconButtonsShowTheFocusRing_data()
    {
        QTest::addColumn<QByteArray>("control");
        QTest::newRow("icon button") << QByteArray(R"(AppIconButton { iconName: "search"; tooltip: "Поиск" })");
        QTest::newRow("download button") << QByteArray(R"(DownloadStateButton {})");
        QTest::newRow("primary button, as ever") << QByteArray(R"(AppButtonPrimary { label: "Войти" })");
    }
    void iconButtonsShowTheFocusRing()
    {
        QFETCH(QByteArray, control);
        FrameUi ui;
        // The text field stands before the control in the focus order, so one Tab moves the focus
        // by keyboard, as a user would.
        QQuickItem *root = ui.show(R"(
            Rectangle {
                property Item control: holder.children[0]
                color: ZYNTheme.background
                width: 300; height: 200
                AppTextField { objectName: "before"; x: 20; y: 20; width: 200; label: "Поиск" }
                Item { id: holder; x: 20; y: 100; width: 120; height: 48; )"
            + control + R"( }
            })");
        QVERIFY(root);
        auto *button = root->property("control").value<QQuickItem *>();
        auto *ring = findNamed(button, QStringLiteral("focusRing"));
        QVERIFY(ring);
        // The ring exists the whole time and is only coloured on focus, so its absence shows as a
        // fully transparent border and not as a hidden item. The border is a grouped property and
        // has to be fetched as an object first.
        QCOMPARE(ring->property("border").value<QObject *>()->property("color").value<QColor>().alpha(), 0);
        findNamed(root, QStringLiteral("before"))->forceActiveFocus();
        ui.press(Qt::Key_Tab);
        QTRY_VERIFY(button->hasActiveFocus());
        QVERIFY(ring->isVisible());
        // Polled, because the colour may take a moment to arrive after the focus.
        QTRY_COMPARE(
            ring->property("border").value<QObject *>()->property("color").value<QColor>(), Theme::onSurface());
        QVERIFY(ring->property("border").value<QObject *>()->property("width").toReal() >= 2);
        ui.screenshot(QStringLiteral("focus_ring_%1.png")
                          .arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_').remove(u',')));
    }

    // The bundled fonts are registered in place from the resources; text then gets them, not the
    // system's fallback: Poppins for the theme's styles, its companion for Cyrillic lines.
    void bundledFontsAreUsed()
    {
        QVERIFY(Theme::loadFonts());
        for (const TextStyle &style : {Theme::bodySmall(), Theme::bodyMedium(), Theme::titleMedium()}) {
            // QFontInfo tells which font was really matched, whereas QFont repeats what was asked
            // for. A fallback to a system font would therefore show here.
            const QFontInfo info(style.font);
            QCOMPARE(info.family(), Theme::fontFamily());
            QCOMPARE(info.weight(), style.font.weight());
            // The face is picked from the text itself, and the Cyrillic face must keep the weight
            // of the style it stands in for.
            const QFontInfo cyrillic(Theme::fontFor(style.font, QStringLiteral("Сад")));
            QCOMPARE(cyrillic.family(), Theme::cyrillicFontFamily());
            QCOMPARE(cyrillic.weight(), style.font.weight());
        }
    }

    // A line of text is drawn in one face: with a Cyrillic letter in it, its Latin letters, digits
    // and signs are in the Cyrillic face too; without, all is Poppins. Text in Poppins set by other
    // means (the styled controls) takes its Cyrillic letters from the companion.
    void eachLineIsDrawnInOneFace_data()
    {
        // The families column lists the faces a line may use, in any order. The one-face rule
        // shows as a list of one, and only the last row, which goes round the theme, expects two.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("appText");
        QTest::addColumn<QStringList>("families");
        const QStringList cyrillic {Theme::cyrillicFontFamily()};
        const QStringList latin {Theme::fontFamily()};
        QTest::newRow("title with a digit") << QStringLiteral("Сад камней 2") << true << cyrillic;
        QTest::newRow("Russian with a Latin word") << QStringLiteral("Строка playerUrls") << true << cyrillic;
        QTest::newRow("signs and capitals") << QStringLiteral("Дюна: Часть вторая (2024) — 8.4") << true << cyrillic;
        QTest::newRow("Latin title") << QStringLiteral("Oppenheimer 2023") << true << latin;
        QTest::newRow("digits only") << QStringLiteral("1080p 8.4") << true << latin;
        // The space is the only character here that is not a Cyrillic letter, so it alone stays in
        // Poppins while the letters come from the companion.
        QTest::newRow("Poppins without the theme")
            << QStringLiteral("Сад камней") << false << QStringList {Theme::fontFamily(), Theme::cyrillicFontFamily()};
    }
    void eachLineIsDrawnInOneFace()
    {
        QFETCH(QString, text);
        QFETCH(bool, appText);
        QFETCH(QStringList, families);
        FrameUi ui;
        QFont font = Theme::bodyMedium().font;
        // The font is read back after the text has been set, because the item chooses its face by
        // the text it shows.
        if (appText) {
            QQuickItem *item = ui.show("AppText { textStyle: ZYNTheme.bodyMedium }");
            QVERIFY(item);
            item->setProperty("text", text);
            font = item->property("font").value<QFont>();
        } else {
            // No AppText is created in this case, so the fonts are registered explicitly before
            // Poppins is used directly.
            QVERIFY(Theme::loadFonts());
        }
        // Lays the line out again outside the scene with the same text and font, since the runs
        // then tell which face each glyph really comes from. Runs are available only after the
        // layout has been completed.
        QTextLayout layout(text, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QStringList used;
        for (const QGlyphRun &run : layout.glyphRuns()) {
            if (!used.contains(run.rawFont().familyName()))
                used.append(run.rawFont().familyName());
        }
        // Both lists are sorted because the order in which the faces occur in the line is not part
        // of the rule.
        used.sort();
        families.sort();
        QCOMPARE(used, families);
    }

    // The root window no longer imports the style; every styled control (dialogs, tooltips, the
    // screens' own) still gets the dark palette in the theme's colours.
    void styledControlsUseTheDarkPalette()
    {
        FrameUi ui;
        // The snippet sets nothing on Material; it only reads what an item inherits, which is the
        // palette a control at that place would get.
        QQuickItem *item = ui.show("import QtQuick.Controls.Material\n"
                                   "Item { property bool dark: Material.theme === Material.Dark\n"
                                   "  property color accent: Material.accent\n"
                                   "  property color background: Material.background\n"
                                   "  property color foreground: Material.foreground }");
        QVERIFY(item);
        QVERIFY(item->property("dark").toBool());
        QCOMPARE(item->property("accent").value<QColor>(), Theme::primary());
        QCOMPARE(item->property("background").value<QColor>(), Theme::background());
        QCOMPARE(item->property("foreground").value<QColor>(), Theme::onSurface());
    }

    void drawerNavigates()
    {
        FrameUi ui;
        QQuickWindow *w = ui.run({1280, 800});
        QVERIFY(w);
        AppRouter *router = ui.app->router();

        // Goes through the menu button of the screen on show and waits for position 1.0, fully
        // open, so that the entries have stopped moving before one is clicked.
        const auto openDrawer = [&] {
            ui.click(findNamed(ui.screen(), QStringLiteral("menuButton")));
            QObject *drawer = pageDrawer(ui);
            QVERIFY(drawer);
            QTRY_COMPARE(drawer->property("position").toReal(), 1.0);
        };
        // The code is part of the entry's name, so -2 looks for "drawerEntry_-2". The QPointer
        // matters because the tap may destroy the drawer; a deleted drawer counts as closed just
        // like a hidden one.
        const auto tapEntry = [&](int code) {
            QPointer<QObject> drawer = pageDrawer(ui);
            auto *content = drawer->property("contentItem").value<QQuickItem *>();
            ui.click(findNamed(content, QStringLiteral("drawerEntry_%1").arg(code)));
            // A replaced stack takes the drawer with its page.
            QTRY_VERIFY(!drawer || !drawer->property("visible").toBool());
        };

        // The drawer is built once the page is on screen; its entries when it first opens.
        QTRY_VERIFY(pageDrawer(ui));
        // Nothing of the application waits for a frame any more (a window of its own has as many
        // receivers): each one comes from the render thread, and a QML handler still connected
        // would be sent a proxy object for every frame.
        QQuickWindow plain;
        QCOMPARE(SignalPeek::count(w, SIGNAL(frameSwapped())), SignalPeek::count(&plain, SIGNAL(frameSwapped())));
        auto *loader = pageDrawer(ui)->property("contentItem").value<QQuickItem *>();
        QVERIFY(loader);
        // The loader is there but still empty, which shows that the entries are not built before
        // the first opening.
        QVERIFY(!loader->property("item").value<QObject *>());

        // Signed out, "Подписки" asks to sign in; "Войти" leads to the profile screen.
        openDrawer();
        tapEntry(3);
        QQuickItem *loginButton = nullptr;
        // The assignment sits inside the polled condition, so the lookup is repeated until the
        // dialog has created its button.
        QTRY_VERIFY((loginButton = findNamed(w, QStringLiteral("loginButton"))) && loginButton->isVisible());
        QTest::qWait(250);
        ui.click(loginButton);
        // The router moves on once the dialog has answered, so the location is polled and not
        // compared at once.
        QTRY_COMPARE(router->location(), QStringLiteral("/s"));
        QTRY_VERIFY(ui.app->dialogs()->openDialogs().isEmpty());
        QTest::qWait(300); // the dialog's closing transition
        QCOMPARE(findNamed(ui.screen(), QStringLiteral("backButton"))->isVisible(), true);
        ui.click(findNamed(ui.screen(), QStringLiteral("backButton")));
        QTRY_COMPARE(router->location(), QStringLiteral("/x"));

        // The help page opens in the browser; the stack stays.
        openDrawer();
        tapEntry(8);
        // The fixture's launcher keeps the addresses it was asked to open. One entry means one
        // request, and the unchanged location shows that no page was pushed for it.
        QCOMPARE(ui.launcher.opened, QList<QUrl> {QUrl(kHelpPage)});
        QCOMPARE(router->location(), QStringLiteral("/x"));

        // "Коллекции" replaces the stack: its screen has the drawer and no way back to home.
        openDrawer();
        tapEntry(-2);
        QTRY_COMPARE(ui.screen()->objectName(), QStringLiteral("collectionsScreen"));
        // A depth of 1 tells a replaced stack from a pushed page, which would have made it 2.
        QCOMPARE(router->depth(), 1);
        // Its own entry only closes the drawer.
        openDrawer();
        tapEntry(-2);
        // Choosing the entry of the page already on show must neither push nor stack a second
        // copy.
        QCOMPARE(router->depth(), 1);
        // "История" is pushed; back returns to the collections.
        openDrawer();
        tapEntry(2);
        QTRY_COMPARE(router->location(), QStringLiteral("/i"));
        QCOMPARE(router->depth(), 2);
        ui.click(findNamed(ui.screen(), QStringLiteral("backButton")));
        // The location and the visible screen are polled one after the other, since the router may
        // already have changed while the old page is still on view.
        QTRY_COMPARE(router->location(), QStringLiteral("/p"));
        QTRY_COMPARE(ui.screen()->objectName(), QStringLiteral("collectionsScreen"));
        // "Плейлист" is pushed too, under its name for assistive technology as well.
        openDrawer();
        {
            auto *content = pageDrawer(ui)->property("contentItem").value<QQuickItem *>();
            QQuickItem *entry = findNamed(content, QStringLiteral("drawerEntry_%1").arg(int(Destination::Playlist)));
            QVERIFY(entry);
            QCOMPARE(entry->property("label").toString(), QStringLiteral("Плейлист"));
            // The accessible name is checked apart from the label, because a screen reader gets
            // the name and not the property.
            QCOMPARE(QAccessible::queryAccessibleInterface(entry)->text(QAccessible::Name), QStringLiteral("Плейлист"));
            QCOMPARE(QAccessible::queryAccessibleInterface(entry)->role(), QAccessible::Button);
        }
        tapEntry(Destination::Playlist);
        QTRY_COMPARE(router->location(), QStringLiteral("/d"));
        QTRY_COMPARE(ui.screen()->objectName(), QStringLiteral("playlistScreen"));
        ui.click(findNamed(ui.screen(), QStringLiteral("backButton")));
        QTRY_COMPARE(router->location(), QStringLiteral("/p"));
    }

    void screenshots()
    {
        // The two widths lie on either side of the limit of 720, so both layouts of the frame are
        // pictured.
        for (auto [size, name] :
            {std::pair {QSize(1280, 800), QStringLiteral("wide")}, {QSize(420, 800), QStringLiteral("narrow")}}) {
            // A new fixture for each size, so the drawer opened for one picture does not carry
            // over to the next.
            FrameUi ui;
            QQuickWindow *w = ui.run(size);
            QVERIFY(w);
            ui.screenshot(QStringLiteral("frame_%1.png").arg(name));
            ui.click(findNamed(ui.screen(), QStringLiteral("menuButton")));
            QTRY_COMPARE(pageDrawer(ui)->property("position").toReal(), 1.0);
            QTest::qWait(100);
            ui.screenshot(QStringLiteral("frame_%1_drawer.png").arg(name));

            // Only loading the gallery is checked here; the pictures are saved to be looked at and
            // are not compared with anything.
            QVERIFY(ui.show(kGallery, size));
            QTest::qWait(100);
            ui.screenshot(QStringLiteral("components_%1.png").arg(name));
        }
    }
};

// Supplies main(), which sets up the application and runs the slots. The class with Q_OBJECT is
// defined in this .cpp file, so the generated moc code has to be included after it.
QTEST_MAIN(TestFrameUi)
#include "test_frame_ui.moc"
