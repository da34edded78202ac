"""Live TV: a channel plays, rewinding shifts it, a past programme plays from the guide, the next
channel, a pause that stops the picture, PageDown and Backspace between channels, and back to the
channel list; opened again, the list opens on the tab watched last."""

import re

from zynjourney import run


def status(j):
    return j.find("push button", "re:^(Онлайн|-?[0-9:]+|Пауза: .*|Нет сигнала|Переподключение…)$", timeout=20)


def shown_video(j):
    return j.find("animation", root=j.find("document web", timeout=60), timeout=30)


def body(j):
    j.step("without an account, a channel says why it does not open; Escape closes the question")
    j.drawer("ТВ-Каналы")
    j.press("Первый демо", timeout=30)
    message = j.find("dialog", timeout=20)
    j.find("label", "re:необходимо войти в свой аккаунт", root=message)
    j.key("Escape")
    j.gone("dialog")
    j.press("Меню")
    j.press("Настройки")

    j.step("sign in (TV needs an account) and open a channel")
    j.sign_in("premium", "Анна Премиум")
    j.press("Назад")
    j.drawer("ТВ-Каналы")
    j.require_names("TV channels")
    j.press("Первый демо", timeout=30)
    title = j.find("label", "re:^Первый демо — ", timeout=30)
    assert j.moving(shown_video(j), within=30), "the channel does not play"
    assert status(j).name == "Онлайн", status(j).name
    j.require_names("TV player")
    j.screenshot("live")

    j.step("rewind by 20 seconds with the Left key")
    j.key("Left")
    j.wait(lambda: re.match(r"^-00:[2-3][0-9]$", status(j).name), 20, "the status to show the shift")
    assert j.moving(shown_video(j), within=30), "the shifted stream does not play"
    j.screenshot("rewound")

    j.step("a past programme from the guide")
    past = [n for n in j.find_all("push button") if re.match(r"^\d\d:\d\d – \d\d:\d\d$", n.description)]
    assert len(past) >= 2, "no past programme to choose in the guide"
    chosen = past[-2]
    chosen.press()
    j.wait(lambda: re.match(r"^-\d+:\d\d:\d\d$", status(j).name), 20, "a shift of more than an hour")
    assert j.moving(shown_video(j), within=30), "the past programme does not play"
    j.screenshot("past-programme")

    j.step("the next channel")
    before = title.name
    j.press("Следующий канал")
    j.wait(lambda: j.find("label", "re: — ").name.split(" — ")[0] != before.split(" — ")[0], 30,
           "another channel's title")
    assert j.moving(shown_video(j), within=30), "the next channel does not play"
    j.screenshot("next-channel")

    j.step("Space pauses the picture; Space again plays it on")
    j.key("space")
    j.find("push button", "Продолжить", timeout=10)
    # The page's video has stopped once the desktop's player says so; the picture stands still.
    j.wait(lambda: j.still(shown_video(j)), 10, "the paused picture to stand still")
    j.screenshot("paused")
    j.key("space")
    j.find("push button", "Пауза", timeout=10)
    assert j.moving(shown_video(j), within=30), "the channel does not play on after the pause"

    j.step("PageDown back to the channel before; Backspace to the one watched before that")
    first = before.split(" — ")[0]
    second = j.find("label", "re: — ").name.split(" — ")[0]
    j.key("Next")
    j.wait(lambda: j.find("label", "re: — ").name.split(" — ")[0] == first, 30, "the channel before")
    assert j.moving(shown_video(j), within=30), "the channel PageDown switched to does not play"
    j.key("BackSpace")
    j.wait(lambda: j.find("label", "re: — ").name.split(" — ")[0] == second, 30, "the channel watched before")
    assert j.moving(shown_video(j), within=30), "the channel Backspace went back to does not play"
    j.screenshot("back-to-the-channel-before")

    j.step("back to the channels")
    j.press("Назад")
    j.find("push button", "Первый демо", timeout=30)
    j.gone("document web")

    j.step("a channel of another tab; the channels, opened again from the menu, open on its tab")
    j.press("Спорт и кино")
    j.press("Футбол", timeout=30)
    j.find("label", "re:^Футбол", timeout=30)
    j.press("Назад")
    j.gone("document web")
    j.drawer("Видео")
    j.gone("push button", "Футбол")
    j.drawer("ТВ-Каналы")
    j.find("push button", "Футбол", timeout=30)
    assert not j.find_all("push button", "Первый демо"), "the channels opened on the first tab"
    j.screenshot("reopened-on-last-tab")


if __name__ == "__main__":
    run("tv", body)
