import QtQuick
import Zyn

// An icon of the bundled icon font, by name.
Text {
    property string name
    property real size: 24

    readonly property var codepoints: ({
        "add": 0xe145,
        "arrow_back": 0xe5c4,
        "audiotrack": 0xe3a1,
        "bookmark_border": 0xe867,
        "check": 0xe5ca,
        "close": 0xe5cd,
        "cloud_off": 0xe2c1,
        "collections": 0xe3b6,
        "delete": 0xe872,
        "download": 0xf090,
        "exit_to_app": 0xe879,
        "favorite": 0xe87d,
        "favorite_border": 0xe87e,
        "filter_list": 0xe152,
        "folder_open": 0xe2c8,
        "forward": 0xe154,
        "fullscreen": 0xe5d0,
        "fullscreen_exit": 0xe5d1,
        "help_outline": 0xe8fd,
        "history": 0xe889,
        "info_outline": 0xe88f,
        "list": 0xe896,
        "menu": 0xe5d2,
        "mic": 0xe029,
        "movie": 0xe02c,
        "notifications": 0xe7f4,
        "notifications_active": 0xe7f7,
        "notifications_none": 0xe7f5,
        "person": 0xe7fd,
        "pause": 0xe034,
        "play_arrow": 0xe037,
        "playlist_add": 0xe03b,
        "playlist_add_check": 0xe065,
        "playlist_play": 0xe05f,
        "remove": 0xe15b,
        "replay": 0xe042,
        "search": 0xe8b6,
        "settings": 0xe8b8,
        "skip_next": 0xe044,
        "star": 0xe838,
        "star_border": 0xe83a,
        "subtitles": 0xe048,
        "tv": 0xe333,
        "volume_off": 0xe04f,
        "volume_up": 0xe050
    })

    text: codepoints[name] !== undefined ? String.fromCodePoint(codepoints[name]) : ""
    font.family: ZYNTheme.iconFontFamily
    font.pixelSize: size
    color: ZYNTheme.onSurface
    width: size
    height: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    textFormat: Text.PlainText
}
