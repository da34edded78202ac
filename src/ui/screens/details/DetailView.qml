import QtQuick
import Zyn

// The synopsis: poster, ratings, flags, facts, premieres, description, actors, crew and sequels.
// Wide: the poster left of the facts (a fifth of the width); narrow: centred above them.
Column {
    id: view
    objectName: "detailView"

    property Item screen
    readonly property var vm: screen ? screen.vm : null
    readonly property var movie: screen ? screen.movie : null
    readonly property bool wide: screen ? screen.wide : true

    // Narrow, the ratings and the flags stand centred. A flow cannot align its lines, so its left
    // padding takes half the room its widest line leaves; worked out after each layout, never in a
    // binding (a binding over the flow's children would follow delegates as they are destroyed).
    function centre(flow) {
        let right = 0
        for (let i = 0; i < flow.children.length; ++i) {
            const child = flow.children[i]
            if (child.visible && child.width > 0)
                right = Math.max(right, child.x + child.width)
        }
        const used = right - flow.leftPadding
        const padding = view.wide || used <= 0 ? 0 : Math.max(0, Math.floor((flow.width - used) / 2))
        // A padding that no longer fits is dropped first; the next layout then measures anew.
        if (flow.leftPadding > 0 && padding !== flow.leftPadding)
            flow.leftPadding = 0
        else if (flow.leftPadding === 0 && padding > 0)
            flow.leftPadding = padding
    }

    function has(value) { return value !== undefined && value !== null && String(value) !== "" }

    readonly property var flags: {
        if (!movie)
            return []
        const out = []
        if (movie.finished) out.push("Завершен")
        if (movie.canceled) out.push("Отменен")
        if (movie.lgbt) out.push("ЛГБТ")
        if (movie.adver) out.push("Встроенная реклама")
        if (has(movie.age)) out.push(movie.age)
        return out
    }
    readonly property var outsideRatings: {
        if (!movie)
            return []
        const out = []
        if (has(movie.ratingKinopoisk)) out.push({ key: "КП", value: movie.ratingKinopoisk, votes: movie.votesKinopoisk })
        if (has(movie.ratingTmdb)) out.push({ key: "TMDB", value: movie.ratingTmdb, votes: movie.votesTmdb })
        if (has(movie.ratingImdb)) out.push({ key: "IMDb", value: movie.ratingImdb, votes: movie.votesImdb })
        return out
    }
    readonly property var facts: {
        if (!movie)
            return []
        const out = []
        if (has(movie.year)) out.push(movie.year)
        if (has(movie.country)) out.push(movie.country)
        if (has(movie.genres)) out.push(movie.genres)
        return out
    }
    readonly property var lines: {
        if (!movie)
            return []
        const out = []
        if (has(movie.duration)) out.push("Продолжительность: " + movie.duration)
        if (has(movie.premiereWorld)) out.push("Премьера в мире: " + movie.premiereWorld)
        if (has(movie.premiereRussia)) out.push("Премьера в РФ: " + movie.premiereRussia)
        if (has(movie.nextEpisode) && movie.nextEpisode !== "false") out.push("Следующий эпизод: " + movie.nextEpisode)
        return out
    }

    spacing: 24

    Item {
        id: head
        width: parent.width
        height: view.wide ? Math.max(posterBox.height, facts.implicitHeight) : posterBox.height + 16 + facts.implicitHeight

        Item {
            id: posterBox
            x: view.wide ? 0 : Math.round((parent.width - width) / 2)
            width: view.wide ? Math.round(parent.width / 5) : 240
            height: Math.round(width * 3 / 2)
            MoviePoster {
                objectName: "detailsPoster"
                anchors.fill: parent
                posterUrl: view.movie && view.movie.poster ? view.movie.poster : ""
                rating: view.movie ? view.movie.rating : undefined
                quality: view.movie && view.has(view.movie.collapseQuality) ? view.movie.collapseQuality : undefined
                season: view.movie && view.has(view.movie.season) ? view.movie.season : undefined
                episode: view.movie && view.has(view.movie.series) ? view.movie.series : undefined
            }
        }

        Column {
            id: facts
            x: view.wide ? posterBox.width + 24 : 0
            y: view.wide ? 0 : posterBox.height + 16
            width: view.wide ? parent.width - posterBox.width - 24 : parent.width
            spacing: 16

            Flow {
                id: ratings
                objectName: "ratings"
                width: parent.width
                onPositioningComplete: view.centre(ratings)
                onWidthChanged: leftPadding = 0
                spacing: 16
                layoutDirection: Qt.LeftToRight

                AppButtonSecondary {
                    objectName: "rateButton"
                    Accessible.name: "Оценить"
                    Accessible.description: "Рейтинг ZYN " + (view.vm ? view.vm.ratingText : "—")
                    onClicked: view.screen.showRateDialog()
                    RatingText {
                        ratingKey: "ZYN"
                        ratingValue: view.vm ? view.vm.ratingText : "—"
                        votes: view.movie ? view.movie.votesZyn : undefined
                    }
                }
                Repeater {
                    model: view.outsideRatings
                    RatingText {
                        required property var modelData
                        height: 48
                        ratingKey: modelData.key
                        ratingValue: modelData.value
                        votes: modelData.votes
                    }
                }
                Repeater {
                    model: view.wide ? view.flags : []
                    TagView {
                        required property var modelData
                        y: 8
                        text: modelData
                    }
                }
            }
            Flow {
                id: narrowFlags
                objectName: "flags"
                visible: !view.wide && view.flags.length > 0
                width: parent.width
                onPositioningComplete: view.centre(narrowFlags)
                onWidthChanged: leftPadding = 0
                spacing: 8
                Repeater {
                    model: view.wide ? [] : view.flags
                    TagView {
                        required property var modelData
                        text: modelData
                    }
                }
            }
            Row {
                objectName: "facts"
                visible: view.facts.length > 0
                width: parent.width
                Repeater {
                    model: view.facts
                    Row {
                        required property var modelData
                        required property int index
                        width: facts.width / view.facts.length
                        spacing: 8
                        AppText {
                            visible: index > 0
                            text: "|"
                            opacity: 0.4
                            textStyle: ZYNTheme.bodyMedium
                        }
                        AppText {
                            width: parent.width - 16
                            text: modelData
                            textStyle: ZYNTheme.bodyMedium
                            elide: Text.ElideRight
                            maximumLineCount: 2
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }
            Repeater {
                model: view.lines
                AppText {
                    required property var modelData
                    width: facts.width
                    text: modelData
                    textStyle: ZYNTheme.bodyMedium
                    opacity: 0.9
                    wrapMode: Text.Wrap
                }
            }
            AppText {
                objectName: "description"
                visible: !!view.movie && view.has(view.movie.description)
                width: parent.width
                text: view.movie && view.movie.description ? view.movie.description : ""
                textStyle: ZYNTheme.bodyMedium
                wrapMode: Text.Wrap
            }
        }
    }

    Column {
        width: parent.width
        spacing: 8
        visible: !!view.movie && view.movie.actors.length > 0
        AppText { text: "Актеры"; textStyle: ZYNTheme.titleMedium }
        CastLazyRow {
            objectName: "actorsRow"
            width: parent.width
            people: view.movie ? view.movie.actors : []
            onOpenPerson: (id) => view.screen.openCast(id)
        }
    }
    Column {
        width: parent.width
        spacing: 8
        visible: !!view.movie && view.movie.actorsDubbing.length > 0
        AppText { text: "Актеры дубляжа"; textStyle: ZYNTheme.titleMedium }
        CastLazyRow {
            width: parent.width
            people: view.movie ? view.movie.actorsDubbing : []
            onOpenPerson: (id) => view.screen.openCast(id)
        }
    }
    Column {
        width: parent.width
        spacing: 8
        visible: !!view.vm && view.vm.crew.length > 0
        AppText { text: "Съемочная группа"; textStyle: ZYNTheme.titleMedium }
        CastLazyRow {
            objectName: "crewRow"
            width: parent.width
            withRoles: true
            people: view.vm ? view.vm.crew : []
            onOpenPerson: (id) => view.screen.openCast(id)
        }
    }
    Column {
        width: parent.width
        spacing: 8
        visible: !!view.movie && view.movie.sequels.length > 0
        AppText { text: "Сиквелы, приквелы и ремейки"; textStyle: ZYNTheme.titleMedium }
        ListView {
            id: sequels
            objectName: "sequelsRow"
            width: parent.width
            height: 320
            orientation: ListView.Horizontal
            spacing: 12
            clip: true
            keyNavigationEnabled: true
            boundsBehavior: Flickable.StopAtBounds
            model: view.movie ? view.movie.sequels : []
            delegate: AppMovieCard {
                required property var modelData
                required property int index
                width: 240
                height: sequels.height
                cardIndex: index
                movieId: String(modelData.id)
                title: modelData.title
                genres: modelData.genres
                poster: modelData.poster
                rating: modelData.rating
                onTapped: view.screen.openSequel(index)
            }
        }
    }
}
