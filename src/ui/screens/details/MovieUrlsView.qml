import QtQuick
import Zyn

// One list of playable rows (seasons, episodes, voices, trailers or torrents), as made by
// MovieUrlsBuilder::toQml. Its height follows its rows: the details page scrolls as a whole.
//
// The rows are kept while the list keeps its shape (same kinds and keys in the same order), so a
// rebuilt list (a download's progress, a watched mark) leaves opened seasons and episodes open.
Item {
    id: view

    property var items: []
    // Shown for an episode without a still of its own; "" for none.
    property string placeholderImage: ""
    // Only the last row of a list that receives it reports expandLast(); a nested list receives it
    // when its row does.
    property bool receivesExpandLast: true
    // The voices already in the playlist (DetailsViewModel.playlistKeys).
    property var playlistKeys: []
    // The title's identifier: the rows show how far each part has been watched.
    property string movieId
    // The season these rows belong to (a season's episodes), "" for none.
    property string listSeason

    // A voice, trailer or episode page to play; voice, season and episode are null when absent.
    signal play(string url, var voice, var season, var episode)
    signal torrent(string link)
    // The voice row's map (its downloadState tells what the user asked for).
    signal download(var voiceButton)
    signal addToPlaylist(var voiceButton)
    // A voice's finished download, by its entry's id, to play in the application.
    signal playDownload(string entryId)
    // The last row was just opened: its new rows lie below the fold.
    signal expandLast()

    implicitWidth: 360
    implicitHeight: column.implicitHeight

    function _rowKey(item) {
        if (!item)
            return "";
        switch (item.kind) {
        case "season": return "s:" + item.season;
        case "episode": return "e:" + item.episode;
        case "voice": return "v:" + (item.voice ?? "");
        case "trailer": return "t:" + item.name + "|" + item.url;
        case "torrent": return "l:" + item.link;
        }
        return "?";
    }
    property var _shape: []
    function _updateShape() {
        const keys = (items ?? []).map(_rowKey);
        if (keys.join("\n") !== _shape.join("\n") || keys.length !== _shape.length)
            _shape = keys;
    }
    onItemsChanged: _updateShape()
    Component.onCompleted: _updateShape()

    Column {
        id: column
        width: view.width
        spacing: 8

        AppWideButton {
            objectName: "movieUrlRow"
            visible: view._shape.length === 0
            enabledFlag: false
            title: "Временно недоступно"
        }

        Repeater {
            model: view._shape
            delegate: MovieUrlItemView {
                required property int index
                width: column.width
                item: view.items[index]
                placeholderImage: view.placeholderImage
                playlistKeys: view.playlistKeys
                movieId: view.movieId
                listSeason: view.listSeason
                receivesExpandLast: view.receivesExpandLast && index === view._shape.length - 1
                onPlay: (url, voice, season, episode) => view.play(url, voice, season, episode)
                onTorrent: (link) => view.torrent(link)
                onDownload: (voiceButton) => view.download(voiceButton)
                onAddToPlaylist: (voiceButton) => view.addToPlaylist(voiceButton)
                onPlayDownload: (entryId) => view.playDownload(entryId)
                onExpandLast: view.expandLast()
            }
        }
    }
}
