"""Playback positions: a voice played for a while is offered to continue where it was left, and
resumes there; "С начала" plays it from the start. The desktop's media controls (MPRIS) see the
position move and move the page's video."""

import re

from zynjourney import Mpris, run

VOICE = "Дубляж"
OFFER = re.compile(r"^Продолжить с (\d+):(\d\d)$")


def player(j):
    page = j.find("document web", "re:плеер$", timeout=60)
    return page, j.find("animation", root=page, timeout=30)


def play_voice(j):
    """The voice row, as a keyboard user plays it: focused, then Return."""
    voice = j.find("push button", VOICE, timeout=30)
    voice.focus()
    j.wait(lambda: voice.focused, 10, "the voice row focused")
    j.key("Return")


def leave(j):
    j.key("Escape")
    j.wait(lambda: j.find("push button", VOICE, timeout=30).focused, 30, "the voice row focused again")
    j.gone("document web", "re:плеер$")


def offered(j):
    """The offer's default button and the second of the resume time it names."""
    button = j.find("push button", "re:" + OFFER.pattern, timeout=60)
    minutes, seconds = OFFER.match(button.name).groups()
    j.find("push button", "С начала")
    return button, int(minutes) * 60 + int(seconds)


def row(j):
    return j.find("list", "Продолжить просмотр", timeout=30)


def row_titles(j):
    cards = [n for n in j.find_all("push button", root=row(j)) if n.description]
    return [c.name for c in sorted(cards, key=lambda n: n.extents()[0])]


def row_card(j, title):
    return j.wait(lambda: next((n for n in j.find_all("push button", title, root=row(j)) if n.description), None),
                  30, f"{title!r} in the row")


def body(j):
    mpris = Mpris()

    j.step("play a voice: the desktop's controls see the film, its length and its position moving")
    title = j.open_playable()
    play_voice(j)
    page, video = player(j)
    assert j.moving(video, within=30), "the video does not play"
    j.wait(lambda: mpris.present() and mpris.can_seek(), 60, "a seekable player on the bus")
    length = mpris.length()
    assert length and abs(length - 600) < 1, f"the length on the bus: {length}"
    first = mpris.position()
    j.wait(lambda: mpris.position() > first + 2, 30, "the position to move on")

    j.step("the desktop sets the position to 2:00: the page's video goes there and plays on")
    mpris.set_position(120)
    j.wait(lambda: 120 <= mpris.position() < 140, 30, "the position at 2:00")
    # The position on the bus follows the page's own at every poll: still past 2:00 a few seconds
    # later, the page's video went there and plays on.
    j.wait(lambda: mpris.position() >= 125, 60, "the video to play on past 2:05")
    assert mpris.position() < 150, mpris.position()
    assert j.moving(video, within=20), "the video does not play after the seek"
    j.screenshot("played-to-2-05")
    left_at = mpris.position()

    j.step("leave, and play the voice again: the offer to continue shows over the held video")
    leave(j)
    # The desktop's player goes with the screen.
    j.wait(lambda: not mpris.present(), 30, "the player off the bus")
    play_voice(j)
    button, saved = offered(j)
    assert 120 <= saved <= left_at + 1, f"offered {saved} s, left at {left_at:.1f} s"
    j.require_names("the offer")
    page, video = player(j)
    # The default has the keyboard, also once the page has loaded under it.
    j.wait(lambda: j.find("push button", "re:" + OFFER.pattern).focused, 30, "the offer's default focused")
    assert j.still(video, over=2), "the video runs under the offer"
    j.screenshot("offer")

    j.step("Return takes the default: the video resumes within 5 s of where it was left")
    j.key("Return")
    j.gone("push button", "re:" + OFFER.pattern, timeout=30)
    j.wait(lambda: mpris.present() and mpris.position() > 60, 60, "the position to jump to the saved one")
    resumed = mpris.position()
    assert abs(resumed - saved) <= 5, f"resumed at {resumed:.1f} s, saved {saved} s"
    assert j.moving(video, within=20), "the video does not play after resuming"
    # Still there at the next polls: the page's own video is there.
    j.wait(lambda: mpris.position() >= saved + 3, 60, "the video to play on from the saved position")
    assert mpris.position() < saved + 30, mpris.position()
    j.screenshot("resumed")

    j.step("Seek from the desktop moves the page's video by a minute")
    before = mpris.position()
    mpris.seek(60)
    j.wait(lambda: before + 58 <= mpris.position() < before + 75, 30, "the position a minute on")
    j.wait(lambda: mpris.position() >= before + 63, 60, "the video to play on a minute later")
    last = mpris.position()
    leave(j)

    j.step("play the voice again and choose «С начала»: the video plays from the start")
    play_voice(j)
    offered(j)
    j.press("С начала")
    j.gone("push button", "re:" + OFFER.pattern, timeout=30)
    page, video = player(j)
    assert j.moving(video, within=20), "the video does not play from the start"
    j.wait(lambda: mpris.present() and mpris.can_seek() and mpris.position() < 20, 60, "the position near 0:00")
    j.wait(lambda: mpris.position() > 1, 30, "the video to play on from the start")
    assert mpris.position() < 30, mpris.position()
    j.screenshot("from-the-start")
    leave(j)
    # Left within its first 30 s: the place worth returning to stays the one before.

    j.step("the home screen's first tab starts with «Продолжить просмотр»: the film, its place and its bar")
    j.press("Назад")
    j.open_tab("Главная")
    card = row_card(j, title)
    assert "просмотрено" in card.description, card.description
    minutes, seconds = re.search(r"с (\d+):(\d\d)", card.description).groups()
    shown = int(minutes) * 60 + int(seconds)
    assert abs(shown - last) <= 10, f"the row says {shown} s, left at about {last:.0f} s"
    j.require_names("the home screen with its row")
    j.screenshot("home-row")

    j.step("the row's card resumes at once, with no offer")
    card.press()
    page, video = player(j)
    j.wait(lambda: mpris.present() and mpris.can_seek() and mpris.position() > 60, 60, "the position at the saved one")
    assert abs(mpris.position() - shown) <= 5, f"resumed at {mpris.position():.1f} s, the row said {shown} s"
    assert not j.find_all("push button", "re:" + OFFER.pattern), "the row's card asked again"
    assert j.moving(video, within=20), "the video does not play from the row"
    j.key("Escape")
    j.gone("document web", "re:плеер$")

    j.step("an episode watched to its end: the row moves the series on to the next episode")
    series = j.open_playable("Сериалы")
    j.press("re:^Сезон №1$")
    j.press("re:^Эпизод №1(:|$)")
    j.press("Выбрать в процессе")
    page, video = player(j)
    j.wait(lambda: mpris.present() and mpris.can_seek(), 60, "a seekable episode on the bus")
    # Into its last 5 %: the episode counts as watched to its end.
    mpris.set_position(mpris.length() - 20)
    j.wait(lambda: mpris.position() >= mpris.length() - 22, 30, "the position near the end")
    j.key("Escape")
    j.gone("document web", "re:плеер$")
    j.press("Назад")
    j.open_tab("Главная")
    card = row_card(j, series)
    assert re.search(r"С1 · Э2 · с начала", card.description), card.description
    # Newest first: the series ahead of the film.
    assert row_titles(j)[:2] == [series, title], row_titles(j)
    j.screenshot("home-row-next-episode")
    card.press()
    page, video = player(j)
    j.wait(lambda: mpris.present() and mpris.can_seek(), 60, "the next episode on the bus")
    assert mpris.position() < 20, f"the next episode starts at {mpris.position():.1f} s"
    assert not j.find_all("push button", "re:" + OFFER.pattern), "the next episode asked to continue"
    j.key("Escape")
    j.gone("document web", "re:плеер$")
    print(f"resumed {title!r} at {resumed:.1f} s (saved {saved} s); {series!r} went on to episode 2")


if __name__ == "__main__":
    run("resume", body)
