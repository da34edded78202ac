import QtQuick
import Zyn

// One row of a MovieUrlsView: a season or an episode that opens onto its sub-items (indented
// below it), a voice, a trailer or a torrent. The row keeps whether it is open and whether an
// episode's description shows; both live as long as the row.
Column {
    id: row

    property var item
    property string placeholderImage: ""
    property bool receivesExpandLast: false
    property bool expanded: false
    property bool showInfo: false
    property var playlistKeys: []
    // The title's identifier, for how far each episode and voice has been watched; none: not shown.
    property string movieId
    // The season of the list this row is in (an episode's map does not carry it): "" for none.
    property string listSeason

    signal play(string url, var voice, var season, var episode)
    signal torrent(string link)
    signal download(var voiceButton)
    signal addToPlaylist(var voiceButton)
    signal playDownload(string entryId)
    signal expandLast()

    readonly property var data_: item ?? ({})
    readonly property string kind: data_.kind ?? ""
    readonly property bool opens: kind === "season" || kind === "episode"
    readonly property var subItems: kind === "season" ? (data_.episodes ?? []) : kind === "episode" ? (data_.voices ?? []) : []
    // As DetailsViewModel::playlistKey makes it: season|episode|voice, "" for an absent part.
    function partText(value) { return value === undefined || value === null ? "" : String(value); }
    readonly property bool inPlaylist: kind === "voice"
        && (playlistKeys ?? []).indexOf(partText(data_.season) + "|" + partText(data_.episode) + "|"
                                        + partText(data_.voice)) >= 0
    // How far this part has been watched (PlaybackPositions.partProgress), read again at every
    // change of the positions; null when nothing is recorded. An episode row shows the latest of
    // its voices; a voice row exactly its own (a film's have no season or episode).
    readonly property var playback: {
        const positions = ZynApp.positions
        if (!positions || movieId.length === 0 || (kind !== "voice" && kind !== "episode"))
            return null
        positions.revision // read, so that every change runs this again
        const season = kind === "episode" ? listSeason : partText(data_.season)
        const episode = partText(data_.episode)
        const p = kind === "voice" ? positions.partProgress(movieId, season, episode, partText(data_.voice))
                                   : positions.partProgress(movieId, season, episode)
        return p && p.known ? p : null
    }
    readonly property bool finished: playback !== null && playback.finished === true
    readonly property string progressText: playback === null ? ""
        : finished ? "просмотрено"
        : playback.progress >= 0.01 ? "просмотрено " + Math.round(playback.progress * 100) + " %" : "просмотр начат"
    readonly property string description: (data_.description ?? "").trim()
    readonly property string imageSource: {
        const own = data_.image ?? "";
        return own.length > 0 ? own : placeholderImage;
    }
    // The text the row shows first, as the user reads it.
    readonly property string headline: {
        switch (kind) {
        case "season":
            return "Сезон №" + data_.season;
        case "episode":
            return (data_.title ?? "").length > 0 ? "Эпизод №" + data_.episode + ": " + data_.title
                                                 : "Эпизод №" + data_.episode;
        case "voice":
            return data_.voice ?? "Выбрать в процессе";
        case "trailer":
            return data_.season !== undefined ? data_.name + ". (Сезон " + data_.season + ")" : data_.name;
        case "torrent":
            return (data_.name ?? "").length > 0 ? data_.name : "Без имени";
        }
        return "";
    }
    // The lines under it: an episode's date (and description when asked), a torrent's facts.
    readonly property var details: {
        const out = [];
        if (kind === "episode") {
            if ((data_.date ?? "").length > 0)
                out.push(data_.date);
        } else if (kind === "torrent") {
            for (const key of ["format", "video", "audio", "size"])
                if ((data_[key] ?? "").length > 0)
                    out.push(data_[key]);
        }
        return out;
    }

    function toggleExpanded() {
        expanded = !expanded;
        if (expanded && receivesExpandLast)
            row.expandLast();
    }
    function activate() {
        switch (kind) {
        case "season":
        case "episode":
            toggleExpanded();
            break;
        case "voice":
            row.play(data_.pageUrl, data_.voice ?? null, data_.season ?? null, data_.episode ?? null);
            break;
        case "trailer":
            row.play(data_.url, null, null, null);
            break;
        case "torrent":
            row.torrent(data_.link);
            break;
        }
    }
    // Arrows walk the rows and their buttons as Tab does.
    function moveFocus(from, forward) {
        const next = from.nextItemInFocusChain(forward);
        if (next)
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason);
    }

    spacing: 8

    AppWideButton {
        id: button
        objectName: "movieUrlRow"
        width: row.width
        // Episodes carry a 64-high still, voices a 40-high button: every row of a kind stays as high.
        topPadding: row.kind === "episode" ? 8 : row.kind === "voice" ? 4 : 12
        bottomPadding: topPadding
        leftPadding: 12
        rightPadding: 8
        Accessible.name: row.headline
        Accessible.description: row.progressText
        onClicked: row.activate()
        onLongPressed: {
            if (row.kind === "episode")
                row.showInfo = !row.showInfo;
        }
        Keys.onDownPressed: row.moveFocus(button, true)
        Keys.onUpPressed: row.moveFocus(button, false)
        // The context-menu key stands in for a long press.
        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_Menu && row.kind === "episode") {
                row.showInfo = !row.showInfo;
                event.accepted = true;
            }
        }

        // What a tap does: open (turning when open) or play.
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            text: String.fromCodePoint(row.opens ? 0xe5cc : row.kind === "torrent" ? 0xe157 : 0xe037)
            size: 22
            opacity: 0.8
            rotation: row.opens && row.expanded ? 90 : 0
            Behavior on rotation { NumberAnimation { duration: 120 } }
        }

        Column {
            id: texts
            anchors.verticalCenter: parent.verticalCenter
            // The leading icon and the trailing controls, each with the row's spacing of 12.
            width: parent.width - 34 - (trailing.width > 0 ? trailing.width + 12 : 0)
            spacing: 2

            AppText {
                objectName: "movieUrlHeadline"
                width: parent.width
                text: row.headline
                textStyle: ZYNTheme.bodyLarge
                wrapMode: Text.Wrap
                maximumLineCount: row.kind === "episode" ? 2 : 1
                elide: Text.ElideRight
            }
            Repeater {
                model: row.details
                delegate: AppText {
                    required property string modelData
                    objectName: "movieUrlDetail"
                    width: texts.width
                    text: modelData
                    textStyle: ZYNTheme.bodySmall
                    opacity: 0.7
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            // How far it has been watched, just under its texts: it takes next to no height of its
            // own (a column leaves out what has none), so the texts stay where they are in every
            // row of a kind.
            Item {
                visible: row.playback !== null && !row.finished
                width: parent.width
                height: 1
                PlaybackBar {
                    objectName: "movieUrlProgress"
                    y: 2
                    width: Math.min(parent.width, 240)
                    height: 3
                    progress: row.playback !== null ? row.playback.progress : 0
                }
            }
            AppText {
                objectName: "movieUrlDescription"
                visible: row.kind === "episode" && row.showInfo
                width: parent.width
                text: row.description.length > 0 ? row.description : "Описание отсутвует"
                textStyle: ZYNTheme.bodySmall
                wrapMode: Text.Wrap
                opacity: 0.85
            }
        }

        Row {
            id: trailing
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            AppIconButton {
                id: infoButton
                objectName: "movieUrlInfo"
                anchors.verticalCenter: parent.verticalCenter
                visible: row.kind === "episode" && row.description.length > 0
                iconName: "info_outline"
                iconSize: 20
                tooltip: "Показать информацию"
                onClicked: row.showInfo = !row.showInfo
                Keys.onDownPressed: row.moveFocus(infoButton, true)
                Keys.onUpPressed: row.moveFocus(infoButton, false)
            }
            // Played from here (the watched mark), or watched to its end: the end says more, so
            // it takes the mark's place.
            AppIcon {
                objectName: "movieUrlWatched"
                anchors.verticalCenter: parent.verticalCenter
                visible: row.kind === "episode" && row.data_.isWatched === true && !row.finished
                name: "check"
                size: 22
                color: ZYNTheme.primary
            }
            Item {
                visible: row.finished
                width: 32
                height: 32
                anchors.verticalCenter: parent.verticalCenter
                FinishedMark {
                    objectName: "movieUrlFinished"
                    anchors.centerIn: parent
                    size: 22
                }
            }
            // The still: 64 high, cut to cover; a picture that fails keeps a narrow empty space.
            Item {
                objectName: "movieUrlImage"
                anchors.verticalCenter: parent.verticalCenter
                visible: row.kind === "episode" && row.imageSource.length > 0
                width: still.status === PosterPicture.Error ? 40 : 114
                height: 64
                Rectangle {
                    anchors.fill: parent
                    radius: ZYNTheme.shapeSmall
                    color: ZYNTheme.surfaceHighest
                    visible: still.status === PosterPicture.Loading || still.status === PosterPicture.Null
                }
                // Fixed size: it fetches again whenever its size changes.
                PosterPicture {
                    id: still
                    objectName: "movieUrlStill"
                    width: 114
                    height: 64
                    source: parent.visible ? row.imageSource : ""
                    radius: ZYNTheme.shapeSmall
                    visible: status === PosterPicture.Ready
                }
            }
            // The voice's download has finished: its file plays here, offline.
            AppTextButton {
                id: watchButton
                objectName: "movieUrlWatchDownload"
                anchors.verticalCenter: parent.verticalCenter
                visible: row.kind === "voice" && row.data_.downloadState === "downloaded"
                         && (row.data_.downloadId ?? "").length > 0
                label: "Смотреть"
                Accessible.role: Accessible.Button
                Accessible.description: "Скачанный файл, без интернета"
                onClicked: row.playDownload(row.data_.downloadId)
                Keys.onDownPressed: row.moveFocus(watchButton, true)
                Keys.onUpPressed: row.moveFocus(watchButton, false)
            }
            AppIconButton {
                id: playlistButton
                objectName: "movieUrlAddToPlaylist"
                anchors.verticalCenter: parent.verticalCenter
                visible: row.kind === "voice" && (row.data_.pageUrl ?? "").length > 0
                iconName: row.inPlaylist ? "playlist_add_check" : "playlist_add"
                iconColor: row.inPlaylist ? ZYNTheme.primary : ZYNTheme.onSurface
                tooltip: row.inPlaylist ? "Уже в плейлисте" : "Добавить в плейлист"
                Accessible.role: Accessible.Button
                onClicked: row.addToPlaylist(row.item)
                Keys.onDownPressed: row.moveFocus(playlistButton, true)
                Keys.onUpPressed: row.moveFocus(playlistButton, false)
            }
            // A voice without a name cannot be downloaded: its place stays, so the playlist
            // buttons of all the voices stand in one column.
            Item {
                visible: row.kind === "voice" && !downloadButton.visible
                width: 40
                height: 40
            }
            DownloadStateButton {
                id: downloadButton
                objectName: "movieUrlDownload"
                anchors.verticalCenter: parent.verticalCenter
                visible: row.kind === "voice" && row.data_.voice !== undefined
                downloadState: row.data_.downloadState ?? "available"
                progress: row.data_.downloadProgress ?? -1
                onClicked: row.download(row.item)
                Keys.onDownPressed: row.moveFocus(downloadButton, true)
                Keys.onUpPressed: row.moveFocus(downloadButton, false)
            }
        }
    }

    // The sub-items, indented. Loaded by address: a list inside its own row.
    Loader {
        id: nested
        objectName: "movieUrlNested"
        x: 24
        width: row.width - 24
        active: row.opens && row.expanded
        visible: active
        source: "MovieUrlsView.qml"
        onLoaded: {
            item.placeholderImage = Qt.binding(() => row.placeholderImage);
            item.playlistKeys = Qt.binding(() => row.playlistKeys);
            item.movieId = Qt.binding(() => row.movieId);
            item.listSeason = Qt.binding(() => row.kind === "season" ? row.partText(row.data_.season) : row.listSeason);
            item.receivesExpandLast = Qt.binding(() => row.receivesExpandLast);
            item.items = Qt.binding(() => row.subItems);
        }
    }
    Connections {
        target: nested.item
        function onPlay(url, voice, season, episode) { row.play(url, voice, season, episode); }
        function onTorrent(link) { row.torrent(link); }
        function onDownload(voiceButton) { row.download(voiceButton); }
        function onAddToPlaylist(voiceButton) { row.addToPlaylist(voiceButton); }
        function onPlayDownload(entryId) { row.playDownload(entryId); }
        function onExpandLast() { row.expandLast(); }
    }
}
