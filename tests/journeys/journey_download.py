"""Downloading through the desktop's save dialog: from a voice and from the player page's own link;
the file arrives whole, is listed, shown in the file manager and deleted to the trash; a cancelled
dialog starts nothing."""

import hashlib
import os
import urllib.parse

from zynjourney import run


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def save_as(j, name):
    """Answers the save dialog: a new file name, then its button."""
    dialog = j.find("dialog", "Сохранить файл", timeout=30)
    field = j.find("text", "Имя файла:", root=dialog)
    # The dialog fills the name in once it has listed its folder: replace that, as a person would.
    j.wait(lambda: field.text().endswith(".mp4"), 20, "the suggested file name")
    assert j.find("combo box", root=dialog).name == j.downloads, "the dialog does not open in the downloads folder"
    field.focus()
    j.key("ctrl+a")
    j.type(name)
    j.wait(lambda: field.text() == name, 10, "the typed file name")
    j.screenshot("save-dialog")
    j.press("Скачать", root=dialog)
    j.gone("dialog", "Сохранить файл")
    return os.path.join(j.downloads, name)


def wait_complete(j, path, expected):
    j.wait(lambda: os.path.exists(path) and sha256(open(path, "rb").read()) == expected, 60,
           f"{path} to arrive whole")


def body(j):
    expected = sha256(j.service.fetch(6, "/files/sample.mp4"))

    j.step("a voice's download button: the save dialog, in the downloads folder")
    title = j.open_playable()
    j.find("push button", "Дубляж", timeout=30)
    j.press("Скачать")
    path = save_as(j, "Фильм (дубляж).mp4")
    wait_complete(j, path, expected)
    assert not os.path.exists(path + ".part"), "the part file stayed"

    j.step("cancelling the dialog starts nothing")
    row = j.find("push button", "Оригинал")
    download = next(n for n in row.children() if n.name == "Скачать")
    download.press()
    dialog = j.find("dialog", "Сохранить файл", timeout=30)
    j.press("Отмена", root=dialog)
    j.gone("dialog", "Сохранить файл")
    assert sorted(os.listdir(j.downloads)) == [os.path.basename(path)], os.listdir(j.downloads)

    j.step("the player page's own download link")
    j.press("Дубляж")
    page = j.find("document web", "re:плеер$", timeout=60)
    j.click_in_page(j.find("link", "Скачать", root=page), page)
    from_page = save_as(j, "Со страницы.mp4")
    wait_complete(j, from_page, expected)
    j.find("document web", "re:плеер$")
    j.key("Escape")
    j.find("push button", "Дубляж", timeout=30)

    j.step("the downloads screen lists both, completed")
    j.press("Назад")
    j.press("Меню")
    j.press("Загрузки")
    j.find("push button", title, timeout=30)
    j.wait(lambda: len([c for c in j.find_all("push button", title) if "Готово" in c.description]) == 2, 30,
           "both downloads listed as done")
    j.require_names("downloads screen")
    j.screenshot("downloads")

    j.step("shown in the file manager, then deleted to the trash")
    card = next(c for c in j.find_all("push button", title) if "Дубляж" in c.description)
    j.press("Показать в папке", root=card)
    j.wait(lambda: j.revealer_calls(), 20, "the file manager to be asked")
    call = j.revealer_calls()[-1]
    # One file, as a percent-encoded URI (a raw space or letter is no URI a file manager must read).
    assert call["method"] == "ShowItems" and len(call["uris"]) == 1, call
    assert " " not in call["uris"][0] and urllib.parse.unquote(call["uris"][0]) == "file://" + path, call
    j.press("Удалить", root=card)
    trash = os.path.join(j.home, ".local", "share", "Trash", "files")
    j.wait(lambda: os.path.isdir(trash) and os.listdir(trash) == [os.path.basename(path)], 20, "the file in the trash")
    assert os.listdir(j.downloads) == [os.path.basename(from_page)], os.listdir(j.downloads)
    j.wait(lambda: len(j.find_all("push button", title)) == 1, 20, "one download left on the list")
    j.screenshot("deleted")


if __name__ == "__main__":
    run("download", body)
