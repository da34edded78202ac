#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace zyn {

// Shows a file in the desktop's file manager with the file selected; where no file manager
// answers that request, opens the folder that holds it.
class FileRevealer
{
public:
    virtual ~FileRevealer() = default;
    virtual QCoro::Task<> reveal(QString path);
};

} // namespace zyn
