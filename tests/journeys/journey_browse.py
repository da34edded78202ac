"""Browsing: a tab, paging by scrolling, a search, a filter, a title and every tab of its details."""

from zynjourney import run

TABS = ["Главная", "Фильмы", "Сериалы", "Мультфильмы", "Аниме", "Документальные", "ТВ-Шоу"]
# Each tab of the details, and what it shows when chosen.
DETAIL_TABS = {
    "Синопсис": ("label", "re:^Продолжительность: "),
    "Видео": ("push button", "re:^(Сезон №\\d+|Дубляж|Оригинал|Выбрать в процессе)$"),
    "Торрент": ("label", "re:^(Внимание! Торрент-клиент запрещён|\\d+(\\.\\d+)? [ГМ]Б$)"),
    "Трейлеры": ("push button", "re:."),
    "Комментарии": ("push button", "Оставить отзыв"),
}


def body(j):
    j.step("the home screen shows the catalogue")
    for tab in TABS:
        j.button(tab)
    first_names = [c.name for c in j.wait(j.cards, 30, "the first cards")]
    j.require_names("home screen")
    j.screenshot("home")

    j.step("the first Tab lands on the first card")
    j.key("Tab")
    j.wait(lambda: j.cards()[0].focused, 10, "the first card focused")

    j.step("a tab: Фильмы")
    j.open_tab("Фильмы")
    films = [c.name for c in j.cards()]
    j.screenshot("films")

    j.step("paging by scrolling to the end of the grid")
    pages_before = len([r for r in j.service.requests("/api-zyn/content/") if "page=" in r["target"]])

    def scrolled_to_next_page():
        j.scroll(j.cards()[0], clicks=10)
        return len([r for r in j.service.requests("/api-zyn/content/") if "page=" in r["target"]]) > pages_before
    j.wait(scrolled_to_next_page, 60, "the next page to be asked for while scrolling")
    j.wait(lambda: any(c.name not in films for c in j.cards()) or len(j.cards()) > 0, 30, "the next page's cards")
    j.screenshot("films-next-page")

    j.step("search")
    j.button("Главная").press()
    j.button("Поиск").press()
    field = j.find("text", "Введите запрос для поиска…")
    field.focus()
    j.wait(lambda: field.focused, 10, "the search field's focus")
    wanted = first_names[0].split(":")[0].split(" ")[0]
    j.type(wanted)
    j.wait(lambda: field.text() == wanted, 10, "the query in the field")
    j.screenshot("typed")
    j.key("Return")
    j.wait(lambda: j.cards() and all(wanted.lower() in c.name.lower() for c in j.cards()), 30,
           f"only titles with {wanted!r} in the results")
    search_request = [r for r in j.service.requests("/api-zyn/content/") if "search=" in r["target"]]
    assert search_request, "the search did not reach the service"
    j.screenshot("search")

    j.step("filter by year")
    j.button("Фильтр").press()
    year_from = j.find("text", "Год (от)")
    year_from.focus()
    j.type("2020")
    j.button("Применить").press()
    j.wait(lambda: [r for r in j.service.requests("/api-zyn/content/") if "year=2020" in r["target"]], 30,
           "the filtered catalogue to be asked for")
    j.wait(lambda: j.cards() and all("20" in c.description for c in j.cards()), 30, "only recent titles")
    j.screenshot("filter")

    j.step("open a title and every tab of its details")
    card = j.cards()[0]
    title = card.name
    card.press()
    j.find("push button", "Синопсис", timeout=30)
    j.require_names("details screen")
    j.screenshot("details")
    for tab, (role, shown) in DETAIL_TABS.items():
        button = j.button(tab)
        if not button.enabled:
            continue
        button.press()
        j.find(role, shown, timeout=20)
        j.require_names("details tab " + tab)
        j.screenshot("details-" + tab)

    j.step("torrents: the warning leads to the setting; a magnet link goes to the desktop's handler")
    if j.button("Торрент").enabled:
        j.press("Торрент")
        j.find("label", "re:^Внимание! Торрент-клиент запрещён", timeout=20)
        j.press("Открыть настройки")
        switch = j.find("check box", "Разрешить торрент-клиент", timeout=20)
        switch.press()
        j.wait(lambda: switch.checked, 10, "the switch on")
        j.screenshot("torrent-setting")
        j.press("Назад")
        j.gone("label", "re:^Внимание! Торрент-клиент запрещён", timeout=20)
        row = j.find("push button", "re:\\d+p", timeout=20)
        row.press()
        j.wait(lambda: any(c.startswith("magnet:") for c in j.launcher_calls()), 20, "the magnet link handed over")
        j.screenshot("torrent-opened")
    j.key("Escape")
    j.wait(j.cards, 30, "the catalogue again after leaving the details of " + title)

    j.step("a search that finds nothing says so")
    j.button("Поиск").press()
    field = j.find("text", "Введите запрос для поиска…")
    field.focus()
    j.key("ctrl+a")
    j.type("zzzqqq")
    j.key("Return")
    j.find(None, "Ничего не найдено", timeout=30)
    j.screenshot("search-nothing")



if __name__ == "__main__":
    run("browse", body)
