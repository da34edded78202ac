#pragma once

#include "test_paths.h"

#include <QDir>
#include <QImage>
#include <QString>

namespace zyn::test {

// Keeps `image` as `name` in artifactDir(), for a person to look at after the run. False when it
// could not be written.
[[nodiscard]] inline bool keepArtefact(const QImage &image, const QString &name)
{
    QDir().mkpath(artifactDir());
    return image.save(QDir(artifactDir()).filePath(name));
}

} // namespace zyn::test
