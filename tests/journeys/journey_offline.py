"""The service goes away while the application runs and comes back: the screens on show recover
by themselves, without a restart."""

import re

from zynjourney import run


def body(j):
    j.step("the catalogue, then the service stops and another tab fails")
    j.wait(j.cards, 30, "the first cards")
    j.service.stop()
    j.press("Сериалы")
    j.find("push button", "Повторить", timeout=60)
    j.require_names("failed catalogue")
    j.screenshot("catalogue-failed")

    j.step("the service comes back: the tab fills by itself")
    j.service.start()
    j.wait(lambda: j.cards() and not j.find_all("push button", "Повторить"), 60, "the series without a press")
    j.screenshot("catalogue-recovered")

    j.step("live TV while the service stops and comes back")
    j.drawer("Настройки")
    j.sign_in("premium", "Анна Премиум")
    j.press("Назад")
    j.drawer("ТВ-Каналы")
    j.press("Первый демо", timeout=30)
    video = j.find("animation", root=j.find("document web", timeout=60), timeout=30)
    assert j.moving(video, within=30), "the channel does not play"
    j.service.stop()
    # Said on the status line while the controls show, over the picture once they have gone.
    j.wait(lambda: j.find_all(None, "re:^(Нет сигнала|Переподключение…)$"), 60, "the lost signal said")
    j.screenshot("tv-no-signal")
    j.service.start()

    # The controls go by themselves after a while: called up (I, which loads nothing), they say
    # when it is live again.
    def live_said():
        j.key("i")
        return j.find_all("push button", "Онлайн")

    j.wait(live_said, 90, "the channel back on air by itself")
    video = j.find("animation", root=j.find("document web", timeout=60), timeout=30)
    assert j.moving(video, within=30), "the channel does not play again"
    j.screenshot("tv-recovered")


if __name__ == "__main__":
    run("offline", body)
