// The collections, collection and person screens in the real root view against the stand-in service
// over HTTPS: the list and a collection opened from it, failures and unusable ids, a person's detail
// lines and role sections, and screenshots of each.
#include "app_fixture.h"

#include "navigation/app_router.h"
#include "ui/components/title_list_model.h"
#include "ui/screens/collections/collections_view_models.h"

#include <algorithm>

using namespace zyn;

namespace {

// Gives the requests recorded for the host "service" whose path starts with `prefix`: rfind with
// position 0 can match only at the very start, so "/api-zyn/cast/" takes "/api-zyn/cast/12" but
// not "/x/api-zyn/cast/12". The result is a copy, so requests made later do not show up in it.
std::vector<demo::RecordedRequest> serviceRequests(AppFixture &h, const std::string &prefix)
{
    std::vector<demo::RecordedRequest> out;
    for (const auto &r : h.demo.requestsTo("service"))
        if (r.path.rfind(prefix, 0) == 0)
            out.push_back(r);
    return out;
}

// The role headings the stand-in's filmography of `personId` gives, in the page's order.
QStringList expectedSections(const demo::Catalogue &c, int personId)
{
    // Each heading is paired with a pointer to the id list it is drawn from, so one loop serves
    // all the roles. The order here is part of the expectation: the tests compare the headings as
    // an ordered list.
    const std::pair<const char *, std::vector<int> demo::Title::*> roles[] = {
        {"Актёр", &demo::Title::actors},
        {"Дублёр ролей", &demo::Title::actorsDubbing},
        {"Режиссер", &demo::Title::directors},
        {"Сценарист", &demo::Title::scenario},
        {"Оператор", &demo::Title::operators},
        {"Продюсер", &demo::Title::producer},
        {"Композитор", &demo::Title::composer},
    };
    QStringList out;
    for (const auto &[heading, field] : roles) {
        // One title that lists the person under the role is enough, and the search ends there. A
        // person who directed three titles and acted in none gets "Режиссер" once and no "Актёр".
        const bool any = std::any_of(c.titles.begin(), c.titles.end(), [&](const demo::Title &t) {
            const auto &ids = t.*field;
            return std::find(ids.begin(), ids.end(), personId) != ids.end();
        });
        if (any)
            out.append(QString::fromUtf8(heading));
    }
    return out;
}

// Only "Повторить" loads a failed screen again in the tests that press it.
const AppFixture::Options kRetryByHand {
    .firstRetryDelay = std::chrono::hours(1), .lastRetryDelay = std::chrono::hours(1)};

} // namespace

class TestCollectionsScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt takes the graphics API only before the first QQuickWindow is made, and initTestCase runs
    // ahead of every test. The software renderer draws without a GPU.
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void collectionsOpenACollectionAndItsTitles()
    {
        AppFixture h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.run();
        QVERIFY(w);
        // From the drawer's destination: the stack is replaced.
        h.app->router()->navigateAppDrawerDestination(-2);
        // There may be no current screen for a moment while pages change, so the pointer is tested
        // before its name on every try.
        QTRY_VERIFY(h.screen() && h.screen()->objectName() == u"collectionsScreen");
        // A depth of 1 is what tells a replaced stack from a pushed page, which would leave the
        // earlier screen below and give 2.
        QCOMPARE(h.app->router()->depth(), 1);
        auto *vm = h.vm<CollectionsViewModel>();
        QVERIFY(vm);
        QTRY_VERIFY_WITH_TIMEOUT(!vm->isLoading(), kScreenTimeout);
        const auto &expected = h.demo.service->catalogue().collections;
        QCOMPARE(vm->collections().size(), qsizetype(expected.size()));
        // The view model can have its rows before the view has made items for them, so the count
        // on screen is waited for, while the count in the model is compared at once.
        QTRY_COMPARE(h.visibleTexts(QStringLiteral("collectionTitle")).size(), qsizetype(expected.size()));
        QCOMPARE(h.visibleTexts(QStringLiteral("collectionTitle")).first(), QString::fromStdString(expected[0].title));
        QVERIFY(settlePictures(h.screen()));
        h.screenshot(QStringLiteral("lists_collections.png"));
        // A narrow window shows the logo beside the menu button.
        QCOMPARE(h.named(QStringLiteral("narrowLogo"))->property("active").toBool(), false);
        w->resize(420, 800);
        // The resize reaches the layout through events, so the logo's change is waited for. The
        // check before it showed the logo inactive in the wide window, so the width is what turned
        // it on.
        QTRY_VERIFY(h.named(QStringLiteral("narrowLogo"))->property("active").toBool());
        QVERIFY(settlePictures(h.screen()));
        h.screenshot(QStringLiteral("lists_collections_narrow.png"));
        // Back to the wide layout before the clicks that follow, so that they and the next
        // screenshot do not depend on the narrow one.
        w->resize(1280, 800);

        // A cover opens the collection with its id and title; the titles come in reply order.
        h.click(h.named(QStringLiteral("collection_0"))->findChild<QQuickItem *>(QStringLiteral("collectionCover")));
        QTRY_VERIFY(h.screen() && h.screen()->objectName() == u"collectionScreen");
        // The route keeps its id as a parameter, converted here to a number to compare with the
        // catalogue's.
        QCOMPARE(h.app->router()->currentPage().params.value(QStringLiteral("id")).toLongLong(), expected[0].id);
        QCOMPARE(h.named(QStringLiteral("collectionTopBar"))->property("title").toString(),
            QString::fromStdString(expected[0].title));
        auto *collection = h.vm<CollectionViewModel>();
        QTRY_VERIFY_WITH_TIMEOUT(collection && !collection->isLoading(), kScreenTimeout);
        QCOMPARE(collection->errorText(), QString());
        QVERIFY(collection->titles()->count() > 0);
        // The catalogue holds title ids as numbers and the list holds them as text, hence the
        // conversion. Comparing the first one catches a list that was sorted or reversed on the
        // way.
        QCOMPARE(collection->titles()->titles().first().id, QString::number(expected[0].titles.front()));
        QTRY_VERIFY(!h.visibleTexts(QStringLiteral("cardTitle")).isEmpty());
        QVERIFY(settlePictures(h.screen()));
        h.screenshot(QStringLiteral("lists_collection.png"));

        // A card opens the title; back returns to the collection, then to the list.
        const QString firstId = collection->titles()->titles().first().id;
        QQuickItem *card = findAllNamed(h.screen(), QStringLiteral("cardTitle")).first();
        // The click goes to the first child of the item that holds the title text, not to the text
        // itself. This relies on the order of children inside the card: putting another item first
        // there would move the click.
        h.click(card->parentItem()->childItems().first());
        // The address of the details screen carries no id, so the location alone would not show
        // which title was opened. The next check reads that from the app's view model.
        QTRY_COMPARE(h.app->router()->location(), QStringLiteral("/n"));
        QCOMPARE(h.app->appViewModel()->selectedMovie()->id, firstId);
    }

    // Said in place, not as an empty list, and "Повторить" brings them once the service answers.
    void collectionsThatFailToLoadSaySoUntilRetried()
    {
        // With both retry delays at an hour, no automatic retry can clear the failure panel within
        // the test, so a list that appears later is the button's doing.
        AppFixture h(kRetryByHand);
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        // The fault has to be in place before the screen opens, because opening it starts the
        // load.
        h.demo.service->addFault(serviceFault("/api-zyn/collections/", 503, 0, 0));
        QQuickWindow *w = h.open(QStringLiteral("/p"), QStringLiteral("collectionsScreen"));
        QVERIFY(w);
        QTRY_VERIFY_WITH_TIMEOUT(h.shows(QStringLiteral("collectionsLoadFailed")), kScreenTimeout);
        QQuickItem *panel = h.named(QStringLiteral("collectionsLoadFailed"));
        QCOMPARE(findNamed(panel, QStringLiteral("loadFailedText"))->property("text").toString(),
            QString::fromUtf8(CollectionsViewModel::kLoadFailedMessage));
        QVERIFY(!h.shows(QStringLiteral("emptyText")));
        QVERIFY(!h.named(QStringLiteral("loadingIndicator"))->isVisible());

        // The fault goes before the click; in the other order the retry could meet the same 503
        // and the panel would stay.
        h.demo.service->clearFaults();
        h.click(findNamed(panel, QStringLiteral("retryButton")));
        QTRY_COMPARE_WITH_TIMEOUT(h.visibleTexts(QStringLiteral("collectionTitle")).size(),
            qsizetype(h.demo.service->catalogue().collections.size()), kScreenTimeout);
        QVERIFY(!h.shows(QStringLiteral("collectionsLoadFailed")));
    }

    // `requested` says whether the address should lead to a call to the service at all, and it
    // also picks which of the two failure looks is expected. A `faultStatus` of 0 means no fault
    // is set.
    void aCollectionShowsWhyItHasNoTitles_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<int>("faultStatus");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("requested");
        QTest::newRow("no usable id") << QStringLiteral("/p/c/abc?title=X") << 0
                                      << QStringLiteral("Некорректная коллекция") << false;
        QTest::newRow("named route, no usable id")
            << QStringLiteral("/p/x/Name") << 0 << QStringLiteral("Некорректная коллекция") << false;
        // The %1 stands for a real collection id, which the test fills in once its service is
        // running. The title in the address lets the test check that the top bar has a name even
        // when the load fails.
        QTest::newRow("the service fails") << QStringLiteral("/p/c/%1?title=Подборка") << 503
                                           << QStringLiteral("Не удалось загрузить коллекцию") << true;
    }

    void aCollectionShowsWhyItHasNoTitles()
    {
        QFETCH(QString, location);
        QFETCH(int, faultStatus);
        QFETCH(QString, text);
        QFETCH(bool, requested);
        AppFixture h(kRetryByHand);
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        const int id = h.demo.service->catalogue().collections.front().id;
        // The fault path ends in the id, so it is aimed at this collection's own request and not
        // at the list of collections.
        if (faultStatus)
            h.demo.service->addFault(serviceFault("/api-zyn/collections/" + std::to_string(id), faultStatus, 0, 0));
        QQuickWindow *w
            = h.open(location.contains(u"%1") ? location.arg(id) : location, QStringLiteral("collectionScreen"));
        QVERIFY(w);
        // A failure of the service is said in place with "Повторить"; an address with no id has
        // nothing to try again.
        const auto failureText = [&] {
            // The panel is looked up afresh on each call, because the waiting compare below calls
            // this again and again while the screen changes. A panel that is missing or hidden
            // reads as an empty text, which simply keeps the wait going.
            QQuickItem *panel = h.named(QStringLiteral("collectionLoadFailed"));
            return panel && panel->isVisible()
                ? findNamed(panel, QStringLiteral("loadFailedText"))->property("text").toString()
                : QString();
        };
        if (requested)
            QTRY_COMPARE_WITH_TIMEOUT(failureText(), text, kScreenTimeout);
        else
            QTRY_COMPARE_WITH_TIMEOUT(h.textOf(QStringLiteral("messageText")), text, kScreenTimeout);
        QVERIFY(!h.named(QStringLiteral("collectionGrid"))->isVisible());
        // The recorded requests prove that an unusable id is turned down before any call is made,
        // which the text on screen alone could not show.
        QCOMPARE(!serviceRequests(h, "/api-zyn/collections/").empty(), requested);
        if (requested)
            QCOMPARE(
                h.named(QStringLiteral("collectionTopBar"))->property("title").toString(), QStringLiteral("Подборка"));
        else
            QVERIFY(settlePictures(h.screen()));
        h.screenshot(QStringLiteral("lists_collection_invalid.png"));
        if (!requested) {
            QVERIFY(!h.shows(QStringLiteral("collectionLoadFailed")));
            return;
        }
        QVERIFY(!h.shows(QStringLiteral("messageText")));
        // From here only the row with the failing service is left. The service is mended first,
        // then the button has to bring the grid with at least one title.
        h.demo.service->clearFaults();
        h.click(findNamed(h.named(QStringLiteral("collectionLoadFailed")), QStringLiteral("retryButton")));
        QTRY_VERIFY_WITH_TIMEOUT(h.named(QStringLiteral("collectionGrid"))->isVisible(), kScreenTimeout);
        QVERIFY(h.vm<CollectionViewModel>()->titles()->count() > 0);
    }

    void aPersonShowsDetailsAndRoles()
    {
        AppFixture h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        const demo::Catalogue &c = h.demo.service->catalogue();
        // A person with a photo, a place of birth and titles in at least two roles.
        const demo::Person *person = nullptr;
        // The tests go by the id: a multiple of 10 or of 7 is passed over here, while the test for
        // missing details wants a multiple of both. So 12 can be chosen here if it has two roles,
        // 20 and 21 cannot, and 70 suits the other test.
        for (const demo::Person &p : c.people)
            if (p.id % 10 != 0 && p.id % 7 != 0 && expectedSections(c, p.id).size() >= 2) {
                person = &p;
                break;
            }
        QVERIFY(person);
        QQuickWindow *w = h.open(QStringLiteral("/p/%1").arg(person->id), QStringLiteral("castScreen"));
        QVERIFY(w);
        auto *vm = h.vm<CastViewModel>();
        QTRY_VERIFY_WITH_TIMEOUT(!vm->isLoading(), kScreenTimeout);
        QVERIFY(vm->hasCast());
        QCOMPARE(
            h.named(QStringLiteral("castTopBar"))->property("title").toString(), QString::fromStdString(person->name));
        QCOMPARE(h.named(QStringLiteral("castTopBar"))->property("subtitle").toString(),
            QString::fromStdString(person->nameOrig));
        // The lines are compared by position: birth date, place of birth, height. For the height
        // only the label is checked.
        const QStringList lines = h.visibleTexts(QStringLiteral("castDetailLine"));
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("Дата рождения: ") + QString::fromStdString(person->birthDate));
        QCOMPARE(lines[1], QStringLiteral("Место роджения: ") + QString::fromStdString(person->birthPlace));
        QVERIFY(lines[2].startsWith(QStringLiteral("Рост: ")));
        QCOMPARE(h.visibleTexts(QStringLiteral("sectionTitle")), expectedSections(c, person->id));
        QVERIFY(h.named(QStringLiteral("castPhoto"))->isVisible());
        QVERIFY(!h.named(QStringLiteral("castPersonIcon"))->isVisible());
        QVERIFY(settlePictures(h.screen()));
        h.screenshot(QStringLiteral("lists_cast.png"));

        // A title of the first role opens the details screen.
        auto *model = vm->sections().first().toMap().value(QStringLiteral("titles")).value<TitleListModel *>();
        QVERIFY(model && model->count() > 0);
        // The lookup by name gives one row, taken to be that of the first section, which is why
        // `model` above comes from the first section too.
        QQuickItem *row = h.named(QStringLiteral("sectionRow"));
        QTRY_VERIFY(!findAllNamed(row, QStringLiteral("cardTitle")).isEmpty());
        h.click(findAllNamed(row, QStringLiteral("cardTitle")).first()->parentItem()->childItems().first());
        QTRY_COMPARE(h.app->router()->location(), QStringLiteral("/n"));
        QCOMPARE(h.app->appViewModel()->selectedMovie()->id, model->titles().first().id);
    }

    void aPersonWithoutDetailsShowsNoDetailLines()
    {
        AppFixture h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        const demo::Catalogue &c = h.demo.service->catalogue();
        // Without a photo and without a place of birth.
        const auto it = std::find_if(
            c.people.begin(), c.people.end(), [](const demo::Person &p) { return p.id % 10 == 0 && p.id % 7 == 0; });
        // Id 0 stands for "nobody found", and the test is then skipped instead of failing, since
        // it depends on what the sample catalogue holds.
        const int id = it != c.people.end() ? it->id : 0;
        if (!id)
            QSKIP("the sample catalogue has no such person");
        QQuickWindow *w = h.open(QStringLiteral("/p/%1").arg(id), QStringLiteral("castScreen"));
        QVERIFY(w);
        auto *vm = h.vm<CastViewModel>();
        QTRY_VERIFY_WITH_TIMEOUT(!vm->isLoading(), kScreenTimeout);
        // Two lines and not three: the place of birth is left out altogether, with no label
        // standing before an empty value.
        QCOMPARE(h.visibleTexts(QStringLiteral("castDetailLine")).size(), 2);
        QVERIFY(!h.visibleTexts(QStringLiteral("castDetailLine")).join(u'\n').contains(QStringLiteral("Место")));
        QVERIFY(h.named(QStringLiteral("castPersonIcon"))->isVisible());

        // A record with none of the three details, an empty photo address and only directors: no
        // detail lines, no blank lines in their place, the person icon, and only "Режиссер".
        CastFullDto bare = *vm->cast();
        // `bare` is a copy of the loaded record. It is emptied field by field and handed straight
        // to the view model, so this case needs no such person in the service.
        bare.dateofbirth = QString();
        bare.placeofbirth = QString();
        bare.height = QString();
        bare.poster = QStringLiteral("");
        bare.description = QString();
        // Gathered before the lists are cleared below, since the directors' list is refilled from
        // it. mid(0, 2) takes at most two: five titles give two, one gives one, and none gives an
        // empty list, which the check after it reports before the headings are compared.
        const QList<MovieDto> titles = bare.actors + bare.directors + bare.scenario;
        bare.actors.clear();
        bare.actorsDubl.clear();
        bare.scenario.clear();
        bare.operator_.clear();
        bare.producers.clear();
        bare.composer.clear();
        bare.directors = titles.mid(0, 2);
        QVERIFY(!bare.directors.isEmpty());
        vm->show(bare);
        // The view drops the old lines some time after show() returns, so the empty list is waited
        // for. The checks after it rely on that wait.
        QTRY_COMPARE(h.visibleTexts(QStringLiteral("castDetailLine")), QStringList());
        QVERIFY(!h.named(QStringLiteral("castDetails"))->isVisible());
        QVERIFY(!h.named(QStringLiteral("castDescription"))->isVisible());
        QCOMPARE(h.visibleTexts(QStringLiteral("sectionTitle")), QStringList {QStringLiteral("Режиссер")});
        QVERIFY(h.named(QStringLiteral("castPersonIcon"))->isVisible());
        QVERIFY(!h.named(QStringLiteral("castPhoto"))->isVisible());
        QVERIFY(settlePictures(h.screen()));
        h.screenshot(QStringLiteral("lists_cast_bare.png"));
    }

    void aPersonThatCannotBeLoaded_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("requested");
        QTest::newRow("no usable id") << QStringLiteral("/p/abc") << false;
        QTest::newRow("the service fails") << QStringLiteral("/p/%1") << true;
    }

    void aPersonThatCannotBeLoaded()
    {
        QFETCH(QString, location);
        QFETCH(bool, requested);
        AppFixture h(kRetryByHand);
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        const int id = h.demo.service->catalogue().people.front().id;
        // Set for both rows, though the row without an id should never meet it: the count of
        // requests further down shows that no call was made.
        h.demo.service->addFault(serviceFault("/api-zyn/cast/", 503, 0, 0));
        QQuickWindow *w = h.open(location.contains(u"%1") ? location.arg(id) : location, QStringLiteral("castScreen"));
        QVERIFY(w);
        // The service's failure in place with "Повторить"; an address with no id, the bare text.
        if (requested) {
            QTRY_VERIFY_WITH_TIMEOUT(h.shows(QStringLiteral("castLoadFailed")), kScreenTimeout);
            QCOMPARE(findNamed(h.named(QStringLiteral("castLoadFailed")), QStringLiteral("loadFailedText"))
                         ->property("text")
                         .toString(),
                QStringLiteral("Не удалось загрузить"));
            // The two looks exclude each other: the panel with a button when trying again can
            // help, the bare text when it cannot. Each branch checks that the other look is
            // absent.
            QVERIFY(!h.shows(QStringLiteral("castFailedText")));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(
                h.textOf(QStringLiteral("castFailedText")), QStringLiteral("Не удалось загрузить"), kScreenTimeout);
            QVERIFY(!h.shows(QStringLiteral("castLoadFailed")));
        }
        // No person was loaded, so there is no name to show and the top bar falls back to a
        // general heading in both rows.
        QCOMPARE(h.named(QStringLiteral("castFailedTopBar"))->property("title").toString(), QStringLiteral("Актёр"));
        QVERIFY(!h.named(QStringLiteral("castPage"))->isVisible());
        QCOMPARE(!serviceRequests(h, "/api-zyn/cast/").empty(), requested);
        if (requested)
            QVERIFY(settlePictures(h.screen()));
        h.screenshot(QStringLiteral("lists_cast_failed.png"));
        if (!requested)
            return;
        h.demo.service->clearFaults();
        h.click(findNamed(h.named(QStringLiteral("castLoadFailed")), QStringLiteral("retryButton")));
        // The page becoming visible shows that the retry loaded the same person without the route
        // being opened again.
        QTRY_VERIFY_WITH_TIMEOUT(h.named(QStringLiteral("castPage"))->isVisible(), kScreenTimeout);
        QVERIFY(!h.shows(QStringLiteral("castLoadFailed")));
    }
};

// Makes the application object and runs the private slots as tests. The class is declared in a
// .cpp file, so its moc output has to be included after it.
QTEST_MAIN(TestCollectionsScreens)
#include "test_collections_screens.moc"
