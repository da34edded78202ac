"""Updating: the about screen finds a newer version, it is downloaded, checked and installed, and
the new version is the one that runs, from the installed folder."""

import json
import os
import re
import shutil
import subprocess

from zynjourney import run


def this_version(j):
    """This build's version name and code, as it prints them."""
    out = subprocess.run([os.path.join(j.build_dir, "bin", "zyn"), "--version"], check=True, capture_output=True,
                         text=True).stdout.strip()
    name, code = re.match(r"^(\S+) \((\d+)\)$", out).groups()
    return name, int(code)


def build_package(j, name, code):
    """A signed package of this build, made with the package builder, as a release would be."""
    tool = os.path.join(j.build_dir, "bin", "zyn-make-package")
    secret = os.path.join(j.workdir, "publisher.key")
    public = subprocess.run([tool, "keygen", "--secret-key", secret], check=True, capture_output=True,
                            text=True).stdout.strip()
    release = os.path.join(j.workdir, "release")
    os.makedirs(release)
    shutil.copy2(os.path.join(j.build_dir, "bin", "zyn"), os.path.join(release, "zyn.exe"))
    shutil.copy2(os.path.join(j.build_dir, "bin", "ZYNApplyUpdate.exe"), os.path.join(release, "ZYNApplyUpdate.exe"))
    package = os.path.join(j.workdir, "ZYN_update.exe")
    subprocess.run([tool, "build", "--input", release, "--output", package, "--stamp", f"{name} ({code})",
                    "--sign-key", secret, "--version-code", str(code)], check=True, capture_output=True)
    return public, package




def body(j):
    new_name, new_code = j.new_version
    j.step("the about screen of the running version")
    j.drawer("О приложении")
    j.find("label", f"Версия приложения: 2.5.0 ({new_code - 1})", timeout=20)
    j.screenshot("about-old")

    j.step("a newer version is offered")
    j.service.admin("POST", "/_admin/update", {"version": new_code, "changelog": "Исправления и улучшения",
                                                "package": j.package})
    j.press("Проверить обновления")
    dialog = j.find("dialog", timeout=30)
    j.find("label", "Доступно обновление!", root=dialog)
    j.find("label", f"Новая версия: {new_code}", root=dialog)
    j.screenshot("offered")

    j.step("install: downloaded, checked, handed to the update helper; the new version starts")
    old = j.app
    j.press("Установить", root=dialog)
    j.find("label", "Обновление загружено!", timeout=60)
    j.screenshot("downloaded")
    j.press("Установить")
    j.wait(lambda: old.poll() is not None, 120, "the old version to exit for the update")
    new_pid = j.wait(lambda: j.running_from(os.path.join("ZYN", "runtime", "zyn.exe")), 60,
                     "the new version to start from the installed folder")
    j.adopt(new_pid)
    j.window()
    j.gone("animation", "Заставка", timeout=30)
    j.drawer("О приложении")
    j.find("label", f"re:^Версия приложения: {re.escape(new_name)} \\({new_code}\\)$", timeout=20)
    j.screenshot("about-new")


def prepare(j):
    # The running version is older than this build (its settings say so); the package is this build.
    j.new_version = this_version(j)
    public_key, j.package = build_package(j, *j.new_version)
    j.first_start_settings = {"versionName": "2.5.0", "versionCode": j.new_version[1] - 1,
                              "updatePublisherKey": public_key}


if __name__ == "__main__":
    # Until the journey offers one, the service offers no newer version.
    run("update", body, before_start=prepare, service_args=["--update-version", "1"])
