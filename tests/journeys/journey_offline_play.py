"""Downloads as the library for the train: a voice downloaded through the desktop's save dialog,
the service goes away, and the voice's "Смотреть" plays the file inside the application: the
picture and its time move, the desktop's media controls see it playing, and Escape goes back."""

import re

from journey_download import save_as, sha256, wait_complete
from zynjourney import Mpris, run

CLOCK = re.compile(r"^(\d+):(\d\d) / (\d+):(\d\d)$")


def clock(j):
    """The player's time line ("0:03 / 0:08") as it reads now; None while the controls are away."""
    shown = [n.name for n in j.find_all(None, r"re:^\d+:\d\d / \d+:\d\d$")]
    if not shown:
        return None
    m, s = CLOCK.match(shown[0]).group(1, 2)
    return int(m) * 60 + int(s)


def body(j):
    expected = sha256(j.service.fetch(6, "/files/sample.mp4"))

    j.step("a voice downloaded through the save dialog")
    j.open_playable()
    j.find("push button", "Дубляж", timeout=30)
    j.press("Скачать")
    path = save_as(j, "В дорогу.mp4")
    wait_complete(j, path, expected)

    j.step("the network goes; the downloaded voice offers to watch it")
    j.service.stop()
    watch = j.find("push button", "Смотреть", timeout=30)
    j.require_names("details with a downloaded voice")
    j.screenshot("watch-offered")
    watch.press()

    j.step("the file plays in the application: the picture and its time move")
    video = j.find("animation", "Видео", timeout=30)
    assert j.moving(video, within=20), "the file does not play"
    j.hover(video)
    first = j.wait(lambda: clock(j), 10, "the time under the picture")
    j.wait(lambda: (clock(j) or 0) > first, 10, "the time to move on")
    j.require_names("local player")
    j.screenshot("playing-offline")
    mpris = Mpris()
    j.wait(lambda: mpris.present() and mpris.status() == "Playing", 20, "the desktop's controls to see it playing")
    heard = mpris.position()
    j.wait(lambda: mpris.position() > heard, 10, "the desktop's position to move")

    j.step("Escape goes back to the title")
    j.key("Escape")
    j.gone("animation", "Видео")
    j.find("push button", "Дубляж", timeout=20)
    j.screenshot("back")


if __name__ == "__main__":
    run("offline_play", body)
