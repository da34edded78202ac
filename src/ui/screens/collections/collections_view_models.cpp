/*
 * Loads the list of collections, a single collection and a person from the repository for their
 * screens. The three share one pattern: attach takes the repository, a coroutine marks the load as
 * started, waits, checks that the view model still exists, stores the result and reports success
 * or failure to the base class. The failure report carries a closure that runs the same load
 * again, which is how the base's retries reach back here. The list loads as soon as it is
 * attached; the other two wait for an id and accept it once.
 */
#include "ui/screens/collections/collections_view_models.h"

#include "app.h"
#include "core/logging.h"
#include "data/repository/main_repository.h"

#include <QPointer>

#include <exception>

namespace zyn {

namespace {

// Fills the caller's pointer and answers whether it is usable; on false the view model counts as
// not attached.
bool takeRepository(ZynApp &app, MainRepository *&repository, const char *who)
{
    repository = app.repository();
    if (!repository)
        qCWarning(lcUi).noquote() << QString::fromLatin1(who) + QStringLiteral(": the application has no repository");
    return repository != nullptr;
}

} // namespace

// --- Collections ---

CollectionsViewModel::CollectionsViewModel(QObject *parent)
    : ScreenViewModel(parent)
{ }

bool CollectionsViewModel::attach(ZynApp &app)
{
    if (!takeRepository(app, m_repository, "CollectionsViewModel"))
        return false;
    // Runs up to its first wait inside this call, so the repository pointer has to be set by now.
    load();
    return true;
}

QCoro::Task<> CollectionsViewModel::load()
{
    // Becomes null if the view model is destroyed during the wait; nothing of this object may be
    // touched after that.
    QPointer<CollectionsViewModel> self(this);
    MainRepository *repository = m_repository;
    setLoadStarted();
    if (!m_loading) {
        m_loading = true;
        Q_EMIT changed();
    }
    const std::optional<CollectionsRoot> root = co_await repository->getCollections();
    if (!self)
        co_return;
    // A failed load leaves an empty list rather than the previous one.
    m_collections = root ? root->collections : QList<CollectionOverview> {};
    m_loading = false;
    // The closure may hold a bare this, because the base class keeps it in a member that goes when
    // the object does.
    if (root)
        setLoadSucceeded();
    else
        setLoadFailed(QString::fromUtf8(kLoadFailedMessage), [this] { load(); });
    Q_EMIT changed();
}

QVariantList CollectionsViewModel::collectionsValue() const
{
    return json::variantList(m_collections);
}

// --- One collection ---

CollectionViewModel::CollectionViewModel(QObject *parent)
    : ScreenViewModel(parent)
{ }

bool CollectionViewModel::attach(ZynApp &app)
{
    return takeRepository(app, m_repository, "CollectionViewModel");
}

void CollectionViewModel::load(qint64 id)
{
    // Later calls are ignored, even with another id. Retries are not stopped by this, since they
    // call fetch directly.
    if (m_started || !m_repository)
        return;
    m_started = true;
    // A negative id is never sent. The error is shown without setLoadFailed, so no retry is
    // scheduled for something that cannot succeed.
    if (id < 0) {
        m_errorText = QString::fromUtf8(kInvalidId);
        m_loading = false;
        Q_EMIT changed();
        return;
    }
    fetch(id);
}

QCoro::Task<> CollectionViewModel::fetch(qint64 id)
{
    QPointer<CollectionViewModel> self(this);
    MainRepository *repository = m_repository;
    setLoadStarted();
    // On a retry the earlier error text is cleared and announced, so the screen goes back from the
    // error to loading.
    if (!m_loading || !m_errorText.isEmpty()) {
        m_loading = true;
        m_errorText.clear();
        Q_EMIT changed();
    }
    std::optional<CollectionItems> items;
    QString error;
    // A missing result and a thrown exception get different texts, but both end in the same
    // failure path below.
    try {
        items = co_await repository->getCollection(id);
        if (!items)
            error = QString::fromUtf8(kLoadFailed);
    } catch (const std::exception &e) {
        qCWarning(lcUi).noquote() << QStringLiteral("CollectionViewModel: ") + QString::fromUtf8(e.what());
        error = QString::fromUtf8(kLoadError);
    }
    if (!self)
        co_return;
    m_titles.reset(items ? items->movies : QList<MovieDto> {});
    m_errorText = error;
    m_loading = false;
    // The text doubles as the outcome: it stays empty only when neither failure branch has set it.
    if (error.isEmpty())
        setLoadSucceeded();
    else
        setLoadFailed(error, [this, id] { fetch(id); });
    Q_EMIT changed();
}

// --- A person ---

CastViewModel::CastViewModel(QObject *parent)
    : ScreenViewModel(parent)
{ }

CastViewModel::~CastViewModel() = default;

bool CastViewModel::attach(ZynApp &app)
{
    return takeRepository(app, m_repository, "CastViewModel");
}

void CastViewModel::load(qint64 id)
{
    if (m_started || !m_repository)
        return;
    m_started = true;
    if (id < 0) {
        // A negative id ends loading with no person and no sections, and is not reported as a
        // failed load.
        show(std::nullopt);
        return;
    }
    fetch(id);
}

QCoro::Task<> CastViewModel::fetch(qint64 id)
{
    QPointer<CastViewModel> self(this);
    MainRepository *repository = m_repository;
    setLoadStarted();
    if (!m_loading) {
        m_loading = true;
        Q_EMIT changed();
    }
    // Stays empty after an exception too, so both kinds of failure are treated alike below.
    std::optional<CastFullDto> cast;
    try {
        cast = co_await repository->getCast(id);
    } catch (const std::exception &e) {
        qCWarning(lcUi).noquote() << QStringLiteral("CastViewModel: ") + QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (cast)
        setLoadSucceeded();
    else
        setLoadFailed(QString::fromUtf8(kLoadFailed), [this, id] { fetch(id); });
    show(std::move(cast));
}

void CastViewModel::show(std::optional<CastFullDto> cast)
{
    // Clearing the sections destroys their old models, so pointers handed out earlier by
    // sections() end here. With no person the sections stay empty.
    m_cast = std::move(cast);
    m_sections.clear();
    if (m_cast) {
        for (auto &[heading, titles] : sectionsOf(*m_cast)) {
            // Held through a unique_ptr, the model keeps its address when the list of sections
            // grows.
            auto model = std::make_unique<TitleListModel>();
            model->reset(std::move(titles));
            m_sections.emplace_back(heading, std::move(model));
        }
    }
    m_loading = false;
    Q_EMIT changed();
}

QString CastViewModel::name() const
{
    return m_cast ? m_cast->title : QString();
}

QString CastViewModel::originalName() const
{
    return m_cast && !m_cast->titleOrig.isNull() ? m_cast->titleOrig : QString();
}

QString CastViewModel::photo() const
{
    return m_cast && !m_cast->poster.isNull() ? m_cast->poster : QString();
}

QString CastViewModel::description() const
{
    return m_cast && !m_cast->description.isNull() ? m_cast->description : QString();
}

QStringList CastViewModel::detailLines() const
{
    return m_cast ? detailLinesOf(*m_cast) : QStringList {};
}

QStringList CastViewModel::detailLinesOf(const CastFullDto &cast)
{
    // Null means the service left the value out, and its line is skipped; an empty text that is
    // not null still gets its label.
    QStringList lines;
    if (!cast.dateofbirth.isNull())
        lines.append(QStringLiteral("Дата рождения: ") + cast.dateofbirth);
    // The label's spelling is the service's own page text.
    if (!cast.placeofbirth.isNull())
        lines.append(QStringLiteral("Место роджения: ") + cast.placeofbirth);
    if (!cast.height.isNull())
        lines.append(QStringLiteral("Рост: ") + cast.height);
    return lines;
}

QList<std::pair<QString, QList<MovieDto>>> CastViewModel::sectionsOf(const CastFullDto &cast)
{
    // The table points into the record instead of copying its lists, which is sound because it is
    // used only within this call. Its order is the order of sections on screen.
    const QList<std::pair<QString, const QList<MovieDto> *>> roles = {
        {QStringLiteral("Актёр"), &cast.actors},
        {QStringLiteral("Дублёр ролей"), &cast.actorsDubl},
        {QStringLiteral("Режиссер"), &cast.directors},
        {QStringLiteral("Сценарист"), &cast.scenario},
        {QStringLiteral("Оператор"), &cast.operator_},
        {QStringLiteral("Продюсер"), &cast.producers},
        {QStringLiteral("Композитор"), &cast.composer},
    };
    QList<std::pair<QString, QList<MovieDto>>> out;
    // A person with two directed titles and five acted ones gets two sections, the acted titles
    // first; the other roles leave no heading.
    for (const auto &[heading, titles] : roles)
        if (!titles->isEmpty())
            out.append({heading, *titles});
    return out;
}

QVariantList CastViewModel::sections() const
{
    QVariantList out;
    // Passed as a plain QObject pointer, which QML can bind to as a model; ownership stays with
    // m_sections.
    for (const auto &[heading, model] : m_sections)
        out.append(QVariantMap {{QStringLiteral("title"), heading},
            {QStringLiteral("titles"), QVariant::fromValue(static_cast<QObject *>(model.get()))}});
    return out;
}

} // namespace zyn
