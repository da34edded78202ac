"""Downloading through the desktop's save dialog: from a voice and from the player page's own link;
the file arrives whole, is listed, shown in the file manager and deleted to the trash; a cancelled
dialog starts nothing. A slow download is paused on its card with its part kept and resumed with a
Range request; quitting while it runs asks first ("Загрузки будут приостановлены"), and at the next
start it goes on by itself and arrives whole."""

import glob
import hashlib
import json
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


def listed(j, path):
    """The application's own record of the download to `path`, as its list file holds it."""
    for name in glob.glob(os.path.join(j.home, ".local", "share", "**", "downloads.json"), recursive=True):
        with open(name) as f:
            for entry in json.load(f):
                if entry.get("savePath") == path:
                    return entry
    return None


def part_size(path):
    return os.path.getsize(path + ".part") if os.path.exists(path + ".part") else -1


def ranges_asked(j):
    """The Range headers of the file requests that reached the download host, in order."""
    return [next((v for k, v in r["headers"].items() if k.lower() == "range"), None)
            for r in j.service.requests("/download.php", "downloads")]


def card_of(j, title, voice):
    return j.wait(lambda: next((c for c in j.find_all("push button", title) if voice in c.description), None), 30,
                  f"the card of {voice}")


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

    j.step("a slow download: paused on its card, its part kept")
    # The first answer and the resumed one come slowly; the one after the restart at full speed.
    j.service.admin("POST", "/_admin/faults", {"path": "/download.php", "host": "downloads",
                                               "trickleBytesPerSecond": 10000, "times": 2})
    j.press("Открыть фильм", root=card_of(j, title, "player-"))
    j.find("push button", "Оценить", timeout=30)
    j.press("Видео")
    row = j.find("push button", "Оригинал", timeout=30)
    next(n for n in row.children() if n.name == "Скачать").press()
    slow = save_as(j, "Медленный.mp4")
    j.press("Назад")
    card = card_of(j, title, "Оригинал")
    j.wait(lambda: part_size(slow) > 30000, 30, "the first bytes of the slow download")
    j.press("Пауза", root=card)
    j.wait(lambda: "Приостановлено" in card_of(j, title, "Оригинал").description, 20, "the card to say paused")
    # Once its transfer has let go of the part file, the record holds what the file holds.
    j.wait(lambda: (listed(j, slow) or {}).get("status") == "paused"
           and listed(j, slow)["bytesReceived"] == part_size(slow), 20, "the paused count on record")
    kept = part_size(slow)
    assert 0 < kept < len(j.service.fetch(6, "/files/sample.mp4")), kept
    assert not os.path.exists(slow), "a paused download left a final file"
    j.screenshot("paused")

    j.step("resumed from its card: the rest is asked for with Range")
    j.press("Продолжить", root=card_of(j, title, "Оригинал"))
    j.wait(lambda: f"bytes={kept}-" in ranges_asked(j), 30, f"a request for the bytes from {kept}")
    j.wait(lambda: part_size(slow) > kept + 10000, 30, "the resumed bytes to arrive")

    j.step("quitting while it runs asks first; \"Отмена\" stays")
    j.key("alt+F4")
    j.find("push button", "Выйти", timeout=20)
    assert any(t.startswith("Загрузки будут приостановлены") for t in j.texts()), j.texts()
    j.screenshot("quit-question")
    j.press("Отмена")
    j.gone("push button", "Выйти")
    assert j.app.poll() is None, "the application quit on \"Отмена\""
    going = part_size(slow)
    j.wait(lambda: part_size(slow) > going, 30, "the download to go on")

    j.step("\"Выйти\": the application ends with the download stopped and recorded")
    j.key("alt+F4")
    j.press("Выйти", timeout=20)
    j.wait(lambda: j.app.poll() is not None, 30, "the application to end")
    assert j.app.returncode == 0, j.app.returncode
    stopped = part_size(slow)
    record = listed(j, slow)
    assert record["status"] == "downloading" and record["bytesReceived"] == stopped, (record, stopped)
    assert not os.path.exists(slow)

    j.step("the next start goes on with it by itself, and it arrives whole")
    j.start_app()
    wait_complete(j, slow, expected)
    assert ranges_asked(j)[-1] == f"bytes={stopped}-", ranges_asked(j)
    assert not os.path.exists(slow + ".part"), "the part file stayed"
    j.drawer("Загрузки")
    j.wait(lambda: "Готово" in card_of(j, title, "Оригинал").description, 30, "the card to say done")
    j.screenshot("resumed-after-restart")


if __name__ == "__main__":
    run("download", body)
