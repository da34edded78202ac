"""Signing in with each demo account, then a title in every list: bookmarks, history,
subscriptions and the playlist."""

import re

from zynjourney import run

ACCOUNTS = [("regular", "Иван Обычный"), ("vip", "Гость VIP"), ("premium", "Анна Премиум")]


def open_drawer_entry(j, entry):
    j.press("Назад") if j.find_all("push button", "Назад") else None
    j.press("Меню")
    j.press(entry)


def body(j):
    j.step("sign in with each demo key")
    j.press("Меню")
    j.press("Настройки")
    for key, name in ACCOUNTS:
        j.sign_in(key, name)
        j.screenshot("signed-in-" + key)
        if key != "premium":
            j.press("Выйти")
            j.find("push button", "Войти", timeout=30)
    j.require_names("profile")
    j.press("Назад")

    j.step("a title: bookmarked, subscribed, played")
    title = j.open_playable()
    j.press("Добавить в закладки")
    j.press("Буду смотреть", root=j.find("dialog"))
    j.gone("dialog")
    j.press("Подписаться")
    j.find("push button", "re:^Отписаться", timeout=20)
    j.screenshot("bookmarked-subscribed")
    j.press("Дубляж")
    page = j.find("document web", "re:плеер$", timeout=60)
    j.moving(j.find("animation", root=page), within=20)
    j.key("Escape")
    j.find("push button", "Дубляж", timeout=30)
    j.press("Добавить в плейлист", root=j.find("push button", "Оригинал"))
    j.press("Назад")

    j.step("the title in each list")
    for entry in ("Закладки", "История", "Подписки", "Плейлист"):
        open_drawer_entry(j, entry)
        if entry == "Закладки":
            j.press("Буду смотреть")
        j.find(None, "re:^" + re.escape(title) + "$", timeout=30)
        j.require_names(entry)
        j.screenshot("list-" + entry)

    j.step("the playlist plays its entry")
    j.press(title)
    page = j.find("document web", "re:плеер$", timeout=60)
    assert j.moving(j.find("animation", root=page), within=20), "the playlist entry does not play"
    j.key("Escape")
    j.find("push button", title, timeout=30)

if __name__ == "__main__":
    run("account", body)
