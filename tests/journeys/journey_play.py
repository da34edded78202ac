"""Playing a voice: the player page plays, keys reach it (mute, full screen), full screen and back; a
player page that fails once comes back with "Повторить"."""

from zynjourney import Mpris, run


def body(j):
    j.step("a film's voices")
    title = j.open_playable()
    voice = j.find("push button", "Дубляж", timeout=30)
    j.require_names("voices")
    j.screenshot("voices")

    j.step("play the voice: the page's video plays")
    # As a keyboard user: the row takes the focus, Return plays it.
    voice.focus()
    j.wait(lambda: voice.focused, 10, "the voice row focused")
    j.key("Return")
    page = j.find("document web", "re:плеер$", timeout=60)
    video = j.find("animation", root=page, timeout=30)
    j.find("push button", "Назад")
    j.require_names("player")
    assert j.moving(video, within=20), "the video does not play"
    j.screenshot("player")

    j.step("keys: Space pauses and plays again")
    j.key("space")
    j.wait(lambda: j.still(video), 10, "the video to pause on Space")
    j.screenshot("paused")
    j.key("space")
    assert j.moving(video), "the video does not play again after Space"

    j.step("keys: M mutes and unmutes (the desktop's volume says so), F puts the window in full screen and back")
    mpris = Mpris()
    j.wait(lambda: mpris.present() and mpris.volume() > 0, 30, "the player heard on the bus")
    heard = mpris.volume()
    j.key("m")
    j.wait(lambda: mpris.volume() == 0, 10, "the volume at 0 on M")
    j.key("m")
    j.wait(lambda: mpris.volume() == heard, 10, "the volume back on M")
    j.key("f")
    j.wait(lambda: "FULLSCREEN" in j.window_states(), 20, "the window in full screen on F")
    assert j.moving(j.find("animation", root=j.find("document web", "re:плеер$"))), "no video in full screen"
    j.key("f")
    j.wait(lambda: "FULLSCREEN" not in j.window_states(), 20, "the window out of full screen on F")
    j.find("push button", "Назад")

    j.step("the page's own full screen puts the window in full screen; Escape leaves it")
    # The page's controls have no press action in the engine's tree: a person clicks them.
    j.click_in_page(j.find("push button", "На весь экран", root=page), page)
    j.wait(lambda: "FULLSCREEN" in j.window_states(), 20, "the window in full screen")
    j.screenshot("fullscreen")
    assert j.moving(j.find("animation", root=j.find("document web", "re:плеер$"))), "no video in full screen"
    j.key("Escape")
    j.wait(lambda: "FULLSCREEN" not in j.window_states(), 20, "the window out of full screen")
    j.find("push button", "Назад")

    j.step("back: Escape leaves the player for the voices, and the keyboard is back on the voice")
    j.key("Escape")
    j.wait(lambda: j.find("push button", "Дубляж", timeout=30).focused, 20, "the voice row focused again")
    j.gone("document web", "re:плеер$")
    j.screenshot("back")

    j.step("the player page fails once: the player says what happened, and Повторить brings it back")
    j.service.admin("POST", "/_admin/faults", {"path": "/embed/", "host": "video-host", "status": 503, "times": 1})
    j.key("Return")
    j.find("label", "Сервер временно недоступен (ошибка 503)", timeout=60)
    j.require_names("the failed player")
    j.screenshot("player-failed")
    j.press("Повторить")
    page = j.find("document web", "re:плеер$", timeout=60)
    assert j.moving(j.find("animation", root=page, timeout=30), within=20), "the video does not play after Повторить"
    j.gone("push button", "Повторить")
    j.screenshot("player-retried")
    j.key("Escape")
    j.wait(lambda: j.find("push button", "Дубляж", timeout=30).focused, 20, "the voice row focused again")
    print(f"played {title!r}")


if __name__ == "__main__":
    run("play", body)
