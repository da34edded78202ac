"""A finished download tells the desktop: its notification shows the title with "Смотреть" and
"Показать в папке"; the one shows the file in the file manager, the other the downloads screen."""

import os
import urllib.parse

from journey_download import save_as, sha256, wait_complete
from zynjourney import run


def body(j):
    expected = sha256(j.service.fetch(6, "/files/sample.mp4"))

    j.step("a voice's download, to the end")
    title = j.open_playable()
    j.find("push button", "Дубляж", timeout=30)
    j.press("Скачать")
    path = save_as(j, "Уведомление.mp4")
    wait_complete(j, path, expected)

    j.step("the desktop is told, with the title and both actions")
    j.wait(lambda: j.notifications(), 30, "a notification")
    notes = j.notifications()
    assert len(notes) == 1, notes
    note = notes[0]
    assert note["app_name"] == "ZYN" and note["summary"] == title, note
    assert note["body"] == "Загрузка завершена · Уведомление.mp4", note
    assert note["actions"] == ["watch", "Смотреть", "reveal", "Показать в папке"], note
    assert note["hints"].get("category") == "transfer.complete", note
    j.screenshot("notified")

    j.step("\"Показать в папке\": the file in the file manager")
    before = len(j.revealer_calls())
    j.press_notification(note["id"], "reveal")
    j.wait(lambda: len(j.revealer_calls()) > before, 20, "the file manager to be asked")
    call = j.revealer_calls()[-1]
    assert call["method"] == "ShowItems" and len(call["uris"]) == 1, call
    assert urllib.parse.unquote(call["uris"][0]) == "file://" + path, call

    j.step("\"Смотреть\": the file plays in the local player")
    j.press_notification(note["id"], "watch")
    j.find("animation", "Видео", timeout=30)
    j.screenshot("watching")
    assert os.path.isfile(path)
    assert len(j.notifications()) == 1, j.notifications()


if __name__ == "__main__":
    run("notify", body)
