# The QML modules the application and its tests load at run time. Debian ships each in a package of
# its own that the -dev packages do not pull in, so a missing one would only show when a screen loads
# ("module ... is not installed"); the configure step names the packages to install instead.
# Also runs as a script: cmake -DZYN_QML_DIR=<folder> -P cmake/QmlModules.cmake
set(ZYN_QML_RUNTIME_MODULES
  "QtQuick|qml6-module-qtquick"
  "QtQuick.Window|qml6-module-qtquick-window"
  "QtQuick.Controls|qml6-module-qtquick-controls"
  "QtQuick.Controls.Material|qml6-module-qtquick-controls"
  "QtQuick.Templates|qml6-module-qtquick-templates"
  "QtQuick.Layouts|qml6-module-qtquick-layouts"
  "QtQuick.Dialogs|qml6-module-qtquick-dialogs"
  "QtQuick.Shapes|qml6-module-qtquick-shapes"
  "QtQml.WorkerScript|qml6-module-qtqml-workerscript"
  "QtQml.Models|qml6-module-qtqml-models"
  "QtWebEngine|qml6-module-qtwebengine"
  "QtWebChannel|qml6-module-qtwebchannel"
  "QtTest|qml6-module-qttest")

function(zyn_check_qml_modules qml_dir)
  set(missing_modules)
  set(missing_packages)
  foreach(entry IN LISTS ZYN_QML_RUNTIME_MODULES)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 module)
    list(GET entry 1 package)
    string(REPLACE "." "/" module_path "${module}")
    if(NOT EXISTS "${qml_dir}/${module_path}/qmldir")
      list(APPEND missing_modules "${module}")
      list(APPEND missing_packages "${package}")
    endif()
  endforeach()
  if(missing_modules)
    list(REMOVE_DUPLICATES missing_packages)
    list(JOIN missing_modules ", " modules)
    list(JOIN missing_packages " " packages)
    message(FATAL_ERROR "QML modules not installed in ${qml_dir}: ${modules}.\n"
      "Install: apt-get install ${packages} (or run scripts/setup-debian.sh)")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  zyn_check_qml_modules("${ZYN_QML_DIR}")
endif()
